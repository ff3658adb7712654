// The search window's hint window: placed by its control or at the mouse,
// kept on the screen, and hidden again by its timer.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "common/Printers.h"
#include "criteria/FormHint.h"

namespace trawlex {
namespace {

TEST(KeepWithin, MovesARectangleOntoTheArea) {
    const QRect area(0, 0, 800, 600);
    const struct {
        const char* Name;
        QRect Rect;
        QPoint Expected;
    } cases[] = {
        {"inside stays", {100, 100, 200, 50}, {100, 100}},
        {"off the left and top edges", {-30, -20, 200, 50}, {0, 0}},
        {"off the right edge", {700, 100, 200, 50}, {600, 100}},
        {"off the bottom edge", {100, 580, 200, 50}, {100, 550}},
        {"off the bottom-right corner", {790, 590, 200, 50}, {600, 550}},
        {"wider than the area: its start shows", {300, 100, 1000, 50}, {0, 100}},
        {"taller than the area: its top shows", {100, 200, 100, 900}, {100, 0}},
    };
    for (const auto& c : cases) {
        const QRect r = KeepWithin(c.Rect, area);
        EXPECT_EQ(r.topLeft(), c.Expected) << c.Name;
        EXPECT_EQ(r.size(), c.Rect.size()) << c.Name;
    }
    // An area that does not start at the origin (a second monitor).
    EXPECT_EQ(KeepWithin(QRect(790, 10, 100, 20), QRect(800, 0, 640, 480)).topLeft(), QPoint(800, 10));
}

class FormHint : public testing::Test {
protected:
    FormHint() {
        FScreen = QGuiApplication::primaryScreen()->availableGeometry();
        FForm.setGeometry(FScreen.left() + 200, FScreen.top() + 150, 400, 300);
        FButton = new QPushButton(QStringLiteral("Button"), &FForm);
        FButton->setGeometry(150, 120, 80, 30);
        FForm.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FForm));
    }

    THintWindow& Hint() { return *FHint.FHint; }

    QRect FScreen;
    QWidget FForm;
    QPushButton* FButton;
    TFormHint FHint{&FForm};
};

TEST_F(FormHint, ByAControlOneControlSizeUpAndLeft) {
    FHint.ShowHintAtControl(FButton, QStringLiteral("Please select at least one drive or path"));
    ASSERT_TRUE(Hint().isVisible());
    EXPECT_EQ(Hint().Text(), QStringLiteral("Please select at least one drive or path"));
    EXPECT_EQ(Hint().geometry().topLeft(), FButton->mapToGlobal(QPoint(0, 0)) - QPoint(80, 30));
    EXPECT_EQ(Hint().size(), Hint().HintSize(Hint().Text(), FButton->screen()->geometry().width()));
    EXPECT_TRUE(FHint.HideHintTimer.isActive());
    EXPECT_TRUE(FHint.HideHintTimer.isSingleShot());
    EXPECT_EQ(FHint.HideHintTimer.interval(), 2500);
    // A tool tip of the form: on top, no focus taken, no clicks caught.
    EXPECT_EQ(Hint().windowType(), Qt::ToolTip);
    EXPECT_EQ(Hint().parentWidget(), &FForm);
    ASSERT_NE(Hint().windowHandle(), nullptr);
    EXPECT_EQ(Hint().windowHandle()->transientParent(), FForm.windowHandle());
    EXPECT_TRUE(Hint().testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(FormHint, KeptOnTheScreen) {
    // A control in the screen's top-left corner: the hint would start above
    // and left of the screen.
    FForm.move(FScreen.topLeft());
    FButton->move(0, 0);
    QCoreApplication::processEvents();
    FHint.ShowHintAtControl(FButton, QStringLiteral("Near the corner"));
    EXPECT_TRUE(FScreen.contains(Hint().geometry())) << Hint().geometry().x() << "," << Hint().geometry().y();
    EXPECT_EQ(Hint().geometry().topLeft(), FScreen.topLeft());

    // A long text near the right edge: moved left so that all of it shows.
    FHint.ShowHintAtControl(FButton, QString(200, u'x'));
    const QRect near = Hint().geometry();
    EXPECT_GE(near.left(), FScreen.left());
    EXPECT_LE(near.right(), FScreen.right());
}

TEST_F(FormHint, AtTheMouse) {
    const QPoint mouse = FScreen.topLeft() + QPoint(300, 200);
    QCursor::setPos(mouse);
    if (QCursor::pos() != mouse)
        GTEST_SKIP() << "the platform does not move the mouse";
    FHint.ShowHintAtCursor(QStringLiteral("Path not found"));
    ASSERT_TRUE(Hint().isVisible());
    EXPECT_EQ(Hint().geometry().topLeft(), mouse);
    EXPECT_TRUE(FHint.HideHintTimer.isActive());

    QCursor::setPos(FScreen.bottomRight());
    FHint.ShowHintAtCursor(QStringLiteral("Path not found"));
    EXPECT_TRUE(FScreen.contains(Hint().geometry()));
}

TEST_F(FormHint, HiddenByItsTimerWhichEachHintRestarts) {
    FHint.HideHintTimer.setInterval(30);
    FHint.ShowHintAtControl(FButton, QStringLiteral("first"));
    ASSERT_TRUE(Hint().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Hint().isVisible(); }, 5000));
    EXPECT_FALSE(FHint.HideHintTimer.isActive());

    // A new hint replaces the old one and starts the time again.
    FHint.HideHintTimer.setInterval(60000);
    FHint.ShowHintAtControl(FButton, QStringLiteral("first"));
    FHint.ShowHintAtControl(FButton, QStringLiteral("second"));
    EXPECT_EQ(Hint().Text(), QStringLiteral("second"));
    EXPECT_GT(FHint.HideHintTimer.remainingTime(), 59000);

    // Hiding by hand stops the timer; hiding twice is harmless.
    FHint.HideHint();
    FHint.HideHint();
    EXPECT_FALSE(Hint().isVisible());
    EXPECT_FALSE(FHint.HideHintTimer.isActive());
}

TEST_F(FormHint, NoControlShowsNothing) {
    FHint.ShowHintAtControl(nullptr, QStringLiteral("lost"));
    EXPECT_FALSE(Hint().isVisible());
    EXPECT_FALSE(FHint.HideHintTimer.isActive());
}

} // namespace
} // namespace trawlex
