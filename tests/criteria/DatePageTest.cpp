// The Date page: the pickers of a pair stay in order, no date goes below
// 31 December 1899, the tick boxes free their pickers, and the date links.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QSignalBlocker>
#include <QTest>

#include "CriteriaTestHost.h"
#include "core/SearchSettings.h"
#include "criteria/DatePage.h"
#include "criteria/FindControl.h"
#include "criteria/LinkLabel.h"
#include "platform/FileTimes.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// Three dates in one month, ordered May1 < May10 < May20, used to set pairs in order or out of
// order.
const QDate May1(2024, 5, 1);
const QDate May10(2024, 5, 10);
const QDate May20(2024, 5, 20);

class DatePageTest : public testing::Test {
protected:
    TCriteriaTestHost FHost;
    TPartWindow FWindow;
    // Created with no parent and given to FWindow in SetUp, which frees it.
    TDatePage* FPage = new TDatePage(FHost, nullptr);

    void SetUp() override {
        // A fixed clock at 12 June 2024, 15:30, so the today and last-week links give known dates.
        FPage->SetNow([] { return QDateTime(QDate(2024, 6, 12), QTime(15, 30)); });
        ASSERT_TRUE(FWindow.Show(FPage));
    }
    // A picker set from code, as the record's exchange sets it.
    static void Set(QDateEdit* aPicker, const QDate& aDate) {
        // Blocking signals keeps the page's order rule and its description from running, so a pair
        // can be set out of order on purpose.
        const QSignalBlocker blocker(aPicker);
        aPicker->setDate(aDate);
    }
};

TEST_F(DatePageTest, Captions) {
    EXPECT_EQ(Control<QCheckBox>(FPage, "cbMinMDate")->text(), "Items must have been modified on or &after:");
    EXPECT_EQ(Control<QCheckBox>(FPage, "cbMaxMDate")->text(),
              "Items must have been modified on or &before:");
    EXPECT_EQ(Control<QCheckBox>(FPage, "cbMinCDate")->text(), "Items must have been created on or a&fter:");
    EXPECT_EQ(Control<QCheckBox>(FPage, "cbMaxCDate")->text(), "Items must have been created on or b&efore:");
    EXPECT_EQ(Control<TLinkLabel>(FPage, "hlOnlyModToday")->Caption(),
              "Click here to only show items that were &modified today");
    EXPECT_EQ(Control<TLinkLabel>(FPage, "hlOnlyModWeek")->Caption(),
              "Click here to only show items that were modified within the last &week");
    EXPECT_EQ(Control<TLinkLabel>(FPage, "hlCreatedToday")->Caption(),
              "Click here to only show items that were created to&day");
    EXPECT_TRUE(Control<QDateEdit>(FPage, "dtMinMDate")->calendarPopup());
}

// The user changes one picker of a pair (start: after, before; edited; end).
TEST_F(DatePageTest, PairStaysInOrder) {
    // Only the picker that moved pulls the other. In row 1, after moves to May20, past before at
    // May10, so before becomes May20 too. In row 2, before drops to May1, under after at May10, so
    // after follows to May1.
    const struct {
        bool Modified;
        QDate After, Before;
        bool EditAfter;
        QDate NewDate;
        QDate EndAfter, EndBefore;
    } cases[] = {
        {true, May1, May10, true, May20, May20, May20},      // after moves past before: before follows
        {true, May10, May20, false, May1, May1, May1},       // before moves under after: after follows
        {false, May1, May20, true, May10, May10, May20},     // still in order: nothing follows
        {false, May10, May20, false, May10, May10, May10},   // equal is in order
        {true, May10, May20, false, TDatePage::LowestDate(), // the lowest date is taken as it is
         May10, TDatePage::LowestDate()},
    };
    for (const auto& c : cases) {
        QDateEdit* after =
            c.Modified ? Control<QDateEdit>(FPage, "dtMinMDate") : Control<QDateEdit>(FPage, "dtMinCDate");
        QDateEdit* before =
            c.Modified ? Control<QDateEdit>(FPage, "dtMaxMDate") : Control<QDateEdit>(FPage, "dtMaxCDate");
        Set(after, c.After);
        Set(before, c.Before);
        FHost.ResetCounts();
        (c.EditAfter ? after : before)->setDate(c.NewDate);
        EXPECT_EQ(after->date(), c.EndAfter) << c.NewDate.toString().toStdString();
        EXPECT_EQ(before->date(), c.EndBefore) << c.NewDate.toString().toStdString();
        // One description per change, even when the rule also moves the other picker.
        EXPECT_EQ(FHost.Descriptions, 1);
    }
}

TEST_F(DatePageTest, ExitKeepsThePairInOrder) {
    Set(Control<QDateEdit>(FPage, "dtMinMDate"), May20);
    Set(Control<QDateEdit>(FPage, "dtMaxMDate"), May1); // out of order, as a stored search may be
    Control<QCheckBox>(FPage, "cbMinMDate")->setChecked(true);
    ASSERT_EQ(Control<QDateEdit>(FPage, "dtMaxMDate")->date(), May20); // the tick ran the rule
    // Put back out of order silently, so that only the exit can put the pair in order.
    Set(Control<QDateEdit>(FPage, "dtMaxMDate"), May1);
    Control<QDateEdit>(FPage, "dtMinMDate")->setFocus(Qt::MouseFocusReason);
    FHost.ResetCounts();
    // Leaving the after picker runs the rule again: before is raised to May20, with one
    // description.
    FWindow.Leave();
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMaxMDate")->date(), May20);
    EXPECT_EQ(FHost.Descriptions, 1);
}

TEST_F(DatePageTest, TypedDateCountsWhenComplete) {
    Control<QCheckBox>(FPage, "cbMinMDate")->setChecked(true);
    // A numeric format lets the year section be typed digit by digit.
    Control<QDateEdit>(FPage, "dtMinMDate")->setDisplayFormat("yyyy-MM-dd");
    Set(Control<QDateEdit>(FPage, "dtMinMDate"), May1);
    Set(Control<QDateEdit>(FPage, "dtMaxMDate"), QDate(2024, 6, 1));
    Control<QDateEdit>(FPage, "dtMinMDate")->setFocus(Qt::MouseFocusReason);
    Control<QDateEdit>(FPage, "dtMinMDate")->setSelectedSection(QDateTimeEdit::YearSection);
    FHost.ResetCounts();
    // The four digits replace the year. Values in between, such as 2 or 20, must not reach the
    // pair rule, so before keeps 1 June 2024 while the digits are typed.
    QTest::keyClicks(Control<QDateEdit>(FPage, "dtMinMDate"), "2025");
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMaxMDate")->date(), QDate(2024, 6, 1)); // not at every digit
    EXPECT_EQ(FHost.Descriptions, 0);
    // Leaving commits 2025-05-01, which passes before's 2024-06-01, so before follows to the same
    // date.
    FWindow.Leave();
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMinMDate")->date(), QDate(2025, 5, 1));
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMaxMDate")->date(), QDate(2025, 5, 1));
    EXPECT_GE(FHost.Descriptions, 1);
}

// The record's dates reach the pickers without a rule, and come back as
// shown: without the time of day and never below the lowest date.
TEST_F(DatePageTest, RecordDatesShowWithoutRulesAndNothingBelowTheLowestDate) {
    TSearchSettings record;
    // Gives the record known values before the fields under test are set.
    ResetSearchSettings(record);
    record.MinCDate = EncodeTDate(May20);
    record.MaxCDate = EncodeTDate(May1); // out of order, as a stored search may be
    record.HaveMinCDate = true;
    record.HaveMaxCDate = true;
    FHost.ResetCounts();
    // ShowSettings puts the dates into the pickers as they are, even out of order, and asks for no
    // description.
    FPage->ShowSettings(record);
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMinCDate")->date(), May20);
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMaxCDate")->date(), May1);
    EXPECT_EQ(FHost.Descriptions, 0);

    // The day comes from the whole part and the fraction is dropped. The rows expect 0, negative
    // values and 1.0 to show as LowestDate, 2.75 as 1 January 1900, and 23:59 on May 10 as May 10.
    const struct {
        TDate Value;
        QDate Shown;
    } cases[] = {
        {0.0, TDatePage::LowestDate()}, // the record's unset date
        {-700.5, TDatePage::LowestDate()}, {1.0, TDatePage::LowestDate()},
        {2.75, QDate(1900, 1, 1)},         {EncodeTDate(May10, QTime(23, 59)), May10},
    };
    for (const auto& c : cases) {
        record.MaxMDate = c.Value;
        FPage->ShowSettings(record);
        EXPECT_EQ(Control<QDateEdit>(FPage, "dtMaxMDate")->date(), c.Shown) << c.Value;
        // A freshly reset record for each grab, so every field read back comes from the page and
        // not from record.
        TSearchSettings grabbed;
        ResetSearchSettings(grabbed);
        FPage->GrabSettings(grabbed);
        // The grab re-encodes the shown date without a time: 2.75 comes back as 1 January 1900,
        // and 0.0 comes back as the lowest date, not as 0.
        EXPECT_EQ(grabbed.MaxMDate, EncodeTDate(c.Shown)) << c.Value;
        // The created pair comes back as ShowSettings gave it, still out of order, because no rule
        // ran.
        EXPECT_EQ(grabbed.MinCDate, EncodeTDate(May20)) << c.Value;
        EXPECT_EQ(grabbed.MaxCDate, EncodeTDate(May1)) << c.Value;
    }
    // No show or grab in the loop asked for a description.
    EXPECT_EQ(FHost.Descriptions, 0);
}

TEST_F(DatePageTest, TickBoxFreesItsPicker) {
    const struct {
        QCheckBox* Box;
        QDateEdit* Picker;
    } pairs[] = {{Control<QCheckBox>(FPage, "cbMinMDate"), Control<QDateEdit>(FPage, "dtMinMDate")},
                 {Control<QCheckBox>(FPage, "cbMaxMDate"), Control<QDateEdit>(FPage, "dtMaxMDate")},
                 {Control<QCheckBox>(FPage, "cbMinCDate"), Control<QDateEdit>(FPage, "dtMinCDate")},
                 {Control<QCheckBox>(FPage, "cbMaxCDate"), Control<QDateEdit>(FPage, "dtMaxCDate")}};
    for (const auto& p : pairs) {
        // Each picker starts greyed. Its box frees it with one description, and clearing the box
        // greys it again.
        EXPECT_FALSE(p.Picker->isEnabled());
        FHost.ResetCounts();
        p.Box->setChecked(true);
        EXPECT_TRUE(p.Picker->isEnabled());
        EXPECT_EQ(FHost.Descriptions, 1);
        p.Box->setChecked(false);
        EXPECT_FALSE(p.Picker->isEnabled());
    }
}

TEST_F(DatePageTest, DateLinks) {
    // The date of the fixed clock set in SetUp.
    const QDate today(2024, 6, 12);
    const struct {
        TLinkLabel* Link;
        bool MinM, MaxM, MinC, MaxC;
        QDateEdit* Picker;
        QDate Date;
    } cases[] = {
        {Control<TLinkLabel>(FPage, "hlOnlyModToday"), true, false, false, false,
         Control<QDateEdit>(FPage, "dtMinMDate"), today},
        {Control<TLinkLabel>(FPage, "hlOnlyModWeek"), true, false, false, false,
         Control<QDateEdit>(FPage, "dtMinMDate"), today.addDays(-7)},
        {Control<TLinkLabel>(FPage, "hlCreatedToday"), false, false, true, false,
         Control<QDateEdit>(FPage, "dtMinCDate"), today},
    };
    for (const auto& c : cases) {
        // All four pickers are set to May1 silently and all four boxes are ticked, so each link
        // has something to clear.
        for (QDateEdit* picker :
             {Control<QDateEdit>(FPage, "dtMinMDate"), Control<QDateEdit>(FPage, "dtMaxMDate"),
              Control<QDateEdit>(FPage, "dtMinCDate"), Control<QDateEdit>(FPage, "dtMaxCDate")})
            Set(picker, May1);
        for (QCheckBox* box :
             {Control<QCheckBox>(FPage, "cbMinMDate"), Control<QCheckBox>(FPage, "cbMaxMDate"),
              Control<QCheckBox>(FPage, "cbMinCDate"), Control<QCheckBox>(FPage, "cbMaxCDate")})
            box->setChecked(true);
        // Each link clears every box except the one it needs, ticks that one, and sets its picker
        // to today, or to seven days back for the week link.
        Q_EMIT c.Link->clicked();
        EXPECT_EQ(Control<QCheckBox>(FPage, "cbMinMDate")->isChecked(), c.MinM);
        EXPECT_EQ(Control<QCheckBox>(FPage, "cbMaxMDate")->isChecked(), c.MaxM);
        EXPECT_EQ(Control<QCheckBox>(FPage, "cbMinCDate")->isChecked(), c.MinC);
        EXPECT_EQ(Control<QCheckBox>(FPage, "cbMaxCDate")->isChecked(), c.MaxC);
        EXPECT_EQ(c.Picker->date(), c.Date);
        EXPECT_TRUE(c.Picker->isEnabled());
        // The before-modified picker is greyed in every row, because its box has been cleared.
        EXPECT_FALSE(Control<QDateEdit>(FPage, "dtMaxMDate")->isEnabled());
    }
}

TEST_F(DatePageTest, LinkAccelerator) {
    Control<QCheckBox>(FPage, "cbMinMDate")->setChecked(false);
    // Alt+W is the week link's accelerator (&week in its caption): the fixed today, 12 June, minus
    // seven days gives 5 June.
    QTest::keyClick(&FWindow.Window(), Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(Control<QCheckBox>(FPage, "cbMinMDate")->isChecked());
    EXPECT_EQ(Control<QDateEdit>(FPage, "dtMinMDate")->date(), QDate(2024, 6, 5));
}

} // namespace
