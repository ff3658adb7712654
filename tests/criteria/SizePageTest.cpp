// The Size page: the two bounds stay in order whichever is edited, negative
// numbers are reset, ticks free their boxes, and the two links.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include "CriteriaTestHost.h"
#include "criteria/FindControl.h"
#include "criteria/LinkLabel.h"
#include "criteria/SizePage.h"
#include "criteria/logic/SizeUnits.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// The enumerators are used directly as combo box indices, so their order must match the unit
// lists, which Captions checks from "bytes" at index 0 to "GB" at index 3.
enum TUnit { Bytes, KB, MB, GB };

// One state of the two bounds, kept as raw text plus unit index so that texts like "abc" or "-3"
// can be set and expected unchanged.
struct TBounds {
    const char* MinText;
    int MinUnit;
    const char* MaxText;
    int MaxUnit;
};

class SizePageTest : public testing::Test {
protected:
    // Members are built in declaration order, so FHost already exists when FPage's initializer
    // passes it to the page.
    TCriteriaTestHost FHost;
    TPartWindow FWindow;
    TSizePage* FPage = new TSizePage(FHost, nullptr);

    // If the page cannot be shown, the test stops here rather than running against a window that
    // never appeared.
    void SetUp() override { ASSERT_TRUE(FWindow.Show(FPage)); }

    // Units set by code run no rule, as ChoosingAUnitKeepsTheBoundsInOrder checks, so this sets a
    // start state without the page reordering the units.
    void Set(const TBounds& aBounds) {
        Control<QLineEdit>(FPage, "eMinSize")->setText(aBounds.MinText);
        Control<QComboBox>(FPage, "cbMinSizes")->setCurrentIndex(aBounds.MinUnit);
        Control<QLineEdit>(FPage, "eMaxSize")->setText(aBounds.MaxText);
        Control<QComboBox>(FPage, "cbMaxSizes")->setCurrentIndex(aBounds.MaxUnit);
    }
    // All four controls are compared, and each failure is tagged with the case name, because the
    // cases share one page.
    void ExpectBounds(const TBounds& aBounds, const char* aCase) {
        EXPECT_EQ(Control<QLineEdit>(FPage, "eMinSize")->text(), aBounds.MinText) << aCase;
        EXPECT_EQ(Control<QComboBox>(FPage, "cbMinSizes")->currentIndex(), aBounds.MinUnit) << aCase;
        EXPECT_EQ(Control<QLineEdit>(FPage, "eMaxSize")->text(), aBounds.MaxText) << aCase;
        EXPECT_EQ(Control<QComboBox>(FPage, "cbMaxSizes")->currentIndex(), aBounds.MaxUnit) << aCase;
    }
};

// The ampersands mark accelerator keys; LinkAccelerator relies on "&empty" and "&not" in the two
// link captions.
TEST_F(SizePageTest, Captions) {
    EXPECT_EQ(Control<QCheckBox>(FPage, "cbMaxSize")->text(), "Files must be &smaller than or equal to:");
    EXPECT_EQ(Control<QCheckBox>(FPage, "cbMinSize")->text(), "Files must be &larger than or equal to:");
    EXPECT_EQ(Control<TLinkLabel>(FPage, "hlDoNotShowEmpty")->Caption(),
              "Click here to &not show empty files");
    EXPECT_EQ(Control<TLinkLabel>(FPage, "hlShowEmpty")->Caption(), "Click here to only show &empty files");
    ASSERT_EQ(Control<QComboBox>(FPage, "cbMaxSizes")->count(), 4);
    EXPECT_EQ(Control<QComboBox>(FPage, "cbMinSizes")->itemText(0), "bytes");
    EXPECT_EQ(Control<QComboBox>(FPage, "cbMinSizes")->itemText(3), "GB");
    EXPECT_EQ(Control<QLineEdit>(FPage, "eMaxSize")->text(), "0");
    EXPECT_FALSE(Control<QLineEdit>(FPage, "eMaxSize")->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(FPage, "cbMinSizes")->isEnabled());
}

// The user leaves a number box (start bounds, edited bound, end bounds).
TEST_F(SizePageTest, LeavingANumberBoxKeepsTheBoundsInOrder) {
    // Worked case "max lowers min": min is 2048 bytes and max is 1 KB (1024 bytes), so leaving max
    // copies it into min. In "not whole MB", 1536 KB is more than 1 MB, so max takes min's text
    // and unit.
    const struct {
        const char* Case;
        TBounds Start;
        bool MaxEdited;
        TBounds End;
    } cases[] = {
        {"min raises max", {"100", KB, "0", KB}, false, {"100", KB, "100", KB}},
        {"max lowers min", {"2048", Bytes, "1", KB}, true, {"1", KB, "1", KB}},
        {"not whole MB", {"1536", KB, "1", MB}, false, {"1536", KB, "1536", KB}},
        {"equal", {"1", GB, "1024", MB}, false, {"1", GB, "1024", MB}},
        {"equal, max left", {"1", GB, "1024", MB}, true, {"1", GB, "1024", MB}},
        {"in order", {"1", MB, "2", MB}, false, {"1", MB, "2", MB}},
        {"negative max", {"0", KB, "-5", Bytes}, true, {"0", KB, "0", Bytes}},
        {"negative min", {"-1", GB, "3", MB}, false, {"0", GB, "3", MB}},
        {"negative other", {"10", Bytes, "-3", KB}, false, {"10", Bytes, "-3", KB}},
        {"no number", {"10", Bytes, "abc", MB}, true, {"10", Bytes, "abc", MB}},
        {"no number beside", {"7", MB, "abc", KB}, false, {"7", MB, "abc", KB}},
        {"no number edited", {"abc", KB, "5", KB}, false, {"abc", KB, "5", KB}},
        {"max lowers min to 0", {"7", MB, "0", GB}, true, {"0", KB, "0", GB}},
        {"largest",
         {"9223372036854775807", GB, "1", Bytes},
         false,
         {"9223372036854775807", GB, "9223372036854775807", Bytes}},
    };
    // Every case reuses the same page; Set overwrites all four controls first, so no state leaks
    // from the case before.
    for (const auto& c : cases) {
        Set(c.Start);
        QLineEdit* edited =
            c.MaxEdited ? Control<QLineEdit>(FPage, "eMaxSize") : Control<QLineEdit>(FPage, "eMinSize");
        // Both number boxes start disabled (see Captions), and a disabled widget takes no focus,
        // so the edited box is enabled before it is focused and left.
        edited->setEnabled(true);
        edited->setFocus(Qt::MouseFocusReason);
        // Counts are cleared just before the leave, so Descriptions must be exactly 1 per case,
        // even when the bounds do not change.
        FHost.ResetCounts();
        FWindow.Leave();
        ExpectBounds(c.End, c.Case);
        EXPECT_EQ(FHost.Descriptions, 1) << c.Case;
    }
}

// A ticked box whose text is not a size is never read as 0: it is marked,
// its reason shows beside it, and the page names it until it is mended.
TEST_F(SizePageTest, ATextThatIsNoSizeIsMarkedAndNamed) {
    // "9223372036854775808" is one above the largest signed 64-bit value, which is accepted;
    // surrounding spaces and a leading plus are accepted too.
    const struct {
        const char* Text;
        bool Marked;
    } cases[] = {
        {"abc", true},
        {"", true},
        {"1.5", true},
        {"1,024", true},
        {"9223372036854775808", true},
        {"12", false},
        {" 42 ", false},
        {"+5", false},
        {"9223372036854775807", false},
    };
    // Only a ticked bound is checked, so max is ticked once for all cases.
    Control<QCheckBox>(FPage, "cbMaxSize")->setChecked(true);
    for (const auto& c : cases) {
        Control<QLineEdit>(FPage, "eMaxSize")->setText(QString::fromUtf8(c.Text));
        // Hints are cleared each round so the expected list holds only this round's message.
        FHost.Hints.clear();
        Control<QLineEdit>(FPage, "eMaxSize")->setFocus(Qt::MouseFocusReason);
        FWindow.Leave();
        // The message is built from the bound's name and the raw text as typed, empty text
        // included.
        const QString error = SSizeBoxNotANumber.arg(QStringLiteral("maximum"), QString::fromUtf8(c.Text));
        QString named;
        // UnreadableBound returns the offending box, or nullptr, and fills named with the same
        // message the hint showed.
        QWidget* bound = FPage->UnreadableBound(named);
        if (c.Marked) {
            EXPECT_EQ(FHost.Hints, QStringList{error}) << c.Text;
            EXPECT_EQ(Control<QLineEdit>(FPage, "eMaxSize")->toolTip(), error) << c.Text;
            EXPECT_EQ(Control<QLineEdit>(FPage, "eMaxSize")->palette().color(QPalette::Text), QColor(Qt::red))
                << c.Text;
            EXPECT_EQ(bound, Control<QLineEdit>(FPage, "eMaxSize")) << c.Text;
            EXPECT_EQ(named, error) << c.Text;
        } else {
            EXPECT_TRUE(FHost.Hints.isEmpty()) << c.Text;
            EXPECT_TRUE(Control<QLineEdit>(FPage, "eMaxSize")->toolTip().isEmpty()) << c.Text;
            EXPECT_NE(Control<QLineEdit>(FPage, "eMaxSize")->palette().color(QPalette::Text), QColor(Qt::red))
                << c.Text;
            EXPECT_EQ(bound, nullptr) << c.Text;
        }
    }

    // Mending the text takes the mark away at once.
    Control<QLineEdit>(FPage, "eMaxSize")->setText(QStringLiteral("x"));
    // Leaving with "x" marks the box; the following setText with a number clears the tool tip
    // without a leave.
    Control<QLineEdit>(FPage, "eMaxSize")->setFocus(Qt::MouseFocusReason);
    FWindow.Leave();
    ASSERT_FALSE(Control<QLineEdit>(FPage, "eMaxSize")->toolTip().isEmpty());
    Control<QLineEdit>(FPage, "eMaxSize")->setText(QStringLiteral("3"));
    EXPECT_TRUE(Control<QLineEdit>(FPage, "eMaxSize")->toolTip().isEmpty());

    // An unticked bound is not searched with, so it is neither marked nor named;
    // a negative one (before its exit resets it) is named.
    QString named;
    // Max is unticked while it still holds "abc", and min is unticked while it holds "-4", so
    // neither is named.
    Control<QCheckBox>(FPage, "cbMaxSize")->setChecked(false);
    Control<QLineEdit>(FPage, "eMinSize")->setText(QStringLiteral("-4"));
    Control<QLineEdit>(FPage, "eMaxSize")->setText(QStringLiteral("abc"));
    EXPECT_EQ(FPage->UnreadableBound(named), nullptr);
    // Ticking runs the min rule, which turns "-4" into "0", so nothing is named.
    Control<QCheckBox>(FPage, "cbMinSize")->setChecked(true); // its rule resets the text to 0
    EXPECT_EQ(FPage->UnreadableBound(named), nullptr);
    // Text set after the tick gets no leave, so the negative stays and is named as "minimum".
    Control<QLineEdit>(FPage, "eMinSize")->setText(QStringLiteral("-4"));
    EXPECT_EQ(FPage->UnreadableBound(named), Control<QLineEdit>(FPage, "eMinSize"));
    EXPECT_EQ(named, SSizeBoxNotANumber.arg(QStringLiteral("minimum"), QStringLiteral("-4")));
}

// Qt's activated signal is emitted by hand because setCurrentIndex alone does not emit it. Trace:
// 3 bytes to 3 MB passes max 2 KB, so max becomes 3 MB; then max set to 3 KB drops below min, so
// min follows to 3 KB.
TEST_F(SizePageTest, ChoosingAUnitKeepsTheBoundsInOrder) {
    Set({"3", Bytes, "2", KB});
    Control<QComboBox>(FPage, "cbMinSizes")->setCurrentIndex(MB); // the user's choice
    Q_EMIT Control<QComboBox>(FPage, "cbMinSizes")->activated(MB);
    ExpectBounds({"3", MB, "3", MB}, "min unit");
    Control<QComboBox>(FPage, "cbMaxSizes")->setCurrentIndex(KB);
    Q_EMIT Control<QComboBox>(FPage, "cbMaxSizes")->activated(KB);
    ExpectBounds({"3", KB, "3", KB}, "max unit");
    // A unit set by code runs no rule.
    FHost.ResetCounts();
    // With no rule run, 3 GB over 3 KB is left out of order and no description is counted.
    Control<QComboBox>(FPage, "cbMinSizes")->setCurrentIndex(GB);
    ExpectBounds({"3", GB, "3", KB}, "code");
    EXPECT_EQ(FHost.Descriptions, 0);
}

// Start is 100 KB over 0 KB. Ticking max treats max as the edited bound, so min drops to 0 KB;
// each tick here counts two descriptions.
TEST_F(SizePageTest, TickBoxFreesItsBoundAndOrdersIt) {
    Set({"100", KB, "0", KB});
    FHost.ResetCounts();
    Control<QCheckBox>(FPage, "cbMaxSize")->setChecked(true);
    EXPECT_TRUE(Control<QLineEdit>(FPage, "eMaxSize")->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(FPage, "cbMaxSizes")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(FPage, "eMinSize")->isEnabled());
    ExpectBounds({"0", KB, "0", KB}, "max ticked"); // the edited bound is the max
    EXPECT_EQ(FHost.Descriptions, 2);

    // Unticking max still resets its negative "-1" to "0".
    Set({"5", MB, "-1", KB});
    Control<QCheckBox>(FPage, "cbMaxSize")->setChecked(false);
    EXPECT_FALSE(Control<QLineEdit>(FPage, "eMaxSize")->isEnabled());
    ExpectBounds({"5", MB, "0", KB}, "max unticked"); // the rule runs unticked too

    // Ticking min makes it the edited bound: 5 MB is above 0 KB, so max rises to 5 MB.
    Control<QCheckBox>(FPage, "cbMinSize")->setChecked(true);
    EXPECT_TRUE(Control<QLineEdit>(FPage, "eMinSize")->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(FPage, "cbMinSizes")->isEnabled());
    ExpectBounds({"5", MB, "5", MB}, "min ticked");
}

// The not-empty link unticks max, ticks min and sets it to 1 byte; max's text stays 5 MB.
TEST_F(SizePageTest, NotEmptyLink) {
    Control<QCheckBox>(FPage, "cbMaxSize")->setChecked(true);
    Set({"0", KB, "5", MB});
    FHost.ResetCounts();
    Q_EMIT Control<TLinkLabel>(FPage, "hlDoNotShowEmpty")->clicked();
    EXPECT_FALSE(Control<QCheckBox>(FPage, "cbMaxSize")->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(FPage, "eMaxSize")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(FPage, "cbMinSize")->isChecked());
    EXPECT_TRUE(Control<QLineEdit>(FPage, "eMinSize")->isEnabled());
    ExpectBounds({"1", Bytes, "5", MB}, "not empty");
    EXPECT_EQ(FPage->MinSizeValue(), 1);
    EXPECT_GE(FHost.Descriptions, 1);
}

// The only-empty link ticks max and sets it to 0 in its own unit, MB; min drops to 0 KB.
TEST_F(SizePageTest, OnlyEmptyLink) {
    Control<QCheckBox>(FPage, "cbMinSize")->setChecked(true);
    Set({"1", Bytes, "7", MB});
    Q_EMIT Control<TLinkLabel>(FPage, "hlShowEmpty")->clicked();
    EXPECT_FALSE(Control<QCheckBox>(FPage, "cbMinSize")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(FPage, "cbMaxSize")->isChecked());
    // The max unit stays; the min follows the max down to 0.
    ExpectBounds({"0", KB, "0", MB}, "only empty");
    EXPECT_EQ(FPage->MaxSizeValue(), 0);
}

// Alt+E reaches hlShowEmpty through "&empty" and ticks max; Alt+N on the disabled page must leave
// min unticked.
TEST_F(SizePageTest, LinkAccelerator) {
    QTest::keyClick(&FWindow.Window(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(Control<QCheckBox>(FPage, "cbMaxSize")->isChecked());
    FPage->setEnabled(false);
    QTest::keyClick(&FWindow.Window(), Qt::Key_N, Qt::AltModifier);
    EXPECT_FALSE(Control<QCheckBox>(FPage, "cbMinSize")->isChecked()); // a disabled link does nothing
}

} // namespace
