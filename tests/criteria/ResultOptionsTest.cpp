// The result options of the search window: the duplicate, version and MP3
// boxes tied to the column ticks, the slowdown reasons and their picture.
#include <set>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "common/Printers.h"
#include "criteria/DriveFormHost.h"
#include "criteria/FindControl.h"
#include "criteria/ResultOptions.h"
#include "search/ResultRows.h"

namespace trawlex {
namespace {

// A host that counts description refreshes and records each hint with its control; the other
// callbacks do nothing. Init, Admin, Script and Text set what the options object reads back.
struct TFakeHost : TDriveFormHost {
    bool Initializing() const override { return Init; }
    bool EasyMode() const override { return false; }
    bool IsAdmin() const override { return Admin; }
    bool ScriptFiltering() const override { return Script; }
    QString SearchText() const override { return Text; }
    void UpdateDescription() override { ++Descriptions; }
    void UpdateSlowdownWarning() override {}
    void UpdateSearchButton() override {}
    void ShowHintAtCursor(const QString&) override {}
    void ShowHintAtControl(QWidget* aControl, const QString& aText) override {
        HintControls.append(aControl);
        Hints.append(aText);
    }
    void HideHint() override {}
    void ShowErrorMessage(const QString&) override {}
    void ShowHelpContext(int) override {}

    bool Init = false;
    // Starts as administrator, so missing direct access adds no reason until a test clears this.
    bool Admin = true;
    bool Script = false;
    QString Text;
    int Descriptions = 0;
    QList<QWidget*> HintControls;
    QStringList Hints;
};

using test::Control;
using TColumns = std::set<int>;

// One caption per result column, in column order, as FillColumns expects alongside the tick list.
QStringList ColumnCaptions() {
    QStringList captions;
    for (int i = 0; i < ResultColumnCount; ++i)
        captions.append(QString::fromLatin1(ResultColumnInfo(i).Caption));
    return captions;
}

class ResultOptions : public testing::Test {
protected:
    // Boxes and column ticks as given, without running any rule.
    void SetState(bool aHash, bool aOnlyDupes, bool aVersion, bool aMp3, const TColumns& aColumns) {
        // Blocking signals on the four boxes keeps their rules from running while the start state
        // is set. Duplicates-only is enabled by the Hash value, matching what unticking Hash
        // leaves.
        for (QCheckBox* box : {Control<QCheckBox>(&O, "cbHash"), Control<QCheckBox>(&O, "cbOnlyDupes"),
                               Control<QCheckBox>(&O, "cbGetVersion"), Control<QCheckBox>(&O, "cbGetMp3")})
            box->blockSignals(true);
        Control<QCheckBox>(&O, "cbHash")->setChecked(aHash);
        Control<QCheckBox>(&O, "cbOnlyDupes")->setChecked(aOnlyDupes);
        Control<QCheckBox>(&O, "cbOnlyDupes")->setEnabled(aHash);
        Control<QCheckBox>(&O, "cbGetVersion")->setChecked(aVersion);
        Control<QCheckBox>(&O, "cbGetMp3")->setChecked(aMp3);
        for (QCheckBox* box : {Control<QCheckBox>(&O, "cbHash"), Control<QCheckBox>(&O, "cbOnlyDupes"),
                               Control<QCheckBox>(&O, "cbGetVersion"), Control<QCheckBox>(&O, "cbGetMp3")})
            box->blockSignals(false);
        // One entry per column, true for each column given.
        QList<bool> visible(ResultColumnCount, false);
        for (int c : aColumns)
            visible[c] = true;
        O.FillColumns(ColumnCaptions(), visible);
    }

    TColumns TickedColumns() const {
        TColumns ticked;
        // The set compares ticks without regard to order.
        const QList<bool> ticks = O.ColumnTicks();
        for (int i = 0; i < ticks.size(); ++i)
            if (ticks[i])
                ticked.insert(i);
        return ticked;
    }

    // The user ticks or unticks a column item (as a click on its box does).
    void UserTicksColumn(int aColumn, bool aTicked) {
        // Changing the check state emits the list's item change, which the options object handles
        // as a user tick, so the column rules run, unlike with FillColumns.
        Control<QListWidget>(&O, "lbCols")
            ->item(aColumn)
            ->setCheckState(aTicked ? Qt::Checked : Qt::Unchecked);
    }

    TFakeHost H;
    QWidget FForm;
    // Declared after H and FForm, so it is built after both and destroyed before them.
    TResultOptions O{H, &FForm};
};

// The drive A/B box exists but stays hidden. The 32 by 32 warning picture has a pixmap and stays
// hidden while no reasons are counted. Duplicates-only starts disabled. Each box and the column
// list sit on their own pages.
TEST_F(ResultOptions, ControlsAndCaptions) {
    EXPECT_EQ(Control<QCheckBox>(&O, "cbHash")->text(), QStringLiteral("&Highlight duplicate files"));
    EXPECT_EQ(Control<QCheckBox>(&O, "cbOnlyDupes")->text(), QStringLiteral("Only show &duplicate files"));
    EXPECT_EQ(Control<QCheckBox>(&O, "cbGetVersion")->text(),
              QStringLiteral("Get the file &version number if possible (warning: will slow down search)"));
    EXPECT_EQ(Control<QCheckBox>(&O, "cbGetMp3")->text(),
              QStringLiteral("Get &MP3 ID3v1 information if possible (warning: will slow down search)"));
    // Linux wording: no system search routines, no drives A and B.
    EXPECT_EQ(Control<QCheckBox>(&O, "cbSlowSearch")->text(),
              QStringLiteral("Walk the folders instead of reading volumes directly"));
    EXPECT_EQ(Control<QCheckBox>(&O, "cbShowFileIcons")->text(), QStringLiteral("Show file &icons"));
    EXPECT_EQ(Control<QCheckBox>(&O, "cbDrivesAB")->text(), QStringLiteral("Include drives A and B"));
    EXPECT_TRUE(Control<QCheckBox>(&O, "cbDrivesAB")->isHidden());
    EXPECT_EQ(Control<QListWidget>(&O, "lbCols")->toolTip(),
              QStringLiteral("Only the ticked columns are displayed"));
    EXPECT_EQ(Control<QLabel>(&O, "imgWarning")->size(), QSize(32, 32));
    EXPECT_FALSE(Control<QLabel>(&O, "imgWarning")->pixmap().isNull());
    EXPECT_TRUE(Control<QLabel>(&O, "imgWarning")->isHidden()); // no reasons counted yet
    EXPECT_FALSE(Control<QCheckBox>(&O, "cbOnlyDupes")->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(Control<QCheckBox>(&O, "cbGetVersion")),
                       static_cast<QWidget*>(Control<QCheckBox>(&O, "cbDrivesAB"))})
        EXPECT_EQ(w->parentWidget(), O.MiscPage());
    EXPECT_EQ(Control<QListWidget>(&O, "lbCols")->parentWidget(), O.ColumnsPage());
}

// Column 0 is Full Filename, 9 is Hash and 18 is Path. Although Hash, Version and MP3 Year columns
// are ticked, no box changes and the description count stays at zero.
TEST_F(ResultOptions, FillColumnsShowsEachColumnAndRunsNoRule) {
    SetState(false, false, false, false, {0, 3, 9, 10, 14});
    ASSERT_EQ(Control<QListWidget>(&O, "lbCols")->count(), ResultColumnCount);
    EXPECT_EQ(Control<QListWidget>(&O, "lbCols")->item(0)->text(), QStringLiteral("Full Filename"));
    EXPECT_EQ(Control<QListWidget>(&O, "lbCols")->item(9)->text(), QStringLiteral("Hash"));
    EXPECT_EQ(Control<QListWidget>(&O, "lbCols")->item(18)->text(), QStringLiteral("Path"));
    EXPECT_EQ(TickedColumns(), (TColumns{0, 3, 9, 10, 14}));
    EXPECT_FALSE(Control<QCheckBox>(&O, "cbGetVersion")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&O, "cbGetMp3")->isChecked());
    EXPECT_EQ(H.Descriptions, 0);
    // Filling again replaces the items.
    O.FillColumns(ColumnCaptions(), QList<bool>(ResultColumnCount, true));
    EXPECT_EQ(Control<QListWidget>(&O, "lbCols")->count(), ResultColumnCount);
    EXPECT_EQ(TickedColumns().size(), size_t(ResultColumnCount));
}

// A box set from code, a column ticked or unticked as by the user, or the list's double-click
// signal on a column.
enum class TAction { Tick, Untick, UserTickColumn, UserUntickColumn, DoubleClickColumn };
// Indexes the boxes array in the case loop, so the order must match it.
enum TBox { Hash, OnlyDupes, Version, Mp3 };

// Each case sets its start without rules, applies one action, then compares the four boxes,
// whether duplicates-only is enabled, and the ticked columns. For example, with MP3 columns 13 and
// 14 ticked and the MP3 box on, unticking 14 leaves 13, so the box stays on.
TEST_F(ResultOptions, BoxesAndColumnTicksFollowEachOther) {
    // The six MP3 columns, 11 to 16.
    const TColumns mp3All{11, 12, 13, 14, 15, 16};
    const struct {
        const char* Name;
        // Start: cbHash, cbOnlyDupes, cbGetVersion, cbGetMp3, ticked columns.
        bool Hash, OnlyDupes, Version, Mp3;
        TColumns Columns;
        TAction Action;
        int Target; // a TBox for ticks of boxes, a column for column actions
        // End.
        bool EndHash, EndOnlyDupes, EndOnlyDupesEnabled, EndVersion, EndMp3;
        TColumns EndColumns;
    } cases[] = {
        {"ticking Hash ticks its column and enables duplicates-only",
         false,
         false,
         false,
         false,
         {0},
         TAction::Tick,
         Hash,
         true,
         false,
         true,
         false,
         false,
         {0, 9}},
        {"unticking Hash greys duplicates-only, keeps its tick and the column",
         true,
         true,
         false,
         false,
         {0, 9},
         TAction::Untick,
         Hash,
         false,
         true,
         false,
         false,
         false,
         {0, 9}},
        {"ticking duplicates-only ticks the Hash column",
         true,
         false,
         false,
         false,
         {0},
         TAction::Tick,
         OnlyDupes,
         true,
         true,
         true,
         false,
         false,
         {0, 9}},
        {"unticking duplicates-only never unticks the column",
         true,
         true,
         false,
         false,
         {9},
         TAction::Untick,
         OnlyDupes,
         true,
         false,
         true,
         false,
         false,
         {9}},
        {"unticking the Hash column with only Hash ticked",
         true,
         false,
         false,
         false,
         {0, 9},
         TAction::UserUntickColumn,
         9,
         false,
         false,
         false,
         false,
         false,
         {0}},
        {"unticking the Hash column with both duplicate boxes ticked",
         true,
         true,
         false,
         false,
         {0, 9},
         TAction::UserUntickColumn,
         9,
         false,
         false,
         false,
         false,
         false,
         {0}},
        {"ticking the Hash column ticks no box",
         false,
         false,
         false,
         false,
         {0},
         TAction::UserTickColumn,
         9,
         false,
         false,
         false,
         false,
         false,
         {0, 9}},
        {"ticking only MP3 Year ticks the MP3 box and no other MP3 column",
         false,
         false,
         false,
         false,
         {0},
         TAction::UserTickColumn,
         14,
         false,
         false,
         false,
         false,
         true,
         {0, 14}},
        {"ticking the MP3 box with no MP3 column ticks all six",
         false,
         false,
         false,
         false,
         {0},
         TAction::Tick,
         Mp3,
         false,
         false,
         false,
         false,
         true,
         {0, 11, 12, 13, 14, 15, 16}},
        {"ticking the MP3 box keeps the user's choice of MP3 columns",
         false,
         false,
         false,
         false,
         {12},
         TAction::Tick,
         Mp3,
         false,
         false,
         false,
         false,
         true,
         {12}},
        {"unticking the MP3 box unticks every MP3 column",
         false,
         false,
         false,
         true,
         {0, 11, 14},
         TAction::Untick,
         Mp3,
         false,
         false,
         false,
         false,
         false,
         {0}},
        {"unticking the last ticked MP3 column unticks the box",
         false,
         false,
         false,
         true,
         {14},
         TAction::UserUntickColumn,
         14,
         false,
         false,
         false,
         false,
         false,
         {}},
        {"unticking one of two MP3 columns keeps the box",
         false,
         false,
         false,
         true,
         {13, 14},
         TAction::UserUntickColumn,
         14,
         false,
         false,
         false,
         false,
         true,
         {13}},
        {"unticking the Version column unticks the box",
         false,
         false,
         true,
         false,
         {10},
         TAction::UserUntickColumn,
         10,
         false,
         false,
         false,
         false,
         false,
         {}},
        {"ticking the Version column ticks the box",
         false,
         false,
         false,
         false,
         {},
         TAction::UserTickColumn,
         10,
         false,
         false,
         false,
         true,
         false,
         {10}},
        {"ticking the version box ticks its column",
         false,
         false,
         false,
         false,
         {},
         TAction::Tick,
         Version,
         false,
         false,
         false,
         true,
         false,
         {10}},
        {"unticking the version box unticks its column",
         false,
         false,
         true,
         false,
         {3, 10},
         TAction::Untick,
         Version,
         false,
         false,
         false,
         false,
         false,
         {3}},
        {"a column of its own touches no box",
         false,
         false,
         false,
         false,
         {0},
         TAction::UserTickColumn,
         17,
         false,
         false,
         false,
         false,
         false,
         {0, 17}},
        {"a user's tick brings a stale MP3 box in line",
         false,
         false,
         false,
         true,
         {},
         TAction::UserTickColumn,
         0,
         false,
         false,
         false,
         false,
         false,
         {0}},
        {"a double click toggles the column and runs no rule",
         true,
         false,
         true,
         false,
         {9, 10},
         TAction::DoubleClickColumn,
         9,
         true,
         false,
         true,
         true,
         false,
         {10}},
        {"a double click ticks an MP3 column without the box",
         false,
         false,
         false,
         false,
         {},
         TAction::DoubleClickColumn,
         15,
         false,
         false,
         false,
         false,
         false,
         {15}},
    };
    for (const auto& c : cases) {
        SetState(c.Hash, c.OnlyDupes, c.Version, c.Mp3, c.Columns);
        // Same order as TBox, so c.Target picks the box for box actions.
        QCheckBox* boxes[] = {Control<QCheckBox>(&O, "cbHash"), Control<QCheckBox>(&O, "cbOnlyDupes"),
                              Control<QCheckBox>(&O, "cbGetVersion"), Control<QCheckBox>(&O, "cbGetMp3")};
        switch (c.Action) {
        case TAction::Tick:
            // Changing a box from code runs its rule as a user click would.
            boxes[c.Target]->setChecked(true);
            break;
        case TAction::Untick:
            boxes[c.Target]->setChecked(false);
            break;
        case TAction::UserTickColumn:
            UserTicksColumn(c.Target, true);
            break;
        case TAction::UserUntickColumn:
            UserTicksColumn(c.Target, false);
            break;
        case TAction::DoubleClickColumn:
            // The double-click signal is emitted directly after making the row current. In the
            // cases the tick flips and no box changes: column 9 goes while cbHash stays ticked.
            Control<QListWidget>(&O, "lbCols")->setCurrentRow(c.Target);
            Q_EMIT Control<QListWidget>(&O, "lbCols")
                ->itemDoubleClicked(Control<QListWidget>(&O, "lbCols")->item(c.Target));
            break;
        }
        EXPECT_EQ(Control<QCheckBox>(&O, "cbHash")->isChecked(), c.EndHash) << c.Name;
        EXPECT_EQ(Control<QCheckBox>(&O, "cbOnlyDupes")->isChecked(), c.EndOnlyDupes) << c.Name;
        EXPECT_EQ(Control<QCheckBox>(&O, "cbOnlyDupes")->isEnabled(), c.EndOnlyDupesEnabled) << c.Name;
        EXPECT_EQ(Control<QCheckBox>(&O, "cbGetVersion")->isChecked(), c.EndVersion) << c.Name;
        EXPECT_EQ(Control<QCheckBox>(&O, "cbGetMp3")->isChecked(), c.EndMp3) << c.Name;
        EXPECT_EQ(TickedColumns(), c.EndColumns) << c.Name;
    }
}

// While the host reports Init, column ticks change only the list: Hash and Version stay ticked
// with their columns gone, and MP3 column 12 leaves the MP3 box off.
TEST_F(ResultOptions, ColumnTicksRunNoRuleWhileTheFormIsFilled) {
    SetState(true, false, true, false, {9, 10});
    H.Init = true;
    UserTicksColumn(9, false);
    UserTicksColumn(10, false);
    UserTicksColumn(12, true);
    EXPECT_TRUE(Control<QCheckBox>(&O, "cbHash")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&O, "cbGetVersion")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&O, "cbGetMp3")->isChecked());
    EXPECT_EQ(TickedColumns(), (TColumns{12}));
}

// With the form shown, real key and mouse events reach the same rules: Space on row 10 ticks it
// and the Version box.
TEST_F(ResultOptions, UserClicksAndKeysReachTheColumnRule) {
    SetState(false, false, false, false, {});
    FForm.resize(400, 500);
    O.ColumnsPage()->setGeometry(0, 0, 400, 500);
    FForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));

    // Space on the current item ticks it as a click on its box would.
    Control<QListWidget>(&O, "lbCols")->setFocus();
    Control<QListWidget>(&O, "lbCols")->setCurrentRow(10);
    QTest::keyClick(Control<QListWidget>(&O, "lbCols")->viewport(), Qt::Key_Space);
    EXPECT_EQ(TickedColumns(), (TColumns{10}));
    EXPECT_TRUE(Control<QCheckBox>(&O, "cbGetVersion")->isChecked());

    // A double click on the caption toggles the tick and leaves the box alone.
    const QRect row =
        Control<QListWidget>(&O, "lbCols")->visualItemRect(Control<QListWidget>(&O, "lbCols")->item(10));
    // Proves the double-click reached the list exactly once.
    QSignalSpy dbl(Control<QListWidget>(&O, "lbCols"), &QListWidget::itemDoubleClicked);
    // A double click as the system delivers it: press, release, double click, release.
    QTest::mouseClick(Control<QListWidget>(&O, "lbCols")->viewport(), Qt::LeftButton, Qt::NoModifier,
                      row.center());
    QTest::mouseDClick(Control<QListWidget>(&O, "lbCols")->viewport(), Qt::LeftButton, Qt::NoModifier,
                       row.center());
    QTest::mouseRelease(Control<QListWidget>(&O, "lbCols")->viewport(), Qt::LeftButton, Qt::NoModifier,
                        row.center());
    EXPECT_EQ(dbl.count(), 1);
    // The double-click unticked column 10 and ran no rule, so the Version box stays ticked.
    EXPECT_EQ(TickedColumns(), (TColumns{}));
    EXPECT_TRUE(Control<QCheckBox>(&O, "cbGetVersion")->isChecked());

    // A click on an item's box.
    const QRect year = Control<QListWidget>(&O, "lbCols")
                           ->visualItemRect(Control<QListWidget>(&O, "lbCols")->item(RC_MP3Year));
    // The box sits at the row's left edge; half the indicator width plus 3 pixels aims at its
    // middle.
    const int indicator =
        Control<QListWidget>(&O, "lbCols")
            ->style()
            ->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Control<QListWidget>(&O, "lbCols"));
    const QPoint box(year.left() + indicator / 2 + 3, year.center().y());
    QTest::mouseClick(Control<QListWidget>(&O, "lbCols")->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    // Only the year column is ticked, and the MP3 box follows without ticking the other MP3
    // columns.
    EXPECT_EQ(TickedColumns(), (TColumns{RC_MP3Year}));
    EXPECT_TRUE(Control<QCheckBox>(&O, "cbGetMp3")->isChecked());
}

// Each of the four data boxes refreshes the description once per change: Hash 1, duplicates-only
// 2, and Version and MP3 bring it to 4. The walk and icon boxes leave it at 4.
TEST_F(ResultOptions, RulesRefreshTheDescription) {
    SetState(false, false, false, false, {});
    Control<QCheckBox>(&O, "cbHash")->setChecked(true);
    EXPECT_EQ(H.Descriptions, 1);
    Control<QCheckBox>(&O, "cbOnlyDupes")->setChecked(true);
    EXPECT_EQ(H.Descriptions, 2);
    Control<QCheckBox>(&O, "cbGetVersion")->setChecked(true);
    Control<QCheckBox>(&O, "cbGetMp3")->setChecked(true);
    EXPECT_EQ(H.Descriptions, 4);
    Control<QCheckBox>(&O, "cbSlowSearch")->setChecked(true);    // the warning only
    Control<QCheckBox>(&O, "cbShowFileIcons")->setChecked(true); // no rule
    EXPECT_EQ(H.Descriptions, 4);
}

// Emitted only on real changes: the second setChecked(true) changes nothing, and click() turns it
// off, giving two signals, true then false.
TEST_F(ResultOptions, DrivesABTellsTheDriveList) {
    QSignalSpy spy(&O, &TResultOptions::DrivesABClicked);
    Control<QCheckBox>(&O, "cbDrivesAB")->setChecked(true);
    Control<QCheckBox>(&O, "cbDrivesAB")->setChecked(true);
    Control<QCheckBox>(&O, "cbDrivesAB")->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_EQ(spy[1][0].toBool(), false);
}

// Each reason gets CR LF and "- " in front and "; " after, so {"a", "b"} gives "\r\n- a; \r\n- b;
// ". An empty list gives the empty no-warning text.
QString Reasons(std::initializer_list<QString> aReasons) {
    QString text;
    for (const QString& r : aReasons)
        text += QStringLiteral("\r\n- ") + r + QStringLiteral("; ");
    return text;
}

// Reasons keep a fixed order: access (walking chosen, or no direct volume reads), duplicates,
// contents, version, MP3, script. Without administrator rights the walk box adds nothing, and the
// access reason appears only when another reason does. Any non-empty search text, even one space,
// counts as contents search.
TEST_F(ResultOptions, SlowdownReasonsInTheirOrder) {
    const struct {
        const char* Name;
        bool Admin, Slow, Hash;
        const char* Text;
        bool Version, Mp3, Script;
        QString Expected;
    } cases[] = {
        {"administrator with nothing costly", true, false, false, "", false, false, false, {}},
        {"administrator with the standard search", true, true, false, "", false, false, false,
         Reasons({"you have chosen to walk the folders"})},
        // Without direct access every search walks: nothing the user chose slows it.
        {"no administrator, standard search ticked: no warning", false, true, false, "", false, false, false, {}},
        {"no administrator with nothing costly: no warning", false, false, false, "", false, false, false, {}},
        {"no administrator with contents: both reasons", false, false, false, "x", false, false, false,
         Reasons({"volumes cannot be read directly (no read access to their block devices)",
                  "contents search is on"})},
        {"administrator with every option", true, true, true, "x", true, true, true,
         Reasons({"you have chosen to walk the folders", "duplicates search is on", "contents search is on",
                  "file version information retrieval is on", "MP3 ID3v1 information retrieval is on",
                  "script filtering is on"})},
        {"no administrator with every option", false, true, true, "x", true, true, true,
         Reasons({"volumes cannot be read directly (no read access to their block devices)",
                  "duplicates search is on", "contents search is on",
                  "file version information retrieval is on", "MP3 ID3v1 information retrieval is on",
                  "script filtering is on"})},
        {"administrator with duplicates and MP3", true, false, true, "", false, true, false,
         Reasons({"duplicates search is on", "MP3 ID3v1 information retrieval is on"})},
        {"a blank search text counts", true, false, false, " ", false, false, false,
         Reasons({"contents search is on"})},
        {"the script alone", true, false, false, "", false, false, true, Reasons({"script filtering is on"})},
    };
    for (const auto& c : cases) {
        H.Admin = c.Admin;
        H.Script = c.Script;
        H.Text = QString::fromLatin1(c.Text);
        // O is not reset between cases, so every input is set again before the explicit update.
        Control<QCheckBox>(&O, "cbSlowSearch")->setChecked(c.Slow);
        Control<QCheckBox>(&O, "cbHash")->setChecked(c.Hash);
        Control<QCheckBox>(&O, "cbGetVersion")->setChecked(c.Version);
        Control<QCheckBox>(&O, "cbGetMp3")->setChecked(c.Mp3);
        O.UpdateSlowdownWarning();
        EXPECT_EQ(O.SlowdownWarning(), c.Expected) << c.Name;
        // The picture is hidden exactly when the reason text is empty.
        EXPECT_EQ(Control<QLabel>(&O, "imgWarning")->isHidden(), c.Expected.isEmpty()) << c.Name;
    }
}

// Each of these boxes refreshes the warning by itself. As administrator with no text, unticking it
// leaves no reason, so the picture hides again.
TEST_F(ResultOptions, BoxRulesRefreshTheWarning) {
    O.UpdateSlowdownWarning();
    ASSERT_TRUE(Control<QLabel>(&O, "imgWarning")->isHidden());
    const struct {
        const char* Name;
        QCheckBox* Box;
    } boxes[] = {{"hash", Control<QCheckBox>(&O, "cbHash")},
                 {"version", Control<QCheckBox>(&O, "cbGetVersion")},
                 {"MP3", Control<QCheckBox>(&O, "cbGetMp3")},
                 {"standard search", Control<QCheckBox>(&O, "cbSlowSearch")}};
    for (const auto& b : boxes) {
        b.Box->setChecked(true);
        EXPECT_FALSE(Control<QLabel>(&O, "imgWarning")->isHidden()) << b.Name;
        b.Box->setChecked(false);
        EXPECT_TRUE(Control<QLabel>(&O, "imgWarning")->isHidden()) << b.Name;
    }
}

// A move at (5, 5) inside the widget, sent directly, so the handler has run when sendEvent
// returns.
void SendMouseMove(QWidget* aWidget) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), aWidget->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(aWidget, &move);
}

// The first move over the picture shows the hint at the picture and sets the flag. Later moves
// show nothing, while a click shows the same text again.
TEST_F(ResultOptions, WarningHintOnTheFirstMoveThenOnlyOnClicks) {
    H.Admin = false;
    H.Text = QStringLiteral("needle");
    O.UpdateSlowdownWarning();
    FForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));
    EXPECT_FALSE(O.WarningShowedOnMouseMove());

    SendMouseMove(Control<QLabel>(&O, "imgWarning"));
    ASSERT_EQ(H.Hints.size(), 1);
    EXPECT_EQ(H.Hints[0],
              QStringLiteral("The search will slow down because: \r\n- volumes cannot be read directly (no "
                             "read access to their block devices); \r\n- contents search is on; "));
    EXPECT_EQ(H.HintControls[0], Control<QLabel>(&O, "imgWarning"));
    EXPECT_TRUE(O.WarningShowedOnMouseMove());

    SendMouseMove(Control<QLabel>(&O, "imgWarning"));
    SendMouseMove(Control<QLabel>(&O, "imgWarning"));
    EXPECT_EQ(H.Hints.size(), 1);

    QTest::mouseClick(Control<QLabel>(&O, "imgWarning"), Qt::LeftButton);
    ASSERT_EQ(H.Hints.size(), 2);
    EXPECT_EQ(H.Hints[1], H.Hints[0]);
}

// Without reasons neither handler shows a hint; once Hash adds a reason, only the click does.
TEST_F(ResultOptions, NoHintWithoutReasons) {
    O.UpdateSlowdownWarning(); // administrator, nothing costly
    O.imgWarningClick();
    O.imgWarningMouseMove();
    EXPECT_TRUE(H.Hints.isEmpty());
    // The move used up the one showing by itself.
    EXPECT_TRUE(O.WarningShowedOnMouseMove());
    Control<QCheckBox>(&O, "cbHash")->setChecked(true);
    SendMouseMove(Control<QLabel>(&O, "imgWarning"));
    EXPECT_TRUE(H.Hints.isEmpty());
    O.imgWarningClick();
    EXPECT_EQ(H.Hints.size(), 1);
}

} // namespace
} // namespace trawlex
