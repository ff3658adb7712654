// The search window offscreen, over a fake owner and a fake drive table:
// the record survives a trip through the controls, the two layouts and their
// switch, the keys, the buttons and the histories.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "common/Printers.h"
#include "core/DriveUtils.h"
#include "core/FileKinds.h"
#include "core/LocaleFormats.h"
#include "core/SearchSettings.h"
#include "criteria/AttributesPage.h"
#include "criteria/ContentsGroup.h"
#include "criteria/DatePage.h"
#include "criteria/DriveForm.h"
#include "criteria/DriveFormFakes.h"
#include "criteria/DriveFormOwner.h"
#include "criteria/DriveList.h"
#include "criteria/FileKindPanel.h"
#include "criteria/FindControl.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"
#include "criteria/LocationLists.h"
#include "criteria/ResultOptions.h"
#include "criteria/SizePage.h"
#include "criteria/logic/DerivedLists.h"
#include "criteria/logic/SearchDescription.h"
#include "criteria/logic/SizeUnits.h"
#include "platform/FileTimes.h"
#include "scripting/ScriptDetails.h"
#include "scripting/editor/ScrMemoEditor.h"
#include "scripting/editor/ScriptPage.h"
#include "search/ResultRows.h"

namespace trawlex {

// Every field by name, so a failed comparison shows where two records part.
void PrintTo(const TSearchSettings& s, std::ostream* os) {
    // Joins a list with '|' so it prints on one line, and an empty list prints as nothing.
    const auto list = [](const QStringList& l) { return l.join(u'|').toStdString(); };
    *os << "{SearchPath=" << list(s.SearchPath) << " IsRegEx(path)=" << s.SearchPathIsRegEx
        << " RegExDrives=" << s.RegExDrives.toStdString() << " Filename=" << s.FilenameFilter.toStdString()
        << " Path=" << s.PathFilter.toStdString() << " Slow=" << s.SlowSearch << " AB=" << s.DrivesAB
        << " Min=" << s.HaveMinSize << '/' << s.MinSizeBytes << " Max=" << s.HaveMaxSize << '/'
        << s.MaxSizeBytes << " MinM=" << s.HaveMinMDate << '/' << s.MinMDate << " MaxM=" << s.HaveMaxMDate
        << '/' << s.MaxMDate << " MinC=" << s.HaveMinCDate << '/' << s.MinCDate << " MaxC=" << s.HaveMaxCDate
        << '/' << s.MaxCDate << " ScanAll=" << s.ScanAllFileKinds
        << " ExtInc=" << s.ExtInc.CommaText().toStdString()
        << " ExtExc=" << s.ExtExc.CommaText().toStdString() << " Show=" << list(s.ShowFileKinds)
        << " DontShow=" << list(s.DontShowFileKinds) << " Hash=" << int(s.HashType)
        << " Dupes=" << s.OnlyDupes << " Attribs=" << s.Attribs << '/' << int(s.AttribsChoice)
        << " Text=" << s.SearchString.toStdString() << " RegEx=" << s.IsRegEx << " Deep=" << s.IsDeepSearch
        << " Case=" << s.CaseSensitive << " Version=" << s.GetVersion << " Mp3=" << s.GetMp3
        << " NoFolders=" << s.IgnoreFolders << " NoFiles=" << s.IgnoreFiles
        << " TotalInc=" << s.TotalExtInc.CommaText().toStdString()
        << " TotalExc=" << s.TotalExtExc.CommaText().toStdString()
        << " Masks=" << s.FilenameFilters.CommaText().toStdString()
        << " PathMasks=" << s.PathFilters.CommaText().toStdString() << '}';
}

namespace {

using test::Control;
using test::TFakeMessages;
using test::TFakeOwner;

// Three drives: the root and /home fixed, a stick removable.
class TFakeDrives : public TDriveSource {
public:
    // Builds the fixed rows first, then appends the host's own drive roots, so every place a reset
    // search may hold resolves to some listed drive.
    TFakeDrives() {
        const struct {
            char16_t Letter;
            const char* Root;
            int Type;
        } table[] = {{u'C', "/", DRIVE_FIXED},
                     {u'D', "/home/", DRIVE_FIXED},
                     {u'E', "/media/stick/", DRIVE_REMOVABLE}};
        for (const auto& row : table) {
            TDrive drive;
            drive.Letter = QChar(row.Letter);
            drive.Root = QString::fromLatin1(row.Root);
            // The mount path drops the root's trailing slash, except for the bare root: "/home/"
            // gives "/home", while "/" stays "/".
            drive.MountPath = drive.Root.size() > 1 ? drive.Root.chopped(1) : drive.Root;
            drive.FileSystemType = QStringLiteral("ext4");
            drive.Type = row.Type;
            Drives.append(drive);
        }
        // A reset search holds the roots of the system's own drives: they are
        // listed too, as network drives, so no rule for fixed drives sees them.
        char16_t letter = u'F';
        // Letters go on from F after the three table rows. A root that is empty, or whose lookup
        // already finds a drive with that same root, is skipped, so no drive is listed twice.
        for (QChar systemLetter : GetDriveLetters(false)) {
            const QString root = DriveRootOfLetter(systemLetter);
            if (root.isEmpty() || DriveOfPath(Drives, root)->Root == root)
                continue;
            TDrive drive;
            drive.Letter = QChar(letter++);
            drive.Root = root;
            drive.MountPath = root.chopped(1);
            drive.Type = DRIVE_REMOTE;
            Drives.append(drive);
        }
    }

    // Returned in full, whatever flag UsableDrives is given.
    QList<TDrive> Drives;

    QList<TDrive> UsableDrives(bool) override { return Drives; }
    // Succeeds only for a path inside a listed drive, and then fills a fresh volume record that
    // carries just the drive's type.
    bool ReadVolumeInformation(const QString& aPath, TVolumeInformation& aInfo) override {
        const TDrive* drive = DriveOfPath(Drives, aPath);
        if (!drive)
            return false;
        aInfo = TVolumeInformation();
        aInfo.DriveType = drive->Type;
        return true;
    }
    // A disk counts as present for any path that resolves to a listed drive.
    bool IsDiskInDrive(const QString& aPath) override { return DriveOfPath(Drives, aPath) != nullptr; }
    // Empty for a path outside every listed drive. Tests compare the result with the path itself
    // to tell drive roots from folders.
    QString DriveRootOfPath(const QString& aPath) override {
        const TDrive* drive = DriveOfPath(Drives, aPath);
        return drive ? drive->Root : QString();
    }
};

// Turns a calendar day into the record's date value through EncodeTDate, so expected dates match
// the encoding the record uses.
TDate Day(int aYear, int aMonth, int aDay) {
    return EncodeTDate(QDate(aYear, aMonth, aDay));
}

// The members are declared owner, drives, form and are built in that order, so the form's
// constructor gets an owner and a drive source that already exist. Each test starts with the form
// in administrator mode.
class DriveForm : public testing::Test {
protected:
    DriveForm() : Form(Owner, nullptr, &Drives) { Form.SetIsAdmin(true); }

    // A search that uses every expert field, in the order the window reads
    // them back (drives in row order, then folders in list order; kinds in
    // list order).
    TSearchSettings ExpertRecord() {
        // Starts from a reset record, so every field not named below keeps its default.
        TSearchSettings s;
        ResetSearchSettings(s);
        s.SearchPath = QStringList{QStringLiteral("/home/"), QStringLiteral("/media/stick/"),
                                   QStringLiteral("/srv/data/")};
        s.FilenameFilter = QStringLiteral("*.txt report");
        s.PathFilter = QStringLiteral("src");
        s.SlowSearch = true;
        s.MinSizeBytes = 2048;
        s.HaveMinSize = true;
        s.MaxSizeBytes = 3 * 1048576;
        s.HaveMaxSize = true;
        s.MinMDate = Day(2020, 1, 2);
        s.HaveMinMDate = true;
        s.MaxMDate = Day(2024, 5, 6);
        s.HaveMaxMDate = true;
        // The created-date minimum is set without its flag, so a round trip must also keep an
        // unflagged date unchanged.
        s.MinCDate = Day(2001, 7, 8);
        s.MaxCDate = Day(2002, 9, 10);
        s.HaveMaxCDate = true;
        s.ScanAllFileKinds = true;
        s.ExtInc.SetCommaText(QStringLiteral(".txt,.doc"));
        s.ExtExc.SetCommaText(QStringLiteral(".tmp"));
        s.ShowFileKinds = QStringList{QStringLiteral("Music")};
        s.DontShowFileKinds = QStringList{QStringLiteral("Web Documents")};
        s.HashType = EHT_SHA2;
        s.OnlyDupes = true;
        s.Attribs = 0x2 | 0x4;
        s.AttribsChoice = EAttrsMustNotHaveOneOf;
        s.SearchString = QStringLiteral("alpha");
        s.IsDeepSearch = true;
        s.CaseSensitive = true;
        s.GetVersion = true;
        s.GetMp3 = true;
        s.IgnoreFolders = true;
        // Derives the record's computed fields from the kinds, so it can be compared with what the
        // window derives when it reads its controls back.
        PostProcessSearchSettings(s, false, Owner.Kinds);
        return s;
    }

    // True when the drive row with that root is ticked in the location lists.
    bool DriveTicked(const QString& aRoot) { return Form.Locations()->CheckedDriveRoots().contains(aRoot); }

    TFakeOwner Owner;
    TFakeDrives Drives;
    TfrmDrive Form;
};

TEST_F(DriveForm, AFullRecordSurvivesTheControlsInTheExpertLayout) {
    // The round trip relies on the expert controls, so the fixture's starting layout is checked
    // first.
    ASSERT_FALSE(Form.EasyMode());
    const TSearchSettings record = ExpertRecord();
    Owner.Record = record;
    Form.InitDisplay();
    // Of the three places, only /srv/data/ is no drive root; the other two become ticked drive
    // rows instead of folder rows.
    EXPECT_EQ(Form.Locations()->CheckedFolders(), QStringList{QStringLiteral("/srv/data/")});
    // Reads every control back into the owner's record, which must then equal the record shown. On
    // a mismatch, PrintTo names the field.
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record, record);

    // Twice over, and with a record at its defaults.
    Form.InitDisplay();
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record, record);
}

// Each row changes the full record; the record shown and read back is the
// record, except where the row says what the window makes of it.
TEST_F(DriveForm, RecordsSurviveTheControlsInTheExpertLayout) {
    // Each case names a change to the expert record, an optional change describing what the window
    // gives back, and whether the form runs as administrator.
    const struct {
        const char* Name;
        std::function<void(TSearchSettings&)> Change;
        std::function<void(TSearchSettings&)> Expect;
        bool Admin;
    } cases[] = {
        {"every expert field", [](TSearchSettings&) {}, nullptr, true},
        {"a reset search on the fixed drives: unset sizes read back as 0",
         [](TSearchSettings& s) {
             // Reset first, so only the places differ from the defaults; both places are drive
             // roots in the fake table.
             ResetSearchSettings(s);
             s.SearchPath = QStringList{QStringLiteral("/"), QStringLiteral("/home/")};
         },
         [](TSearchSettings& s) {
             // A reset record's unflagged sizes come back as 0, because the window shows both rows
             // as 0 KB.
             s.MinSizeBytes = 0;
             s.MaxSizeBytes = 0;
         },
         true},
        {"sizes in bytes and GB, created bounds only",
         [](TSearchSettings& s) {
             // 1000 is no multiple of 1024, so only the bytes unit can show it exactly.
             s.MinSizeBytes = 1000;
             // 5 << 30 is 5 × 1,073,741,824 = 5,368,709,120 bytes, a whole number of GB.
             s.MaxSizeBytes = std::int64_t(5) << 30;
             s.HaveMinMDate = false;
             s.HaveMaxMDate = false;
             s.HaveMinCDate = true;
         },
         nullptr, true},
        {"a maximum of 0 bytes, no minimum",
         [](TSearchSettings& s) {
             // A maximum of exactly 0 with its flag still set must come back as a bound; the
             // minimum's flag is cleared.
             s.MaxSizeBytes = 0;
             s.HaveMinSize = false;
         },
         nullptr, true},
        {"MD5 without duplicates only, a regular expression, files left out",
         [](TSearchSettings& s) {
             s.HashType = EHT_MD5;
             s.OnlyDupes = false;
             s.IsRegEx = true;
             s.IsDeepSearch = false;
             s.IgnoreFolders = false;
             s.IgnoreFiles = true;
         },
         nullptr, true},
        {"every listed attribute rule's last one, every box",
         [](TSearchSettings& s) {
             s.AttribsChoice = EAttrsNotExact;
             // All eleven bits are set at once, so each attribute box must carry its bit in both
             // directions.
             s.Attribs = 0x20 | 0x2 | 0x1 | 0x4 | 0x800 | 0x4000 | 0x2000 | 0x1000 | 0x400 | 0x200 | 0x100;
         },
         nullptr, true},
        {"extensions with blanks and quotes, kinds in both lists",
         [](TSearchSettings& s) {
             // A quoted extension with a blank inside checks that comma-text quoting survives the
             // extension box.
             s.ExtInc.SetCommaText(QStringLiteral("\".my ext\",.a"));
             s.ExtExc.Clear();
             s.ShowFileKinds = QStringList{QStringLiteral("Music"), QStringLiteral("Web Documents")};
             // The documents kind goes to the don't-show list, and the other two kinds go to the
             // show list.
             s.DontShowFileKinds = QStringList{DocumentsKindName()};
             s.ScanAllFileKinds = false;
         },
         nullptr, true},
        {"no search text, folders only",
         [](TSearchSettings& s) {
             s.SearchString.clear();
             s.CaseSensitive = false;
             s.IsDeepSearch = false;
             // Both places are folders, so no drive row is ticked and the folder list holds both
             // of them.
             s.SearchPath = QStringList{QStringLiteral("/srv/a/"), QStringLiteral("/srv/b/")};
         },
         nullptr, true},
        {"hash off: duplicates only goes with it", [](TSearchSettings& s) { s.HashType = EHT_None; },
         [](TSearchSettings& s) { s.OnlyDupes = false; }, true},
        {"a user who cannot read volumes always walks the folders",
         [](TSearchSettings& s) { s.SlowSearch = false; }, [](TSearchSettings& s) { s.SlowSearch = true; },
         false},
        {"path expressions read back as plain places",
         [](TSearchSettings& s) {
             // A path expression is not kept: the expected record has plain places and no
             // expression drives.
             s.SearchPathIsRegEx = true;
             s.RegExDrives = QStringLiteral("C");
         },
         [](TSearchSettings& s) {
             s.SearchPathIsRegEx = false;
             s.RegExDrives.clear();
         },
         true},
        {"a negative minimum is no bound", [](TSearchSettings& s) { s.MinSizeBytes = -1; },
         [](TSearchSettings& s) {
             // A negative minimum comes back as 0 with no bound, matching the size rows test,
             // where -1 KB sets no minimum.
             s.MinSizeBytes = 0;
             s.HaveMinSize = false;
         },
         true},
    };
    // One form serves every case, so each case also checks that InitDisplay overwrites whatever
    // the previous case left in the controls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before the display, because for a non-administrator the slow-search box shows
        // ticked.
        Form.SetIsAdmin(c.Admin);
        TSearchSettings record = ExpertRecord();
        c.Change(record);
        // Processed after the change, so the derived fields match the changed inputs.
        PostProcessSearchSettings(record, false, Owner.Kinds);
        TSearchSettings expected = record;
        if (c.Expect) {
            c.Expect(expected);
            // Processed again after the expected edits, because changing a field can change what
            // is derived from it.
            PostProcessSearchSettings(expected, false, Owner.Kinds);
        }
        Owner.Record = record;
        Form.InitDisplay();
        Form.GrabSettings();
        EXPECT_EQ(Owner.Record, expected);
    }
}

// The easy layout reads the name, the text, the ticked drives and the
// duplicate boxes; every other field keeps its reset default, whatever the
// record showed.
TEST_F(DriveForm, TheEasyLayoutReadsItsOwnPartOfEachRecord) {
    // Switched once for all cases; each InitDisplay after this fills the easy layout.
    Form.SetEasyMode(true);
    const struct {
        const char* Name;
        std::function<void(TSearchSettings&)> Change;
    } cases[] = {
        {"every expert field", [](TSearchSettings&) {}},
        {"no search text", [](TSearchSettings& s) { s.SearchString.clear(); }},
        {"no hash", [](TSearchSettings& s) { s.HashType = EHT_None; }},
        {"MD5 without duplicates only",
         [](TSearchSettings& s) {
             s.HashType = EHT_MD5;
             s.OnlyDupes = false;
         }},
        {"drives only", [](TSearchSettings& s) { s.SearchPath = QStringList{QStringLiteral("/")}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSearchSettings record = ExpertRecord();
        c.Change(record);
        PostProcessSearchSettings(record, false, Owner.Kinds);
        // Expected starts from a reset record and takes over only what the easy layout reads.
        TSearchSettings expected;
        ResetSearchSettings(expected);
        expected.FilenameFilter = record.FilenameFilter;
        expected.SearchString = record.SearchString;
        expected.HashType = record.HashType;
        // Duplicates-only survives only together with a hash: with EHT_None it is expected false,
        // whatever the record said.
        expected.OnlyDupes = record.HashType != EHT_None && record.OnlyDupes;
        expected.SearchPath.clear();
        // Only places that are their own drive root stay. For the expert record, /srv/data/ is
        // dropped while /home/ and /media/stick/ remain.
        for (const QString& place : record.SearchPath)
            if (Drives.DriveRootOfPath(place) == place)
                expected.SearchPath.append(place);
        // A search text ticks the documents kind, so the expected record shows exactly that kind;
        // with no text, the reset kinds stay.
        if (!expected.SearchString.isEmpty())
            expected.ShowFileKinds = QStringList{DocumentsKindName()};
        // Post-processed with the flag true, where the expert cases pass false.
        PostProcessSearchSettings(expected, true, Owner.Kinds);
        Owner.Record = record;
        Form.InitDisplay();
        Form.GrabSettings();
        EXPECT_EQ(Owner.Record, expected);
    }
}

// The window's own sentence tells what its controls show, also what the
// record cannot hold yet: a size text that reads as no number, extensions
// as typed, a bound's unit.
TEST_F(DriveForm, TheWindowsSentenceTellsWhatTheControlsShow) {
    // The expert record is shown first, then controls are edited directly, so the sentence must
    // come from the controls rather than from the record.
    Owner.Record = ExpertRecord();
    Form.InitDisplay();
    TSizePage* size = Form.SizePage();
    // A size text that is no number: the record cannot hold it, but the sentence must show it as
    // typed.
    Control<QLineEdit>(size, "eMaxSize")->setText(QStringLiteral("12x"));
    // Unit index 2 reads as MB and index 0 as bytes, as the expected unit texts below show.
    Control<QComboBox>(size, "cbMaxSizes")->setCurrentIndex(2);
    Control<QLineEdit>(size, "eMinSize")->setText(QStringLiteral("7"));
    Control<QComboBox>(size, "cbMinSizes")->setCurrentIndex(0);
    // Extensions typed without dots and separated by a blank must reach the sentence as typed.
    Control<THistoryComboBox>(Form.FileKindPanel(), "eExtInc")->setEditText(QStringLiteral("txt doc"));
    Control<QCheckBox>(Form.DatePage(), "cbMinCDate")->setChecked(true);
    Control<QDateEdit>(Form.DatePage(), "dtMinCDate")->setDate(QDate(2001, 3, 4));
    // The enum value doubles as the combo box index, as the expected AttrChoiceIndex below
    // assumes.
    Control<QComboBox>(Form.AttributesPage(), "cbAttrChoice")->setCurrentIndex(EAttrsMustHaveAllOf);
    // Ticking this box adds 0x20 to the record's 0x2 | 0x4, as the expected mask shows.
    Control<QCheckBox>(Form.AttributesPage(), "cbAttrArchive")->setChecked(true);
    Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->setEditText(QStringLiteral("beta"));
    // Duplicates-only is unticked while the hash stays on, so Hash and OnlyDupes differ in the
    // input below.
    Control<QCheckBox>(Form.ResultOptions(), "cbOnlyDupes")->setChecked(false);
    // /opt/ joins /srv/data/ in the folder list.
    Form.Locations()->AddFolderItem(QStringLiteral("/opt/"));
    // Grabbing first fills the record's filename and path masks, which the input below copies.
    Form.GrabSettings();
    const TSearchSettings& s = Owner.Record;

    // Built by hand from what the controls now show, without the window's help, and fed to the
    // same sentence builder.
    TDescriptionInput in;
    in.FilenameFilter = s.FilenameFilter;
    in.FilenameFilters = s.FilenameFilters.ToQStringList();
    in.PathFilter = s.PathFilter;
    in.PathFilters = s.PathFilters.ToQStringList();
    in.MaxSize = true;
    in.MaxSizeText = QStringLiteral("12x");
    in.MaxSizeUnit = QStringLiteral("MB");
    in.MinSize = true;
    in.MinSizeText = QStringLiteral("7");
    in.MinSizeUnit = QStringLiteral("bytes");
    in.MinMDate = true;
    in.MinMDateValue = QDate(2020, 1, 2);
    in.MaxMDate = true;
    in.MaxMDateValue = QDate(2024, 5, 6);
    in.MinCDate = true;
    in.MinCDateValue = QDate(2001, 3, 4);
    in.MaxCDate = true;
    in.MaxCDateValue = QDate(2002, 9, 10);
    in.ShowFileKinds = QStringList{QStringLiteral("Music")};
    in.DontShowFileKinds = QStringList{QStringLiteral("Web Documents")};
    in.ExtIncText = QStringLiteral("txt doc");
    // The exclude text is the record's comma text, because its box was not touched.
    in.ExtExcText = QStringLiteral(".tmp");
    in.AttrChoiceIndex = EAttrsMustHaveAllOf;
    in.AttrChoiceText = AttrChoiceTexts()[EAttrsMustHaveAllOf];
    in.AttributeMask = 0x20 | 0x2 | 0x4;
    in.IgnoreFolders = true;
    in.Hash = true;
    in.OnlyDupes = false;
    in.SearchText = QStringLiteral("beta");
    in.DriveRoots = QStringList{QStringLiteral("/home/"), QStringLiteral("/media/stick/")};
    // The expected folder order puts the added /opt/ before /srv/data/.
    in.Folders = QStringList{QStringLiteral("/opt/"), QStringLiteral("/srv/data/")};
    // The sentence's dates and numbers follow the user's locale.
    in.Locale = UserLocale();
    // DescribeSearch without a sender must equal the builder's output for the false flag.
    EXPECT_EQ(Form.DescribeSearch(nullptr), DescribeSearchText(in, false));
}

TEST_F(DriveForm, OddValuesAreShownAsStored) {
    // The rules that keep a pair in order belong to the user's edits; an
    // attribute rule out of range is kept as given.
    TSearchSettings record = ExpertRecord();
    // 9 lies beyond the listed rules; the record must get it back unchanged.
    record.AttribsChoice = EAttribsChoice(9);
    // A 5 KB minimum above a 1 KB maximum, and the modified dates reversed in the same way, must
    // come back reversed, not swapped.
    record.MinSizeBytes = 5 * 1024;
    record.MaxSizeBytes = 1024;
    record.MinMDate = Day(2024, 1, 1);
    record.MaxMDate = Day(2023, 1, 1);
    PostProcessSearchSettings(record, false, Owner.Kinds);
    // Ticked before the display, so the test also checks that InitDisplay sets this box from the
    // record instead of leaving it ticked.
    Control<QCheckBox>(Form.SizePage(), "cbMaxSize")->setChecked(true);
    Owner.Record = record;
    Form.InitDisplay();
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record, record);
}

TEST_F(DriveForm, TheSizeRowsReadBackWithTheirOwnBounds) {
    // A reset record shows 0 KB in both rows, both unticked.
    Form.InitDisplay();
    // A reset display fills each row, minimum and maximum, with number 0 and unit KB.
    for (const auto& row : {std::pair{Control<QLineEdit>(Form.SizePage(), "eMinSize"),
                                      Control<QComboBox>(Form.SizePage(), "cbMinSizes")},
                            std::pair{Control<QLineEdit>(Form.SizePage(), "eMaxSize"),
                                      Control<QComboBox>(Form.SizePage(), "cbMaxSizes")}}) {
        EXPECT_EQ(row.first->text(), QStringLiteral("0"));
        EXPECT_EQ(row.second->currentText(), QStringLiteral("KB"));
    }
    EXPECT_FALSE(Control<QCheckBox>(Form.SizePage(), "cbMinSize")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(Form.SizePage(), "cbMaxSize")->isChecked());

    // A minimum counts only above 0, a maximum from 0 on; a text that is no
    // integer is 0.
    const struct {
        // Number is typed into both rows and Unit picked in both; the min and max fields give what
        // each row must read back.
        const char* Number;
        int Unit;
        bool HaveMin;
        std::int64_t MinBytes;
        bool HaveMax;
        std::int64_t MaxBytes;
    } cases[] = {
        {"0", 1, false, 0, true, 0},
        {"abc", 2, false, 0, true, 0},
        {"1", 0, true, 1, true, 1},
        {"-1", 1, false, -1024, false, -1024},
        {"2", 3, true, 2147483648, true, 2147483648},
    };
    // Worked through: "2" with unit 3 gives 2 × 1024³ = 2147483648 in both rows; "-1" with unit 1
    // gives -1024 and neither bound; "abc" gives 0, which counts only as a maximum.
    for (const auto& c : cases) {
        TSizePage* page = Form.SizePage();
        // Both boxes are ticked each round, so the have flags depend only on the numbers.
        Control<QCheckBox>(page, "cbMinSize")->setChecked(true);
        Control<QCheckBox>(page, "cbMaxSize")->setChecked(true);
        for (QLineEdit* number : {Control<QLineEdit>(page, "eMinSize"), Control<QLineEdit>(page, "eMaxSize")})
            number->setText(QString::fromLatin1(c.Number));
        for (QComboBox* unit :
             {Control<QComboBox>(page, "cbMinSizes"), Control<QComboBox>(page, "cbMaxSizes")})
            unit->setCurrentIndex(c.Unit);
        Form.GrabSettings();
        EXPECT_EQ(Owner.Record.HaveMinSize, c.HaveMin) << c.Number;
        EXPECT_EQ(Owner.Record.MinSizeBytes, c.MinBytes) << c.Number;
        EXPECT_EQ(Owner.Record.HaveMaxSize, c.HaveMax) << c.Number;
        EXPECT_EQ(Owner.Record.MaxSizeBytes, c.MaxBytes) << c.Number;
    }
}

TEST_F(DriveForm, ASHA2SearchKeepsItsHashAndUnknownKindsAreDropped) {
    TSearchSettings record = ExpertRecord();
    // The unknown kind "Gone" must be dropped when read back, while Music stays.
    record.ShowFileKinds = QStringList{QStringLiteral("Gone"), QStringLiteral("Music")};
    Owner.Record = record;
    Form.InitDisplay();
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record.ShowFileKinds, QStringList{QStringLiteral("Music")});
    EXPECT_EQ(Owner.Record.HashType, EHT_SHA2);
    // Unticking and reticking keeps the tag.
    Control<QCheckBox>(Form.ResultOptions(), "cbHash")->setChecked(false);
    Control<QCheckBox>(Form.ResultOptions(), "cbHash")->setChecked(true);
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record.HashType, EHT_SHA2);
}

TEST_F(DriveForm, NoPlaceTicksNothingWhateverIsRemembered) {
    // Remember is tried off and then on twice, so a repeated display with it on must not tick
    // anything either.
    for (const bool remember : {false, true, true}) {
        Owner.Remember = remember;
        // Emptied on each round, because InitDisplay may write places back into the record.
        Owner.Record.SearchPath.clear();
        Form.InitDisplay();
        EXPECT_TRUE(Form.Locations()->CheckedDriveRoots().isEmpty()) << remember;
        EXPECT_TRUE(Form.Locations()->CheckedFolders().isEmpty()) << remember;
    }
}

// Removing the last place, by key or menu, leaves nothing to search: the
// button goes off, the description names no place, and the record holds none.
TEST_F(DriveForm, RemovingTheLastPlaceTurnsSearchOffAndDescribesNoPlace) {
    const struct {
        const char* Name;
        std::function<void(TfrmDrive&)> Remove;
    } cases[] = {
        {"Del key",
         [](TfrmDrive& aForm) {
             // Del only acts while the list has the focus, hence setFocus first.
             auto* paths = Control<QListWidget>(aForm.Locations(), "lbPaths");
             paths->setFocus();
             QTest::keyClick(paths, Qt::Key_Delete);
         }},
        {"Remove selected", [](TfrmDrive& aForm) { aForm.Locations()->bDelPathClick(); }},
        {"Remove all", [](TfrmDrive& aForm) { aForm.Locations()->Removeall1Click(); }},
        {"Uncheck all", [](TfrmDrive& aForm) { aForm.Locations()->bDeselectAllClick(); }},
    };
    // One form serves all four ways of removing, each starting from the same single folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(Form.EasyMode());
        // A single folder, so removing it leaves no place at all.
        Owner.Record.SearchPath = QStringList{QStringLiteral("/srv/data/")};
        Form.InitDisplay();
        // Shown and exposed, so keys and focus reach the list as they would for a user.
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        auto* paths = Control<QListWidget>(Form.Locations(), "lbPaths");
        ASSERT_EQ(paths->count(), 1);
        // Made both current and selected, because the remove actions work on the list's selection.
        paths->setCurrentRow(0);
        paths->item(0)->setSelected(true);
        ASSERT_TRUE(Form.bOK->isEnabled());
        // The tip carries the full sentence, so before the removal it names the folder.
        ASSERT_TRUE(Form.lDescribe->toolTip().contains(QStringLiteral("/srv/data/")));

        c.Remove(Form);

        EXPECT_FALSE(Form.bOK->isEnabled());
        EXPECT_FALSE(Form.lDescribe->toolTip().contains(QStringLiteral("/srv/data/")));
        // There is no fallback to the root either: the tip must not name "/" as a place.
        EXPECT_FALSE(Form.lDescribe->toolTip().contains(QStringLiteral("in /,")));
        EXPECT_TRUE(Owner.Record.SearchPath.isEmpty());
        // Enter searches nothing either.
        QTest::keyClick(Form.eFilenameContain, Qt::Key_Return);
        EXPECT_TRUE(Form.isVisible());
        Form.hide();
        // The next opening ticks no drive in its place.
        Form.InitDisplay();
        // The record now holds no place, so a fresh display must tick nothing.
        EXPECT_TRUE(Form.Locations()->CheckedDriveRoots().isEmpty());
    }
}

TEST_F(DriveForm, PathsThatAreNoDriveRootGoToTheFolderList) {
    // Only /home/ is a drive root here; each of the other three, even the relative one, becomes a
    // folder row.
    Owner.Record.SearchPath = QStringList{QStringLiteral("/home/"), QStringLiteral("/srv"),
                                          QStringLiteral("/media/gone/"), QStringLiteral("relative")};
    Form.InitDisplay();
    EXPECT_EQ(Form.Locations()->CheckedDriveRoots(), QStringList{QStringLiteral("/home/")});
    EXPECT_EQ(Control<QListWidget>(Form.Locations(), "lbPaths")->count(), 3);
}

TEST_F(DriveForm, TheEasyLayoutKeepsFiveValuesAndResetsTheRest) {
    Owner.Record = ExpertRecord();
    Form.InitDisplay();
    // Switched after the display, so the easy layout's reset of the fields it does not show is
    // what the grab below reads.
    Form.SetEasyMode(true);
    EXPECT_TRUE(Form.EasyMode());
    Form.GrabSettings();
    const TSearchSettings& s = Owner.Record;
    EXPECT_EQ(s.FilenameFilter, QStringLiteral("*.txt report"));
    EXPECT_EQ(s.SearchString, QStringLiteral("alpha"));
    // /srv/data/ is a folder, and the easy layout keeps only drive rows.
    EXPECT_EQ(s.SearchPath, (QStringList{QStringLiteral("/home/"), QStringLiteral("/media/stick/")}));
    EXPECT_EQ(s.HashType, EHT_MD5); // the reset display cleared the SHA-2 tag
    // Duplicates-only stays because the hash stays on.
    EXPECT_TRUE(s.OnlyDupes);
    EXPECT_FALSE(s.HaveMinSize);
    EXPECT_FALSE(s.HaveMaxMDate);
    EXPECT_TRUE(s.ExtInc.IsEmpty());
    // The search text "alpha" ticks the documents kind.
    EXPECT_EQ(s.ShowFileKinds, QStringList{DocumentsKindName()});
    EXPECT_FALSE(s.IsRegEx || s.CaseSensitive || s.IsDeepSearch || s.GetMp3 || s.SlowSearch);
    EXPECT_EQ(s.AttribsChoice, EAttrsDoNotCare);

    // Only Main and the mode tab are left.
    int visible = 0;
    // Hidden tabs still count in count(), so visibility is summed tab by tab.
    for (int i = 0; i < Form.pcMain->count(); ++i)
        visible += Form.pcMain->isTabVisible(i) ? 1 : 0;
    EXPECT_EQ(visible, 2);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath);
    // The group that holds the folder list is hidden in the easy layout.
    EXPECT_TRUE(Form.gbPaths->isHidden());
    // Equal minimum and maximum heights: the easy window cannot be resized vertically.
    EXPECT_EQ(Form.minimumHeight(), Form.maximumHeight());

    // Back to expert: the folder list is empty, the record is kept.
    Form.SetEasyMode(false);
    EXPECT_FALSE(Form.EasyMode());
    // The folder list does not come back with the layout; the earlier folder is gone.
    EXPECT_EQ(Control<QListWidget>(Form.Locations(), "lbPaths")->count(), 0);
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record.FilenameFilter, QStringLiteral("*.txt report"));
    EXPECT_FALSE(Form.gbPaths->isHidden());
}

TEST_F(DriveForm, TheEasyLayoutReadsOnlyItsOwnControls) {
    // Hidden boxes count for nothing; a search for text looks into documents.
    Form.SetIsAdmin(false);
    // As a non-administrator, the form locks slow search on in the expert layout.
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    // For a non-administrator, the slow-search box is ticked and locked.
    EXPECT_TRUE(Control<QCheckBox>(Form.ResultOptions(), "cbSlowSearch")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(Form.ResultOptions(), "cbSlowSearch")->isEnabled());
    Form.GrabSettings();
    EXPECT_TRUE(Owner.Record.SlowSearch); // a non-administrator in the expert layout

    Form.SetEasyMode(true);
    // Text options are set in controls the easy layout hides, so none of them should be read.
    Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->setEditText(QStringLiteral("needle"));
    Control<QCheckBox>(Form.ContentsGroup(), "cbRegExp")->setChecked(true);
    Control<QCheckBox>(Form.ContentsGroup(), "cbCaseSensitive")->setChecked(true);
    Form.GrabSettings();
    const TSearchSettings& s = Owner.Record;
    // No hidden expert option is read, not even slow search for a non-administrator.
    EXPECT_FALSE(s.IsRegEx || s.CaseSensitive || s.IsDeepSearch || s.SlowSearch);
    EXPECT_EQ(s.ShowFileKinds, QStringList{DocumentsKindName()});
    // Expected totals: the documents kind's extensions in a sorted list that drops duplicates,
    // compared by comma text.
    TStringList documents = TStringList::SortedList();
    documents.SetDuplicates(TDuplicates::dupIgnore);
    documents.SetCommaText(Owner.Kinds.GetExtByName(DocumentsKindName()));
    EXPECT_EQ(s.TotalExtInc.CommaText(), documents.CommaText());
    // The easy layout excludes no extension.
    EXPECT_TRUE(s.TotalExtExc.IsEmpty());
}

TEST_F(DriveForm, AWindowPlacedLowMovesUpWhenItGrows) {
    Form.SetEasyMode(true);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    const QRect area = Form.screen()->availableGeometry();
    // Placed so that its frame ends at the bottom of the work area before it grows.
    Form.move(Form.x(), area.bottom() - Form.frameGeometry().height());
    Form.SetEasyMode(false);
    // Its bottom on the work area's, or its top on the work area's top when
    // it is taller than that.
    const QRect frame = Form.frameGeometry();
    // QRect::bottom is the last row inside, hence the +1. With a work area from 0 to 1039 and a
    // 900-pixel frame, the expected top is 140; a frame taller than the area pins its top to the
    // area's top.
    EXPECT_EQ(frame.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
}

TEST_F(DriveForm, BothLayoutsFitTheirScreen) {
    // The screen's work area less a title bar (the program's tests check a
    // laptop's screen size).
    const QRect area = Form.screen()->availableGeometry();
    // The width is capped at 1280, and 40 pixels of height are kept for a title bar.
    const QSize room(std::min(1280, area.width()), area.height() - 40);
    // Expert, easy, then expert again, so a return from easy must fit just as the first layout
    // does.
    for (const bool easy : {false, true, false}) {
        Form.SetEasyMode(easy);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        // The least size honours both the set minimum and the layout's hint.
        const QSize least = Form.minimumSize().expandedTo(Form.minimumSizeHint());
        EXPECT_LE(least.width(), room.width()) << easy;
        EXPECT_LE(least.height(), room.height()) << easy;
        // At its least size every button is inside the window.
        Form.resize(least);
        // Lets the resize lay out the children before their positions are read.
        QApplication::processEvents();
        // Each button's own rectangle, mapped into window coordinates, must lie inside the window.
        for (QWidget* button : {static_cast<QWidget*>(Form.bOK), static_cast<QWidget*>(Form.bCancel),
                                static_cast<QWidget*>(Form.bHelp), static_cast<QWidget*>(Form.bReset)})
            EXPECT_TRUE(Form.rect().contains(QRect(button->mapTo(&Form, QPoint(0, 0)), button->size())))
                << easy;
        Form.hide();
    }
    // The kind lists keep six rows, the page scrolls instead.
    const int rows =
        Control<QListWidget>(Form.FileKindPanel(), "lbShowFileKinds")->fontMetrics().lineSpacing() *
        KindListRows;
    // Each kind list must be at least KindListRows line heights tall in its own font.
    EXPECT_GE(Control<QListWidget>(Form.FileKindPanel(), "lbShowFileKinds")->minimumHeight(), rows);
    EXPECT_GE(Control<QListWidget>(Form.FileKindPanel(), "lbDontShowFileKinds")->minimumHeight(), rows);
}

TEST_F(DriveForm, TheMainPageIsNotCutAtItsRightEdge) {
    // Even at the window's least size, with the vertical scroll bar of a low
    // screen, the page's controls fit across.
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // Checked at the shown size and again at the least size.
    for (const QSize size : {Form.size(), Form.minimumSize().expandedTo(Form.minimumSizeHint())}) {
        Form.resize(size);
        QApplication::processEvents();
        // The scroll area's inner width: its width minus both frame sides and the width a vertical
        // scroll bar asks for, whether or not one is shown.
        const int room = Form.FMainScroll->width() - 2 * Form.FMainScroll->frameWidth() -
                         Form.FMainScroll->verticalScrollBar()->sizeHint().width();
        // The splitter's least width must fit into that room, so no horizontal scroll bar appears.
        EXPECT_GE(room, Form.FSplitter->minimumSizeHint().width());
        EXPECT_FALSE(Form.FMainScroll->horizontalScrollBar()->isVisible());
    }
}

TEST_F(DriveForm, TheExpertHeightComesBack) {
    Form.show();
    // Grown beyond the layout's own height, so the height compared later is one the window had to
    // remember.
    Form.resize(Form.width(), Form.height() + 97);
    const int expertHeight = Form.height();
    const QList<int> sizes = Form.FSplitter->sizes();
    Form.SetEasyMode(true);
    EXPECT_LT(Form.height(), expertHeight);
    Form.SetEasyMode(false);
    EXPECT_EQ(Form.height(), expertHeight);
    // The splitter's division comes back as it was.
    EXPECT_EQ(Form.FSplitter->sizes(), sizes);
    // The easy layout's fixed height is lifted again.
    EXPECT_EQ(Form.maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(DriveForm, EasyModeWrittenTwiceChangesOnlyThePage) {
    Form.SetEasyMode(true);
    Form.eFilenameContain->setEditText(QStringLiteral("kept"));
    const int height = Form.height();
    // Selecting the mode tab while easy turns the layout back to expert through the tab change
    // handler.
    Form.pcMain->setCurrentWidget(Form.tsInterfaceSwitch);
    ASSERT_FALSE(Form.EasyMode()); // the user's selection switched it back
    Form.SetEasyMode(true);
    // With signals blocked, the handler does not run, so the mode tab is current while the layout
    // stays easy.
    Form.pcMain->blockSignals(true);
    Form.pcMain->setCurrentWidget(Form.tsInterfaceSwitch);
    Form.pcMain->blockSignals(false);
    // A second SetEasyMode(true) while already easy only moves back to Main: the typed name and
    // the height stay.
    Form.SetEasyMode(true);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath);
    EXPECT_EQ(Form.eFilenameContain->currentText(), QStringLiteral("kept"));
    EXPECT_EQ(Form.height(), height);
}

TEST_F(DriveForm, SelectingTheModeTabSwitchesTheLayoutAndSetsTheHelpContext) {
    // Each context below is the value the test expects for that page and layout.
    EXPECT_EQ(Form.HelpContext(), 260);
    Form.pcMain->setCurrentWidget(Form.tsSize);
    EXPECT_EQ(Form.HelpContext(), 290);
    // In expert, selecting the mode tab switches to easy and lands on Main; the tab's caption then
    // names the other layout.
    Form.pcMain->setCurrentWidget(Form.tsInterfaceSwitch);
    EXPECT_TRUE(Form.EasyMode());
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath);
    EXPECT_EQ(Form.HelpContext(), 260);
    EXPECT_EQ(Form.pcMain->tabText(Form.pcMain->indexOf(Form.tsInterfaceSwitch)), SExpertSearchTab);
    // Selecting it again switches back to expert, still on Main, now with the expert Main context.
    Form.pcMain->setCurrentWidget(Form.tsInterfaceSwitch);
    EXPECT_FALSE(Form.EasyMode());
    EXPECT_EQ(Form.HelpContext(), 270);
    EXPECT_EQ(Form.pcMain->tabText(Form.pcMain->indexOf(Form.tsInterfaceSwitch)), SEasySearchTab);
}

TEST_F(DriveForm, SettingTheLayoutSetsTheHelpContext) {
    Form.pcMain->setCurrentWidget(Form.tsSize);
    ASSERT_EQ(Form.HelpContext(), 290);
    Form.SetEasyMode(true);
    EXPECT_EQ(Form.HelpContext(), 260);
    Form.SetEasyMode(false);
    // Back in expert, the window lands on Main, whose context there (270) differs from the easy
    // one (260).
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath);
    EXPECT_EQ(Form.HelpContext(), 270);
}

TEST_F(DriveForm, EachExpertPageHasItsHelpContext) {
    const struct {
        QWidget* Page;
        int Context;
    } pages[] = {
        {Form.tsSize, 290},    {Form.tsDateTime, 300},  {Form.tsAttributes, 310}, {Form.tsMisc, 320},
        {Form.tsColumns, 330}, {Form.tsScript, 211320}, {Form.tsPath, 270},
    };
    // Each page is made current and its context checked, both as read and as handed on by Help.
    for (const auto& page : pages) {
        Form.pcMain->setCurrentWidget(page.Page);
        EXPECT_EQ(Form.HelpContext(), page.Context) << page.Page->objectName().toStdString();
        // The Help button passes the current context to the owner, which logs it.
        Form.bHelp->click();
        EXPECT_EQ(Owner.HelpContexts.last(), page.Context);
    }
}

TEST_F(DriveForm, TheTabControlsOwnKeysNeverShowAnExpertPageInTheEasyLayout) {
    // The next tab the keys reach from Main in the easy layout is the mode
    // tab: the window turns expert on its Main page.
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    const struct {
        const char* Name;
        bool OnTabBar;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {
        {"Ctrl+Tab", false, Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {"Right on the tab bar", true, Qt::Key_Right, Qt::NoModifier},
    };
    for (const auto& key : keys) {
        // Each key starts again from the easy layout, because the previous key left the window
        // expert.
        Form.SetEasyMode(true);
        ASSERT_TRUE(Form.EasyMode());
        // Ctrl+Tab goes to the tab widget, while Right goes to its tab bar.
        QWidget* target = key.OnTabBar ? static_cast<QWidget*>(Form.pcMain->tabBar()) : Form.pcMain;
        QTest::keyClick(target, key.Key, key.Modifiers);
        // The key reaches the mode tab, which turns the layout expert.
        EXPECT_FALSE(Form.EasyMode()) << key.Name;
        EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath) << key.Name;
        EXPECT_EQ(Form.HelpContext(), 270) << key.Name;
    }
}

TEST_F(DriveForm, PageKeysMoveOverTheVisibleTabsWithoutTheChangeHandler) {
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // Activated so that key events reach the focused box.
    Form.activateWindow();
    QWidget* name = Form.eFilenameContain;
    name->setFocus();
    // The window acts on key releases; PageUp on the first tab stays there.
    QTest::keyRelease(name, Qt::Key_PageUp);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath);
    QTest::keyRelease(name, Qt::Key_PageDown);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsSize);
    // Page keys change the page without the tab change handler, so the context is still Main's.
    EXPECT_EQ(Form.HelpContext(), 260); // no change handler ran
    // Six more steps from Size reach the mode tab, the last one: a further PageDown stays there,
    // and PageUp goes back to the script page.
    for (int i = 0; i < 6; ++i)
        QTest::keyRelease(Form.pcMain, Qt::Key_PageDown);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsInterfaceSwitch);
    EXPECT_FALSE(Form.EasyMode()); // the mode page is shown, the layout stays
    QTest::keyRelease(Form.pcMain, Qt::Key_PageDown);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsInterfaceSwitch);
    QTest::keyRelease(Form.pcMain, Qt::Key_PageUp);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsScript);
    // The script editor keeps the keys.
    Control<QCheckBox>(Form.ScriptPage(), "cbScript")->click();
    // The script is switched on and its editor focused; PageUp there must not leave the page.
    QWidget* editor = Control<QWidget>(Form.ScriptPage(), "sMemo");
    editor->setFocus();
    QTest::keyRelease(editor, Qt::Key_PageUp);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsScript);

    // The modified-date pickers keep the keys; the created-date ones do not.
    Form.pcMain->setCurrentWidget(Form.tsDateTime);
    QDateEdit* modified = Control<QDateEdit>(Form.DatePage(), "dtMinMDate");
    // Enabled by hand, because the date boxes stay unticked.
    modified->setEnabled(true);
    modified->setFocus();
    QTest::keyRelease(modified, Qt::Key_PageDown);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsDateTime);
    QDateEdit* created = Control<QDateEdit>(Form.DatePage(), "dtMinCDate");
    created->setEnabled(true);
    created->setFocus();
    // The created-date picker passes PageDown on, so the page moves on to attributes.
    QTest::keyRelease(created, Qt::Key_PageDown);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsAttributes);

    // In the easy layout only Main and the mode tab are reached.
    Form.SetEasyMode(true);
    // In the easy layout, PageDown from Main reaches the mode tab without switching the layout.
    QTest::keyRelease(Form.pcMain, Qt::Key_PageDown);
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsInterfaceSwitch);
    EXPECT_TRUE(Form.EasyMode());
}

TEST_F(DriveForm, F1ShowsTheHelpOfTheCurrentContext) {
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.pcMain->setCurrentWidget(Form.tsAttributes);
    // F1, released in the name box, shows help for the current page rather than for the box.
    QTest::keyRelease(Form.eFilenameContain, Qt::Key_F1);
    EXPECT_EQ(Owner.HelpContexts, QList<int>{310});
}

TEST_F(DriveForm, EnterAndTheSearchButtonAcceptAndRecordTheHistories) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    ASSERT_TRUE(Form.bOK->isEnabled());
    Form.eFilenameContain->setFocus();
    // A path and blanks around a mask: the name box keeps only the trimmed name part.
    Form.eFilenameContain->setEditText(QStringLiteral(" /home/me/*.log "));
    QTest::keyClick(Form.eFilenameContain, Qt::Key_Return);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    // The history holds the cleaned name, not the typed text.
    EXPECT_EQ(Form.eFilenameContain->History(), QStringList{QStringLiteral("*.log")});
    EXPECT_EQ(Owner.Record.FilenameFilter, QStringLiteral("*.log"));

    // The button does the same.
    Form.setResult(QDialog::Rejected);
    // Set back to Rejected and shown again, so the button's accept can be seen.
    Form.show();
    Form.eFilenameContain->setEditText(QStringLiteral("b"));
    Form.bOK->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    // The newest entry comes first in the history.
    EXPECT_EQ(Form.eFilenameContain->History(), (QStringList{QStringLiteral("b"), QStringLiteral("*.log")}));
    // Every box records its text, also an empty one.
    EXPECT_EQ(Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->History(), QStringList{QString()});
}

// A ticked script must compile before the window closes for a search; the
// description and the slowdown warning say that the script filters.
TEST_F(DriveForm, SearchWithAnInvalidScriptStaysOnTheScriptPage) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    TScriptPage& page = *Form.ScriptPage();
    // Before the script is ticked, the sentence says nothing about a script.
    EXPECT_FALSE(Form.DescribeSearch(nullptr).contains(QStringLiteral("that satisfy the script")));
    Control<QCheckBox>(&page, "cbScript")->click();
    EXPECT_TRUE(Form.ScriptFiltering());
    EXPECT_TRUE(Form.DescribeSearch(nullptr).contains(QStringLiteral("that satisfy the script")));
    TScrMemoEditor* editor = Control<TScrMemoEditor>(&page, "sMemo");
    // Include with ten parameters and an assignment with nothing on its right: the third line
    // cannot compile.
    editor->setText(
        QStringLiteral("function Include(a, b, c, d, e, f, g, h, i, j);\nbegin\n  Result := ;\nend;"));
    // Started from Main, so moving to the script page shows that the error changes the page.
    Form.pcMain->setCurrentWidget(Form.tsPath);
    Form.bOK->click();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsScript);
    // The compile error arrives as a question box, so it is logged under Questions, not Errors.
    ASSERT_EQ(Owner.Boxes.Questions.size(), 1);
    EXPECT_TRUE(
        Owner.Boxes.Questions[0].startsWith(QStringLiteral("Script Compile Error\r\n\r\nRow 3, Column")));
    // The faulty row is selected in the editor.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("  Result := ;"));
    // Mended, it compiles and the window closes for the search.
    editor->setText(
        QStringLiteral("function Include(a, b, c, d, e, f, g, h, i, j);\nbegin\n  Result := True;\nend;"));
    Form.bOK->click();
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    // After the mended search, the script's details report an Include function.
    EXPECT_TRUE(page.ScriptDetails().HasInclude());
}

// A ticked size that is no size stops Search (Enter too, while its box has
// the focus and its exit has not run) and the shortcut link, on the Size page.
TEST_F(DriveForm, ASizeThatIsNoSizeStopsSearchAndShortcut) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    TSizePage* page = Form.SizePage();
    Control<QCheckBox>(page, "cbMinSize")->setChecked(true);
    // 12abc is no integer, so the ticked minimum cannot be read.
    Control<QLineEdit>(page, "eMinSize")->setText(QStringLiteral("12abc"));
    Form.pcMain->setCurrentWidget(Form.tsPath);
    Form.bOK->click();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsSize);
    EXPECT_EQ(Form.HelpContext(), 290);
    EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(page, "eMinSize"));
    // The error names the bound and repeats the text as typed.
    EXPECT_EQ(Owner.Boxes.Errors, QStringList{SSizeBoxNotANumber.arg(QStringLiteral("minimum"), "12abc")});

    // The shortcut link, emitted directly, runs the same check: the owner is not called, and a
    // second error box shows.
    Q_EMIT Control<TLinkLabel>(Form.ResultOptions(), "hlCreateShortcut")->clicked();
    EXPECT_EQ(Owner.ShortcutCalls, 0);
    EXPECT_EQ(Owner.Boxes.Errors.size(), 2);

    // A negative number with Enter pressed in the box itself, before its exit runs, is refused as
    // well, with a third box.
    Control<QLineEdit>(page, "eMinSize")->setText(QStringLiteral("-3"));
    Control<QLineEdit>(page, "eMinSize")->setFocus();
    QTest::keyClick(Control<QLineEdit>(page, "eMinSize"), Qt::Key_Return);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Owner.Boxes.Errors.size(), 3);

    // The easy layout searches without sizes.
    Form.SetEasyMode(true);
    // The easy layout does not read the size page, so the bad minimum no longer blocks the
    // shortcut.
    Q_EMIT Control<TLinkLabel>(Form.ResultOptions(), "hlCreateShortcut")->clicked();
    EXPECT_EQ(Owner.ShortcutCalls, 1);
    Form.SetEasyMode(false);

    // 12 in the reset unit KB gives 12 × 1024 = 12288 bytes once grabbed.
    Control<QLineEdit>(page, "eMinSize")->setText(QStringLiteral("12"));
    Q_EMIT Control<TLinkLabel>(Form.ResultOptions(), "hlCreateShortcut")->clicked();
    EXPECT_EQ(Owner.ShortcutCalls, 2);
    Form.bOK->click();
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    Form.GrabSettings();
    EXPECT_EQ(Owner.Record.MinSizeBytes, 12 * 1024);
    // The valid size added no box; the count stays at three.
    EXPECT_EQ(Owner.Boxes.Errors.size(), 3);
}

// A date typed in the box: the short date form or an ISO date reads; any
// other text stays, marked, and Search refuses it with a box on the Date page.
TEST_F(DriveForm, ATypedDateReadsInTheShortOrTheIsoFormAndAnythingElseIsRefused) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.pcMain->setCurrentWidget(Form.tsDateTime);
    auto* box = Control<QCheckBox>(Form.DatePage(), "cbMinMDate");
    auto* picker = Control<QDateEdit>(Form.DatePage(), "dtMinMDate");
    // The date box's inner line edit, the one the keys go to.
    QLineEdit* edit = picker->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    box->setChecked(true);
    // Empties the text with select-all and Delete, types it character by character, then moves the
    // focus on so the picker's exit runs.
    const auto type = [&](const QString& aText) {
        picker->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, aText);
        Control<QCheckBox>(Form.DatePage(), "cbMaxMDate")->setFocus(); // the exit
    };
    const struct {
        const char* Typed;
        QDate Date; // invalid: refused
    } cases[] = {
        {"2025-06-01", {2025, 6, 1}},
        {"3 Feb 2024", {2024, 2, 3}}, // the C locale's short form
        {"2025-13-45", {}},
        {"yesterday", {}},
    };
    // Each typed text starts from the same date and an empty error log.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Owner.Boxes.Errors.clear();
        // A known starting date, so a date read from the text is never mistaken for one left over.
        picker->setDate(QDate(1980, 1, 1));
        type(QString::fromLatin1(c.Typed));
        if (c.Date.isValid()) {
            // A readable text becomes the picker's date with no error tip, and the grab stores it
            // with its flag.
            EXPECT_EQ(picker->date(), c.Date);
            EXPECT_TRUE(picker->toolTip().isEmpty());
            Form.GrabSettings();
            EXPECT_EQ(Owner.Record.MinMDate, EncodeTDate(c.Date));
            EXPECT_TRUE(Owner.Record.HaveMinMDate);
            continue;
        }
        // The text stays, red, with the reason as its tip.
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.Typed));
        // The reason names the bound, the short date form and the typed text.
        const QString error = SDateBoxNotADate.arg(QStringLiteral("minimum file modification"),
                                                   ShortDateFormat(), QString::fromLatin1(c.Typed));
        EXPECT_EQ(picker->toolTip(), error);
        // The refused text is painted red.
        EXPECT_EQ(picker->palette().color(QPalette::Text), QColor(Qt::red));
        Form.pcMain->setCurrentWidget(Form.tsPath);
        Form.bOK->click();
        EXPECT_TRUE(Form.isVisible());
        // Search moves back to the date page instead of closing.
        EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsDateTime);
        EXPECT_EQ(Owner.Boxes.Errors, QStringList{error});
        // Unticked, the bound is not searched and its mark goes.
        box->setChecked(false);
        // Unticking clears both the tip and the red.
        EXPECT_TRUE(picker->toolTip().isEmpty());
        EXPECT_NE(picker->palette().color(QPalette::Text), QColor(Qt::red));
        // Ticked again for the next case.
        box->setChecked(true);
    }
}

// Typing a search text ticks the documents kind; clearing it unticks the
// kind again, unless the user had ticked it.
TEST_F(DriveForm, TheDocumentsKindTickedByTheSearchTextGoesWithIt) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Owner.Record.ShowFileKinds.clear();
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    ASSERT_FALSE(Form.EasyMode());
    // The search text box's line edit, which receives the typed keys.
    QLineEdit* text = Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->lineEdit();
    const auto typeAndClear = [&] {
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("needle"));
        // Typing alone ticks the documents kind.
        EXPECT_TRUE(Form.FileKindPanel()->DocumentsKindTicked());
        text->selectAll();
        // Backspace over the selection empties the box.
        QTest::keyClick(text, Qt::Key_Backspace);
    };
    ASSERT_FALSE(Form.FileKindPanel()->DocumentsKindTicked());
    typeAndClear();
    // The tick that the text made is withdrawn with the text.
    EXPECT_FALSE(Form.FileKindPanel()->DocumentsKindTicked());
    // Ticked by the user first, so clearing the text must leave it ticked.
    Form.FileKindPanel()->SelectDocumentsKind();
    typeAndClear();
    EXPECT_TRUE(Form.FileKindPanel()->DocumentsKindTicked());
}

// Search refuses a search text that does not compile in the words of the
// text box's own check, so the search run never shows a second wording.
TEST_F(DriveForm, AnInvalidSearchTextIsRefusedInTheWordsOfItsBox) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // An unbalanced bracket does not compile as a regular expression.
    Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->setEditText(QStringLiteral("ab("));
    Control<QCheckBox>(Form.ContentsGroup(), "cbRegExp")->setChecked(true);
    // Started from Size, so the move to the text's page is visible.
    Form.pcMain->setCurrentWidget(Form.tsSize);
    Form.bOK->click();
    EXPECT_TRUE(Form.isVisible());
    // The window moves to Main, where the search text box is.
    EXPECT_EQ(Form.pcMain->currentWidget(), Form.tsPath);
    ASSERT_EQ(Owner.Boxes.Errors.size(), 1);
    // Checked by its opening words only, because the rest of the reason depends on the expression
    // engine.
    EXPECT_TRUE(Owner.Boxes.Errors[0].startsWith(QStringLiteral("The search string is not valid: ")))
        << Owner.Boxes.Errors[0].toStdString();
}

// The description follows typing in the text boxes, before the box is left.
TEST_F(DriveForm, TheDescriptionFollowsTyping) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    const struct {
        const char* Name;
        THistoryComboBox* Box;
        const char* Typed;
    } boxes[] = {
        {"name", Form.eFilenameContain, "zzname*"},
        {"search text", Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx"), "zztext"},
        {"path", Form.ePathContain, "zzpath"},
    };
    // Each box is focused and typed into key by key, without being left.
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.Name);
        b.Box->setFocus();
        QTest::keyClicks(b.Box->lineEdit(), QString::fromLatin1(b.Typed));
        // The focus is still in the box, so no exit handler has run.
        EXPECT_EQ(QApplication::focusWidget(), b.Box); // not left yet
        EXPECT_TRUE(Form.lDescribe->toolTip().contains(QString::fromLatin1(b.Typed)))
            << Form.lDescribe->toolTip().toStdString();
    }
}

TEST_F(DriveForm, WithoutAPlaceTheSearchButtonIsOff) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/home/")};
    Form.InitDisplay();
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // Unticking every drive leaves no place, since the record held no folder.
    UncheckAllDrives(Control<QTreeWidget>(Form.Locations(), "lvDrives"));
    EXPECT_FALSE(Form.bOK->isEnabled());
    Form.eFilenameContain->setFocus();
    QTest::keyClick(Form.eFilenameContain, Qt::Key_Return);
    EXPECT_TRUE(Form.isVisible());
}

TEST_F(DriveForm, CancelRecordsNoHistoryAndColumnsStay) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    // Escape anywhere, or Enter while the focus is on the Cancel button.
    for (const bool enterOnCancel : {false, true}) {
        // Each round shows the record anew, so both rounds start from the same controls.
        Form.InitDisplay();
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        ASSERT_TRUE(Form.bOK->isEnabled());
        // A column tick changed before cancelling must not reach the owner.
        Control<QListWidget>(Form.ResultOptions(), "lbCols")->item(RC_Hash)->setCheckState(Qt::Checked);
        Form.eFilenameContain->setEditText(QStringLiteral("x"));
        if (enterOnCancel) {
            Form.bCancel->setFocus();
            QTest::keyClick(Form.bCancel, Qt::Key_Return);
        } else {
            QTest::keyClick(&Form, Qt::Key_Escape);
        }
        EXPECT_FALSE(Form.isVisible()) << enterOnCancel;
        EXPECT_EQ(Form.result(), QDialog::Rejected) << enterOnCancel;
        EXPECT_TRUE(Form.eFilenameContain->History().isEmpty()) << enterOnCancel;
        // The hash column is not visible at first start, and cancel leaves it that way.
        EXPECT_FALSE(Owner.Visible[RC_Hash]) << enterOnCancel;
    }
}

TEST_F(DriveForm, TheSearchButtonAppliesTheColumnTicks) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    Form.show();
    QListWidget* columns = Control<QListWidget>(Form.ResultOptions(), "lbCols");
    ASSERT_EQ(columns->count(), ResultColumnCount);
    // One column is ticked and one unticked; only these two may change.
    columns->item(RC_Hash)->setCheckState(Qt::Checked);
    columns->item(RC_Size)->setCheckState(Qt::Unchecked);
    Form.bOK->click();
    EXPECT_TRUE(Owner.Visible[RC_Hash]);
    EXPECT_FALSE(Owner.Visible[RC_Size]);
    // An untouched column keeps its first-start visibility.
    EXPECT_TRUE(Owner.Visible[RC_FullFilename]);
}

TEST_F(DriveForm, ResetAsksAndClearsEverythingOnlyOnYes) {
    Owner.Record = ExpertRecord();
    Form.InitDisplay();
    // Each box stores its current text, so every history holds one entry.
    for (THistoryComboBox* box : Form.HistoryBoxes())
        box->AddToHistory();
    const TSearchSettings before = Owner.Record;
    // A size the user chose, to check that Reset keeps it.
    Form.resize(Form.width() + 40, Form.height() + 30);
    const QSize size = Form.size();
    // A marker text, to see whether Reset describes the search again.
    Form.lDescribe->setText(QStringLiteral("before"));

    // A No answer must leave record, histories and sentence as they were.
    Owner.Boxes.Answer = mrNo;
    Form.bReset->click();
    EXPECT_EQ(Owner.Boxes.Questions, QStringList{SResetQuestion});
    EXPECT_EQ(Owner.Record, before);
    EXPECT_EQ(Form.eFilenameContain->History().size(), 1);
    EXPECT_EQ(Form.lDescribe->text(), QStringLiteral("before"));

    Owner.Boxes.Answer = mrYes;
    Form.bReset->click();
    // Yes clears the histories too, without a second question.
    EXPECT_EQ(Owner.Boxes.Questions.size(), 2); // no second question for the histories
    EXPECT_TRUE(Form.lDescribe->text().startsWith(QStringLiteral("Searching "))); // described anew
    // The window keeps the size the user gave it.
    EXPECT_EQ(Form.size(), size);
    for (THistoryComboBox* box : Form.HistoryBoxes()) {
        EXPECT_EQ(box->count(), 0);
        EXPECT_TRUE(box->currentText().isEmpty());
    }
    EXPECT_FALSE(Owner.Record.HaveMinSize);
    EXPECT_EQ(Owner.Record.HashType, EHT_None);
    EXPECT_TRUE(Owner.Record.FilenameFilter.isEmpty());
    // The folder list is emptied along with the record.
    EXPECT_EQ(Control<QListWidget>(Form.Locations(), "lbPaths")->count(), 0);
    EXPECT_FALSE(Form.EasyMode()); // the layout is not reset
}

TEST_F(DriveForm, ClearingTheHistoriesAsksOnlyWithASender) {
    for (THistoryComboBox* box : Form.HistoryBoxes()) {
        box->setEditText(QStringLiteral("t"));
        box->AddToHistory();
    }
    Owner.Boxes.Answer = mrNo;
    // With a sender, the window asks first, and a No keeps the histories.
    Form.ClearSearchHistory(&Form);
    EXPECT_EQ(Owner.Boxes.Questions, QStringList{SClearHistoryQuestion});
    EXPECT_EQ(Form.eFilenameContain->count(), 1);
    Owner.Boxes.Answer = mrYes;
    Form.ClearSearchHistory(&Form);
    EXPECT_EQ(Form.eFilenameContain->count(), 0);
    for (THistoryComboBox* box : Form.HistoryBoxes()) {
        box->setEditText(QStringLiteral("u"));
        box->AddToHistory();
    }
    // Without a sender, no question is asked and every history and edit text is emptied.
    Form.ClearSearchHistory(nullptr);
    EXPECT_EQ(Owner.Boxes.Questions.size(), 2);
    for (THistoryComboBox* box : Form.HistoryBoxes()) {
        EXPECT_EQ(box->count(), 0);
        EXPECT_TRUE(box->currentText().isEmpty());
    }
}

TEST_F(DriveForm, TheFirstDisplayPutsTheLastValuesBackWhenRemembered) {
    // Histories with their newest entry first, which the first display is expected to put back.
    Form.eFilenameContain->SetHistory({QStringLiteral("last"), QStringLiteral("older")});
    Control<THistoryComboBox>(Form.FileKindPanel(), "eExtInc")
        ->SetHistory({QStringLiteral(".b"), QStringLiteral(".a")});
    Owner.Remember = true;
    // This display only learns the remember flag from the owner.
    Form.InitDisplay(); // the first display learns the flag
    // Marked as the first run again, so the next display puts the last values back.
    Form.SetFirstRun(true);
    Form.InitDisplay();
    EXPECT_EQ(Form.eFilenameContain->currentText(), QStringLiteral("last"));
    // This box sorts its entries, so its first entry is ".a", not the newest ".b".
    EXPECT_EQ(Control<THistoryComboBox>(Form.FileKindPanel(), "eExtInc")->currentText(),
              QStringLiteral(".a")); // a sorted box
    // The path box was given no history, so it stays empty.
    EXPECT_TRUE(Form.ePathContain->currentText().isEmpty());

    // Once the window was shown, a display shows the record only.
    Form.show();
    // Showing the window ends the first run.
    EXPECT_FALSE(Form.FirstRun());
    Form.hide();
    Owner.Record.FilenameFilter = QStringLiteral("recorded");
    Form.InitDisplay();
    EXPECT_EQ(Form.eFilenameContain->currentText(), QStringLiteral("recorded"));
}

TEST_F(DriveForm, TheFirstDisplayChecksTheRememberedSearchTextInTheExpertLayoutOnly) {
    // An unbalanced bracket as the remembered text, which fails as a regular expression.
    Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->SetHistory({QStringLiteral("(")});
    Owner.Remember = true;
    Form.InitDisplay(); // learns the flag
    ASSERT_TRUE(Owner.Boxes.Errors.isEmpty());

    Form.SetFirstRun(true);
    Owner.Record.IsRegEx = true;
    // The record asks for a regular expression, so the expert first display checks the text.
    Form.InitDisplay();
    EXPECT_EQ(Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->currentText(), QStringLiteral("("));
    // One error box for the remembered text.
    EXPECT_EQ(Owner.Boxes.Errors.size(), 1);

    // In the easy layout, the same text is put back without the check.
    Form.SetEasyMode(true);
    Owner.Boxes.Errors.clear();
    Owner.Record.IsRegEx = true;
    Form.InitDisplay();
    EXPECT_EQ(Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")->currentText(), QStringLiteral("("));
    EXPECT_TRUE(Owner.Boxes.Errors.isEmpty());
}

TEST_F(DriveForm, DriveTicksRunTheirRuleOnlyWhileTheWindowIsShown) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    QTreeWidget* drives = Control<QTreeWidget>(Form.Locations(), "lvDrives");
    ASSERT_GE(drives->topLevelItemCount(), 2);
    // Marks the sentence, ticks or unticks a row and reports whether the sentence was rewritten,
    // which shows whether the tick's rule ran.
    const auto tickRow = [&](int aRow, bool aTicked) {
        Form.lDescribe->setText(QStringLiteral("before"));
        drives->topLevelItem(aRow)->setCheckState(0, aTicked ? Qt::Checked : Qt::Unchecked);
        return Form.lDescribe->text() != QStringLiteral("before");
    };
    // Row 1 is ticked before the first show, so its rule does not run.
    EXPECT_FALSE(tickRow(1, true)); // never shown yet
    Form.show();
    EXPECT_TRUE(tickRow(1, false));
    Form.hide();
    EXPECT_FALSE(tickRow(1, true));
}

TEST_F(DriveForm, DescribeSearchDoesNotRunInsideItself) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/home/")};
    Owner.Record.FilenameFilter = QStringLiteral("x");
    PostProcessSearchSettings(Owner.Record, false, Owner.Kinds);
    QStringList nested;
    // While the outer DescribeSearch fills the name box, this handler calls DescribeSearch again;
    // those nested calls must return empty.
    QObject::connect(Form.eFilenameContain, &QComboBox::editTextChanged, &Form,
                     [&] { nested.append(Form.DescribeSearch(nullptr)); });
    // With a sender, the sentence lacks the "Searching " opening that a call without one adds.
    const QString outer = Form.DescribeSearch(Form.pcMain); // another caller
    ASSERT_FALSE(nested.isEmpty());
    for (const QString& text : nested)
        EXPECT_TRUE(text.isEmpty());
    // The filter x reads as *x* in the sentence.
    EXPECT_EQ(outer, QStringLiteral("/home/ for items: filename matches \"*x*\""));
    EXPECT_TRUE(Form.DescribeSearch(nullptr).startsWith(QStringLiteral("Searching /home/")));
}

// The sentence an unattended run makes from the record alone is the one the
// window shows for it after filling its controls, for a table of records.
TEST_F(DriveForm, TheSentenceFromTheRecordIsTheWindowsOwn) {
    // Drive lookups for the record-only builder, served by the same fake table the window uses.
    const TDescriptionDrives drives{[this](const QString& aPath) { return Drives.DriveRootOfPath(aPath); },
                                    [this](bool aIncludeAB) { return Drives.UsableDrives(aIncludeAB); }};
    const struct {
        const char* Name;
        std::function<void(TSearchSettings&)> Change;
    } cases[] = {
        {"every expert field", [](TSearchSettings&) {}},
        {"a reset search", [](TSearchSettings& s) { ResetSearchSettings(s); }},
        {"sizes in bytes, KB and GB, and a zero bound",
         [](TSearchSettings& s) {
             s.MinSizeBytes = 1000;
             s.MaxSizeBytes = std::int64_t(5) << 30;
             s.HaveMinSize = true;
         }},
        {"a negative bound stays unticked", [](TSearchSettings& s) { s.MaxSizeBytes = -1; }},
        {"a date before the pickers' first day",
         [](TSearchSettings& s) {
             // A date value far below what the pickers can show.
             s.MinCDate = -700000.0;
             s.HaveMinCDate = true;
         }},
        {"kinds given in another order and case, one unknown",
         [](TSearchSettings& s) {
             s.ShowFileKinds = QStringList{QStringLiteral("web documents"), QStringLiteral("Music"),
                                           QStringLiteral("No Such Kind")};
         }},
        {"an attribute rule beyond the listed ones",
         [](TSearchSettings& s) {
             s.AttribsChoice = EAttribsChoice(42);
             s.Attribs = 0x2 | 0x10000;
         }},
        {"a hash without duplicates, regular expression",
         [](TSearchSettings& s) {
             s.OnlyDupes = false;
             s.IsRegEx = true;
         }},
        {"folders twice and unsorted, a drive's root, one not listed",
         [](TSearchSettings& s) {
             s.SearchPath = QStringList{QStringLiteral("/srv/b/"), QStringLiteral("/"),
                                        QStringLiteral("/srv/A/"), QStringLiteral("/srv/b/"),
                                        QStringLiteral("/srv/a/"), QStringLiteral("/media/stick/"),
                                        QStringLiteral("/home/")};
         }},
        {"no place: none, never the fixed drives", [](TSearchSettings& s) { s.SearchPath.clear(); }},
        {"path expressions", [](TSearchSettings& s) { s.SearchPathIsRegEx = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSearchSettings record = ExpertRecord();
        c.Change(record);
        PostProcessSearchSettings(record, false, Owner.Kinds);
        Owner.Record = record;
        // No InitDisplay runs here: the call with a sender works from the record the owner now
        // holds.
        const QString shown = Form.DescribeSearch(Form.pcMain);
        EXPECT_FALSE(shown.isEmpty());
        // The builder sees only the record, the kinds and the drive lookups above, yet must give
        // the same sentence.
        EXPECT_EQ(
            DescribeSearchText(DescriptionInputOf(record, Owner.Kinds, false, drives), true),
            shown);
    }
}

TEST_F(DriveForm, NoDescriptionRefreshWhileTheControlsAreFilled) {
    Form.lDescribe->setText(QStringLiteral("before"));
    bool initializing = false;
    // Each change of the name box during filling tries a refresh and notes whether the window was
    // initializing.
    QObject::connect(Form.eFilenameContain, &QComboBox::editTextChanged, &Form, [&] {
        initializing = Form.Initializing();
        Form.UpdateDescription();
    });
    Owner.Record.FilenameFilter = QStringLiteral("changed");
    Form.InitDisplay();
    EXPECT_TRUE(initializing);
    // No refresh happened while the controls were being filled.
    EXPECT_EQ(Form.lDescribe->text(), QStringLiteral("before"));
    EXPECT_FALSE(Form.Initializing());
    Form.UpdateDescription();
    // Outside filling, the refresh runs and cuts the sentence with an ellipsis.
    EXPECT_TRUE(Form.lDescribe->text().endsWith(QStringLiteral("...")));
    EXPECT_NE(Form.lDescribe->text(), QStringLiteral("before"));
}

TEST_F(DriveForm, TheDescriptionIsThreeLinesHighAndCut) {
    // The label's height is measured in lines of its own font.
    const int line = Form.lDescribe->fontMetrics().lineSpacing();
    EXPECT_GE(Form.lDescribe->height(), 3 * line);
    EXPECT_LT(Form.lDescribe->height(), 4 * line);
    Owner.Record.SearchPath = QStringList{QStringLiteral("/")};
    Form.InitDisplay();
    // A 300-character name is far too long for three lines.
    Form.eFilenameContain->setEditText(QString(300, u'n'));
    Form.UpdateDescription();
    // With 300 characters typed, the label holds 182 + 3 characters, while the tip keeps the whole
    // name.
    EXPECT_EQ(Form.lDescribe->text().size(), 182 + 3);
    EXPECT_TRUE(Form.lDescribe->toolTip().contains(QString(300, u'n')));
}

TEST_F(DriveForm, TheNameBoxTakesNamesOnlyAndThePathBoxIsTrimmed) {
    const struct {
        const char* Typed;
        const char* Kept;
    } names[] = {
        {"/home/me/*.txt", "*.txt"},
        {"C:*.doc", "*.doc"},
        {"  report \t", "report"},
        {"a b", "a b"},
        {"dir/", ""},
    };
    for (const auto& name : names) {
        Form.eFilenameContain->setEditText(QString::fromUtf8(name.Typed));
        // The exit handler is called directly, as leaving the box would call it.
        Form.eFilenameContainExit();
        EXPECT_EQ(Form.eFilenameContain->currentText(), QString::fromUtf8(name.Kept)) << name.Typed;
    }
    // The path box only trims blanks; its slashes stay.
    Form.ePathContain->setEditText(QStringLiteral("  /src/ \n"));
    Form.ePathContainExit();
    EXPECT_EQ(Form.ePathContain->currentText(), QStringLiteral("/src/"));
}

TEST_F(DriveForm, TheCaptionCarriesTheVersion) {
    // The title must carry four dotted numbers after "Search V".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Search V\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(Form.windowTitle())
                    .hasMatch())
        << Form.windowTitle().toStdString();
}

TEST_F(DriveForm, TheCommandLineFollowsTheControls) {
    Owner.Record.SearchPath = QStringList{QStringLiteral("/home/")};
    Owner.Record.FilenameFilter = QStringLiteral("*.log");
    Owner.Record.HashType = EHT_MD5;
    Owner.Record.OnlyDupes = true;
    Form.InitDisplay();
    // Built from the controls filled by the display.
    const QString line = Form.CommandLineParams();
    EXPECT_TRUE(line.contains(QStringLiteral("-path")));
    EXPECT_TRUE(line.contains(QStringLiteral("/home/")));
    EXPECT_TRUE(line.contains(QStringLiteral("-hash")));
    EXPECT_TRUE(line.contains(QStringLiteral("-dupes")));
    // Building the command line leaves the record unchanged.
    EXPECT_EQ(Owner.Record.FilenameFilter, QStringLiteral("*.log"));
}

TEST_F(DriveForm, TheKindPanelKeepsItsPlace) {
    // Asked for before the window is shown, as the main window does; the
    // window has room for the panel to move.
    Form.resize(Form.width(), Form.height() + 240);
    // The extra 240 pixels give the panel room to move.
    Form.show();
    // Measured while shown, as the reference point.
    const int top = Form.FileKindsTop();
    Form.hide();
    // Set while hidden, as the main window does before showing it.
    Form.SetFileKindsTop(top + 60);
    EXPECT_EQ(Form.FileKindsTop(), top + 60);
    Form.show();
    // Showing the window keeps the place that was set while it was hidden.
    EXPECT_EQ(Form.FileKindsTop(), top + 60);
    // And while it is shown.
    Form.SetFileKindsTop(top + 30);
    EXPECT_EQ(Form.FileKindsTop(), top + 30);
}

TEST_F(DriveForm, TabGoesDownTheMainPage) {
    // Text in the search box makes the text options usable, so they join the tab order.
    Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx")
        ->setEditText(QStringLiteral("x")); // the text options usable
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // Widgets in the order Tab must reach them; others may lie in between.
    const QList<QWidget*> expected{Form.eFilenameContain,
                                   Control<QTreeWidget>(Form.Locations(), "lvDrives"),
                                   Control<QCheckBox>(Form.ResultOptions(), "cbHash"),
                                   Control<THistoryComboBox>(Form.ContentsGroup(), "eRegEx"),
                                   Control<QCheckBox>(Form.ContentsGroup(), "cbCaseSensitive"),
                                   Control<QListWidget>(Form.Locations(), "lbPaths"),
                                   Form.ePathContain,
                                   Control<THistoryComboBox>(Form.FileKindPanel(), "eExtInc"),
                                   Control<THistoryComboBox>(Form.FileKindPanel(), "eExtExc"),
                                   Form.bReset,
                                   Form.bCancel};
    QList<QWidget*> reached;
    QWidget* widget = Form.eFilenameContain;
    // Walks the focus chain for at most 200 steps and keeps at most 60 widgets that Tab could land
    // on in this window; the chain wraps around, so a widget may be reached twice.
    for (int i = 0; i < 200 && reached.size() < 60; ++i) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->window() == &Form)
            reached.append(widget);
        widget = widget->nextInFocusChain();
    }
    // Each expected widget must appear later than the one before it.
    qsizetype at = -1;
    for (QWidget* each : expected) {
        // A combo box's edit box takes the focus for it.
        qsizetype found = reached.indexOf(each);
        // If the combo box itself is not reached, its line edit counts for it.
        if (found < 0 && qobject_cast<QComboBox*>(each))
            found = reached.indexOf(static_cast<QComboBox*>(each)->lineEdit());
        EXPECT_GT(found, at) << each->objectName().toStdString() << " " << each->metaObject()->className();
        // The furthest position reached so far, so the next widget must come after it.
        at = std::max(at, found);
    }
}

} // namespace
} // namespace trawlex
