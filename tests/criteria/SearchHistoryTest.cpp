// The input histories: the most-recently-used rule, and the history box that
// inserts nothing by itself, opens its list while typing and keeps the typing.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "common/Printers.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/logic/SearchHistory.h"

using namespace trawlex;

namespace {

QStringList Numbered(int aCount) {
    QStringList entries;
    for (int i = 1; i <= aCount; ++i)
        entries.append(QStringLiteral("e%1").arg(i));
    return entries;
}

TEST(AddToHistory, MostRecentlyUsedFirst) {
    const struct {
        const char* Name;
        QStringList Before;
        QString Text;
        QStringList After;
        QString Shown;
    } cases[] = {
        {"trimmed, case-blind duplicate replaced", {"b", "a"}, " A ", {"A", "b"}, "A"},
        {"control characters trimmed too", {"x"}, "\tnew\r\n", {"new", "x"}, "new"},
        {"full list loses its oldest", Numbered(8), "new", QStringList{"new"} + Numbered(7), "new"},
        {"full list containing the text keeps 8",
         Numbered(8),
         "E5",
         {"E5", "e1", "e2", "e3", "e4", "e6", "e7", "e8"},
         "E5"},
        {"every case-blind copy goes", {"Ab", "x", "aB", "AB"}, "ab", {"ab", "x"}, "ab"},
        {"only A to Z fold",
         {"\u00C4rger", "x"},
         "\u00E4rger",
         {"\u00E4rger", "\u00C4rger", "x"},
         "\u00E4rger"},
        {"an empty text is an entry", {"a"}, "", {"", "a"}, ""},
        {"a second empty text replaces the first", {"", "a"}, "  ", {"", "a"}, ""},
        {"a longer loaded list only grows", Numbered(10), "new", QStringList{"new"} + Numbered(10), "new"},
        {"a longer list containing the text", Numbered(10), "e10", QStringList{"e10"} + Numbered(9), "e10"},
        {"nothing yet", {}, "first", {"first"}, "first"},
    };
    for (const auto& c : cases) {
        QStringList entries = c.Before;
        EXPECT_EQ(AddToHistory(entries, c.Text, HistoryCapacity), c.Shown) << c.Name;
        EXPECT_EQ(entries, c.After) << c.Name;
    }
}

TEST(SortedHistory, CaseBlindOrder) {
    EXPECT_EQ(SortedHistory({"txt", "Doc", "abc", "DOC"}), QStringList({"abc", "Doc", "DOC", "txt"}));
}

TEST(THistoryComboBox, AddToHistoryAndClearHistory) {
    THistoryComboBox box(false);
    EXPECT_EQ(box.maxVisibleItems(), HistoryCapacity);
    EXPECT_EQ(box.completer(), nullptr);
    box.SetHistory({"b", "a"});
    box.setEditText(" A ");
    box.AddToHistory();
    EXPECT_EQ(box.History(), QStringList({"A", "b"}));
    EXPECT_EQ(box.currentText(), "A");

    // A sorted box takes loaded entries in order but new ones at the top.
    THistoryComboBox sorted(true);
    sorted.setEditText("typed");
    sorted.SetHistory({"txt", "doc", "Bmp"});
    EXPECT_EQ(sorted.History(), QStringList({"Bmp", "doc", "txt"}));
    EXPECT_EQ(sorted.currentText(), "typed"); // loading keeps the text
    sorted.setEditText("zip");
    sorted.AddToHistory();
    EXPECT_EQ(sorted.History(), QStringList({"zip", "Bmp", "doc", "txt"}));

    sorted.ClearHistory();
    EXPECT_EQ(sorted.count(), 0);
    EXPECT_EQ(sorted.currentText(), QString());
}

// A dialog with a history box and a default button, as the search window has.
struct THistoryDialog {
    QDialog Dialog;
    THistoryComboBox* Box = new THistoryComboBox(false, &Dialog);
    QPushButton* Ok = new QPushButton(QStringLiteral("OK"), &Dialog);

    THistoryDialog() {
        auto* layout = new QVBoxLayout(&Dialog);
        layout->addWidget(Box);
        layout->addWidget(Ok);
        Ok->setDefault(true);
        QObject::connect(Ok, &QPushButton::clicked, &Dialog, &QDialog::accept);
        Box->SetHistory({"older", "oldest"});
        Box->setEditText(QString());
        Dialog.show();
        Box->setFocus();
    }
};

TEST(THistoryComboBox, EnterInsertsNothing) {
    THistoryDialog d;
    QSignalSpy accepted(&d.Dialog, &QDialog::accepted);
    QTest::keyClicks(d.Box, "typed text");
    QTest::keyClick(d.Box->view(), Qt::Key_Escape);
    QTest::keyClick(d.Box, Qt::Key_Return); // the box has the focus, its edit box is its proxy
    EXPECT_EQ(d.Box->History(), QStringList({"older", "oldest"}));
    EXPECT_EQ(d.Box->currentText(), "typed text");
    EXPECT_EQ(accepted.count(), 1); // Enter belongs to the default button
}

TEST(THistoryComboBox, TypingOpensTheListAndStaysInTheEditBox) {
    THistoryDialog d;
    QSignalSpy accepted(&d.Dialog, &QDialog::accepted);
    QAbstractItemView* list = d.Box->view();
    EXPECT_FALSE(list->isVisible());
    d.Box->setEditText("preset"); // text set by code opens nothing
    EXPECT_FALSE(list->isVisible());
    d.Box->setEditText(QString());

    QTest::keyClick(d.Box, Qt::Key_N);
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(list->currentIndex().isValid());
    // The open list has the keyboard; what is typed still edits the text.
    QTest::keyClicks(list, "ew");
    QTest::keyClick(list, Qt::Key_Backspace);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_X);
    EXPECT_EQ(d.Box->currentText(), "nxe");
    EXPECT_TRUE(list->isVisible());

    // Enter without a chosen entry: the list closes, the typed text stays,
    // nothing is inserted, and the default button takes the Enter.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(d.Box->currentText(), "nxe");
    EXPECT_EQ(d.Box->History(), QStringList({"older", "oldest"}));
    EXPECT_EQ(accepted.count(), 1);
}

TEST(THistoryComboBox, ChoosingAnEntryClosesTheList) {
    THistoryDialog d;
    QAbstractItemView* list = d.Box->view();
    QTest::keyClick(d.Box, Qt::Key_O);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(list->currentIndex().isValid());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(d.Box->currentText(), list->model()->index(list->currentIndex().row(), 0).data().toString());
    EXPECT_TRUE(d.Box->currentText().startsWith("old"));
    EXPECT_EQ(d.Box->count(), 2);

    // Escape closes it and keeps the typed text.
    d.Box->setEditText(QString());
    QTest::keyClick(d.Box, Qt::Key_Q);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(d.Box->currentText(), "q");
}

TEST(THistoryComboBox, ComposedTextAndTabWhileTheListIsOpen) {
    THistoryDialog d;
    QAbstractItemView* list = d.Box->view();
    QTest::keyClick(d.Box, Qt::Key_A);
    ASSERT_TRUE(list->isVisible());
    // Text from an input method lands in the edit box too.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00E9t\u00E9"));
    QCoreApplication::sendEvent(list, &composed);
    EXPECT_EQ(d.Box->currentText(), QStringLiteral("a\u00E9t\u00E9"));
    // Tab closes the list and moves on, as it would with the list closed.
    QApplication::setActiveWindow(&d.Dialog);
    d.Box->setFocus();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(d.Ok->hasFocus());
    EXPECT_EQ(d.Box->currentText(), QStringLiteral("a\u00E9t\u00E9"));
}

TEST(THistoryComboBox, AnEmptyHistoryOpensNoList) {
    THistoryComboBox box(false);
    box.show();
    QTest::keyClicks(&box, "abc");
    EXPECT_FALSE(box.view()->isVisible());
    EXPECT_EQ(box.currentText(), "abc");
}

} // namespace
