// The content search group: the options follow the search text, an invalid
// text is reported once per exit from its box, and the "(?)" link.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>

#include "CriteriaTestHost.h"
#include "criteria/ContentsGroup.h"
#include "criteria/FindControl.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"
#include "scanning/GrepFilename.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// The group is created with no parent and handed to FWindow in SetUp, so it is freed when FWindow
// is destroyed.
class ContentsGroupTest : public testing::Test {
protected:
    TCriteriaTestHost FHost;
    TPartWindow FWindow;
    TContentsGroup* FGroup = new TContentsGroup(FHost, nullptr);

    // The window must be shown and active first, because the focus changes that drive the exit
    // checks depend on it.
    void SetUp() override { ASSERT_TRUE(FWindow.Show(FGroup)); }

    // The user types a new text into the box.
    void Type(const QString& aText) { TypeInto(Control<THistoryComboBox>(FGroup, "eRegEx"), aText); }
    // Takes the case box as the reference and fails the test if any of the other three boxes or
    // the help link disagrees, so every call checks all five together.
    bool OptionsEnabled() const {
        const bool enabled = Control<QCheckBox>(FGroup, "cbCaseSensitive")->isEnabled();
        EXPECT_EQ(Control<QCheckBox>(FGroup, "cbRegExp")->isEnabled(), enabled);
        EXPECT_EQ(Control<QCheckBox>(FGroup, "cbDeepSearch")->isEnabled(), enabled);
        EXPECT_EQ(Control<QCheckBox>(FGroup, "cbScanAll")->isEnabled(), enabled);
        EXPECT_EQ(Control<TLinkLabel>(FGroup, "lRegExHelp")->isEnabled(), enabled);
        return enabled;
    }
};

TEST_F(ContentsGroupTest, Captions) {
    EXPECT_EQ(FGroup->title(), "Only show files that contain the following &text:");
    EXPECT_EQ(Control<QCheckBox>(FGroup, "cbCaseSensitive")->text(),
              "Case &sensitive, e.g. ABC does not match abc");
    EXPECT_EQ(Control<QCheckBox>(FGroup, "cbScanAll")->text(), "Scan &all file kinds (not only Documents)");
    EXPECT_EQ(Control<QCheckBox>(FGroup, "cbRegExp")->text(), "The search text is a &Regular Expression");
    EXPECT_EQ(Control<QCheckBox>(FGroup, "cbDeepSearch")->text(), "Deep search");
    EXPECT_EQ(Control<TLinkLabel>(FGroup, "lRegExHelp")->Caption(), "(?)");
}

TEST_F(ContentsGroupTest, TheHintSaysWhichKindsAreSearched) {
    // The shared start of the two hints that say only documents are searched.
    const QString documents =
        QStringLiteral("Only files of the kind \"Documents (Word Processing, Spreadsheets, etc.)\" are "
                       "searched for the text; ");
    // The hint is asked for as the mouse rests on the box.
    const auto hint = [this] {
        // A ToolTip help event at a point inside the box, like the one Qt sends when the mouse
        // rests there; the box's tooltip is read after the event is handled.
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2),
                         Control<THistoryComboBox>(FGroup, "eRegEx")->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(Control<THistoryComboBox>(FGroup, "eRegEx"), &event);
        return Control<THistoryComboBox>(FGroup, "eRegEx")->toolTip();
    };
    Type("needle");
    EXPECT_EQ(hint(), documents + QStringLiteral("tick \"Scan all file kinds\" to search every file"));
    Control<QCheckBox>(FGroup, "cbScanAll")->setChecked(true);
    EXPECT_EQ(hint(), QStringLiteral("Every file is searched for the text, whatever its kind"));
    // The easy layout searches documents only, whatever the hidden tick says.
    FHost.Easy = true;
    EXPECT_EQ(hint(), documents + QStringLiteral("the expert layout can search every file"));
}

TEST_F(ContentsGroupTest, OptionsFollowTheSearchText) {
    // The box starts empty, so the options start greyed.
    EXPECT_FALSE(OptionsEnabled());
    Type("needle");
    EXPECT_TRUE(OptionsEnabled());
    // Typing sends one key per character, so several slowdown updates may arrive; only at least
    // one is required.
    EXPECT_GE(FHost.SlowdownWarnings, 1);
    EXPECT_EQ(FHost.Descriptions, 0); // a text change alone does not describe

    Control<QCheckBox>(FGroup, "cbScanAll")->setChecked(true);
    FHost.ResetCounts();
    // Clearing the text greys the options, clears Scan all, and gives exactly one slowdown update.
    Type("");
    EXPECT_FALSE(OptionsEnabled());
    EXPECT_FALSE(Control<QCheckBox>(FGroup, "cbScanAll")->isChecked());
    EXPECT_EQ(FHost.SlowdownWarnings, 1);
    EXPECT_EQ(FHost.Descriptions, 0); // the scan-all rule does nothing without a text
}

TEST_F(ContentsGroupTest, TextSetByCodeOnlyUpdatesTheOptions) {
    // setEditText is a change made by code, not typing: the options must still follow the text,
    // but no slowdown update may be asked for.
    Control<THistoryComboBox>(FGroup, "eRegEx")->setEditText("abc");
    EXPECT_TRUE(OptionsEnabled());
    Control<QCheckBox>(FGroup, "cbScanAll")->setChecked(true);
    // Refilling the history empties the box for a moment: the tick stays.
    Control<THistoryComboBox>(FGroup, "eRegEx")->SetHistory({"x", "y"});
    EXPECT_EQ(Control<THistoryComboBox>(FGroup, "eRegEx")->currentText(), "abc");
    EXPECT_TRUE(Control<QCheckBox>(FGroup, "cbScanAll")->isChecked());
    EXPECT_EQ(FHost.SlowdownWarnings, 0);
}

TEST_F(ContentsGroupTest, InvalidTextIsReportedWhenLeft) {
    // Each row gives the text, whether the regular-expression box is ticked, and whether leaving
    // must report an error. Only regular-expression mode checks syntax, so "(" fails with the box
    // ticked and passes without it, and an empty text is never reported.
    const struct {
        const char* Text;
        bool RegExp;
        bool Error;
    } cases[] = {
        {"(", true, true},  {"(", false, false},  {"a(b", false, false},
        {"a[", true, true}, {"a|b", true, false}, {"", true, false},
        // The contents are searched in UTF mode, where this code point is valid.
        {"[^a.c\\x{1f600}A-Z]", true, false},
    };
    for (const auto& c : cases) {
        // Cleared by hand, because ResetCounts leaves Errors alone.
        FHost.Errors.clear();
        Control<QCheckBox>(FGroup, "cbRegExp")->setChecked(c.RegExp);
        Type(c.Text);
        // Counts are reset after typing, so only the exit is measured: each exit asks for exactly
        // one description, whether the text is valid or not.
        FHost.ResetCounts();
        FWindow.Leave();
        ASSERT_EQ(FHost.Errors.size(), c.Error ? 1 : 0) << c.Text << c.RegExp;
        EXPECT_EQ(FHost.Descriptions, 1) << c.Text;
        EXPECT_EQ(Control<THistoryComboBox>(FGroup, "eRegEx")->currentText(),
                  c.Text); // the text stays as typed
        if (c.Error) {
            int offset = -1;
            // The expected message is rebuilt from TGrepFilename::CheckSearchString, so the test
            // fixes the message layout and the position rather than the checker's wording.
            const QString error = TGrepFilename::CheckSearchString(c.Text, true, offset, true);
            EXPECT_EQ(FHost.Errors[0], "The search string is not valid: " + error +
                                           "\r\nThe error is at position " + QString::number(offset));
            // Each failing row must report a position of at least 1.
            EXPECT_GE(offset, 1);
        }
    }
}

TEST_F(ContentsGroupTest, OneCheckPerExit) {
    Control<QCheckBox>(FGroup, "cbRegExp")->setChecked(true);
    Type("(");
    QTest::keyClick(Control<THistoryComboBox>(FGroup, "eRegEx")->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(FHost.Errors.isEmpty()); // Enter is no exit
    FWindow.Leave();
    EXPECT_EQ(FHost.Errors.size(), 1);

    // Opening and closing its drop-down list is no exit either.
    Control<THistoryComboBox>(FGroup, "eRegEx")->SetHistory({"one", "two"});
    // Mouse focus comes first, so the list opens from a focused box and the focus returns to the
    // box when it closes.
    Control<THistoryComboBox>(FGroup, "eRegEx")->setFocus(Qt::MouseFocusReason);
    Control<THistoryComboBox>(FGroup, "eRegEx")->showPopup();
    Control<THistoryComboBox>(FGroup, "eRegEx")->hidePopup();
    EXPECT_EQ(FHost.Errors.size(), 1);
    // A real exit after the list round trip reports again, so the check runs on every exit, not
    // once per text.
    FWindow.Leave();
    EXPECT_EQ(FHost.Errors.size(), 2);
}

TEST_F(ContentsGroupTest, OneCheckWhenLeftFromTheOpenHistoryList) {
    Control<QCheckBox>(FGroup, "cbRegExp")->setChecked(true);
    // History entries that begin with the typed text; the assert below relies on typing having
    // opened the list.
    Control<THistoryComboBox>(FGroup, "eRegEx")->SetHistory({"(one", "(two"});
    Type("(");
    ASSERT_TRUE(Control<THistoryComboBox>(FGroup, "eRegEx")->view()->isVisible()); // typing opened the list
    // Tab goes to whatever holds the focus, which may be the open list rather than the box. The
    // exit must still be reported once, and the typed text must not be replaced by a history
    // entry.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(Control<THistoryComboBox>(FGroup, "eRegEx")->view()->isVisible());
    EXPECT_FALSE(Control<THistoryComboBox>(FGroup, "eRegEx")->hasFocus());
    EXPECT_EQ(FHost.Errors.size(), 1);
    EXPECT_EQ(Control<THistoryComboBox>(FGroup, "eRegEx")->currentText(), "(");
}

TEST_F(ContentsGroupTest, ErrorBoxTakingTheFocusChecksNoMore) {
    Control<QCheckBox>(FGroup, "cbRegExp")->setChecked(true);
    Type("(");
    // The box takes the focus and gives it back, as a modal box does.
    FHost.WhileErrorShown = [this] {
        Control<THistoryComboBox>(FGroup, "eRegEx")->setFocus(Qt::OtherFocusReason);
        FWindow.Leave();
        Control<THistoryComboBox>(FGroup, "eRegEx")->setFocus(Qt::OtherFocusReason);
    };
    // The nested Leave inside the error box is an exit too; a second report would mean the check
    // ran again while its own message was showing.
    FWindow.Leave();
    EXPECT_EQ(FHost.Errors.size(), 1);
}

TEST_F(ContentsGroupTest, OptionTicksDescribe) {
    // Scan all is left out: it has its own rule, and it does nothing without a text, which is
    // empty here.
    for (QCheckBox* box :
         {Control<QCheckBox>(FGroup, "cbCaseSensitive"), Control<QCheckBox>(FGroup, "cbRegExp"),
          Control<QCheckBox>(FGroup, "cbDeepSearch")}) {
        FHost.ResetCounts();
        box->setChecked(!box->isChecked());
        EXPECT_EQ(FHost.Descriptions, 1) << box->text().toStdString();
    }
}

TEST_F(ContentsGroupTest, HelpLinkOpensItsTopic) {
    // Something is typed first, because the link is greyed while the box is empty.
    Type("x");
    Q_EMIT Control<TLinkLabel>(FGroup, "lRegExHelp")->linkActivated("#");
    // Exactly one help request, with context 390.
    EXPECT_EQ(FHost.HelpContexts, QList<int>{390});
}

} // namespace
