/*
 * Tests the program settings store: a 28-line text file with companion files named by suffix (.fk
 * for file kinds, five .hist histories and .srch for the last search). Saving writes the main file
 * first and then the companions in a fixed order, and stops at the first write that fails. Loading
 * reads the lines in order. A bad number takes its default, a bad strict Boolean ends the reading
 * of the main file, and the companions are read either way. A file that is present but unreadable
 * or damaged is renamed with an ".unreadable-" suffix before any later save could replace it, and
 * one message for it goes into an optional list. Hand-edited files start from lines written by a
 * real save, so they follow the writer's own format.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/DateTimeText.h"
#include "core/DriveUtils.h"
#include "core/FileBytes.h"
#include "core/LineFiles.h"
#include "core/ProgramSettings.h"
#include "core/SavedSearch.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"
#include "common/ScopedEnvironment.h"

using namespace trawlex;
using trawlex::test::ReadBytes;
using trawlex::test::TTempTree;
using trawlex::test::Utf16WithMark;

namespace {

// stat on the encoded name is true only for an existing directory. A missing path, or a plain file
// with that name, gives false.
bool FolderExists(const QString& path) {
    struct stat st {};
    return stat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets an environment variable for the life of the object.

TProgramSettings SampleValues() {
    // These values are set away from the defaults checked elsewhere (MainLeft -1, SortColumn -1,
    // EasyMode true, RememberLastSearch false, HideFileIcons false), so a round trip can tell a
    // value that was read from one left at its default.
    TProgramSettings v;
    v.MainLeft = 10;
    v.MainTop = 20;
    v.MainWidth = 1024;
    v.MainHeight = 768;
    v.MainWindowState = 2;
    // Visibility uses -1 for true and 0 for false, the same Boolean text the file uses on its own
    // lines.
    v.ColumnVisibility = "-1,0,0,-1,-1,-1,-1,0,0,0,0,0,0,0,0,0,0,0,-1";
    v.ColumnWidths = "300,50,80";
    v.ColumnPositions = "0,2,1";
    v.SortColumn = 3;
    v.SortDescending = true;
    v.HideFileIcons = true;
    v.ShortcutFolder = "/home/user/My Searches/";
    v.EasyMode = false;
    v.SearchLeft = -5;
    v.SearchTop = 7;
    v.SearchHeight = 600;
    v.SearchWidth = 800;
    v.ClearHistoryOnExit = true;
    v.RememberLastSearch = true;
    v.SplitterPosition = 123;
    return v;
}

void ExpectValuesEqual(const TProgramSettings& a, const TProgramSettings& b) {
    EXPECT_EQ(a.MainLeft, b.MainLeft);
    EXPECT_EQ(a.MainTop, b.MainTop);
    EXPECT_EQ(a.MainWidth, b.MainWidth);
    EXPECT_EQ(a.MainHeight, b.MainHeight);
    EXPECT_EQ(a.MainWindowState, b.MainWindowState);
    EXPECT_EQ(a.ColumnVisibility, b.ColumnVisibility);
    EXPECT_EQ(a.ColumnWidths, b.ColumnWidths);
    EXPECT_EQ(a.ColumnPositions, b.ColumnPositions);
    EXPECT_EQ(a.SortColumn, b.SortColumn);
    EXPECT_EQ(a.SortDescending, b.SortDescending);
    EXPECT_EQ(a.HideFileIcons, b.HideFileIcons);
    EXPECT_EQ(a.ShortcutFolder, b.ShortcutFolder);
    EXPECT_EQ(a.EasyMode, b.EasyMode);
    EXPECT_EQ(a.SearchLeft, b.SearchLeft);
    EXPECT_EQ(a.SearchTop, b.SearchTop);
    EXPECT_EQ(a.SearchHeight, b.SearchHeight);
    EXPECT_EQ(a.SearchWidth, b.SearchWidth);
    EXPECT_EQ(a.ClearHistoryOnExit, b.ClearHistoryOnExit);
    EXPECT_EQ(a.RememberLastSearch, b.RememberLastSearch);
    EXPECT_EQ(a.SplitterPosition, b.SplitterPosition);
}

// The lists of one program run: kinds and the five histories.
struct TCompanionLists {
    // Companions hands out pointers into this object, so the object must outlive the
    // TSettingsCompanions built from it.
    TFileKindList Kinds;
    // Histories[i] belongs with HistorySuffixes[i]: the tests save and compare them by the same
    // index, and index 2 is the one written to ".path.hist".
    TStringList Histories[5];
    TSettingsCompanions Companions() {
        return {&Kinds, &Histories[0], &Histories[1], &Histories[2], &Histories[3], &Histories[4]};
    }
};

TCompanionLists SampleLists() {
    TCompanionLists l;
    // One kind, given as a name and a comma-separated list of extensions. The .fk file stores
    // these as two lines.
    l.Kinds.AddNew("Mine", ".m1,.m2");
    l.Histories[0].AddStrings(QStringList{"*.txt", "*.doc"});
    l.Histories[1].AddStrings(QStringList{"needle"});
    // The empty entry in the middle checks that an empty history line survives the round trip.
    l.Histories[2].AddStrings(QStringList{"src", "", "docs"});
    l.Histories[3].AddStrings(QStringList{".a"});
    l.Histories[4].AddStrings(QStringList{".b", ".c"});
    return l;
}

TSearchSettings SampleSearch() {
    TSearchSettings s;
    // Reset first, so every field not set below has its reset value. MinSizeBytes is above the
    // 32-bit range, so it checks that 64-bit sizes are stored whole.
    ResetSearchSettings(s);
    s.FilenameFilter = "remembered*";
    s.MinSizeBytes = 5000000000LL;
    s.HaveMinSize = true;
    s.HashType = EHT_SHA2;
    return s;
}

// These are in the order the saver writes them: a failure at one suffix leaves every later suffix
// and the .srch file unwritten.
const char* const HistorySuffixes[] = {".fn.hist", ".cont.hist", ".path.hist", ".extinc.hist",
                                       ".extexc.hist"};

// Settings-file lines 0 to Count - 1 of a saved sample, for files built by hand.
QStringList SampleLines(TTempTree& tree, int count = 28) {
    // Saves with MayWrite false, so no .srch file appears even though the sample remembers its
    // search. The default count of 28 takes every line.
    const QString name = tree.Path("lines/settings.tvx");
    ForceDirectories(tree.Path("lines"));
    TCompanionLists lists;
    EXPECT_TRUE(SaveProgramSettings(name, SampleValues(), lists.Companions(), SampleSearch(), false));
    QStringList lines;
    EXPECT_TRUE(ReadLineFile(name, lines));
    return lines.mid(0, count);
}

TEST(ProgramSettings, UnreadableSettingsAreKeptAsideBeforeAnythingReplacesThem) {
    TTempTree tree;
    QStringList badBoolean = SampleLines(tree);
    badBoolean[14] = "yes";
    const struct {
        const char* Name;
        QByteArray Bytes; // empty: no file
        bool Kept;
    } cases[] = {
        {"a bad Boolean line", EncodeLines(badBoolean), true},
        {"binary bytes", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0", 12).repeated(40), true},
        {"a good file", EncodeLines(SampleLines(tree)), false},
        {"no file", QByteArray(), false},
    };
    // Each case gets its own folder, so the files found there belong to that case alone.
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = tree.CreateDir(QStringLiteral("k%1").arg(n++));
        QString name = folder + "settings.tvx";
        // An empty byte array stands for the "no file" case.
        if (!c.Bytes.isEmpty())
            tree.CreateFile(name.mid(tree.Root().size()), c.Bytes);
        TProgramSettings values;
        TSearchSettings search;
        // After the load the list is either empty or holds exactly the one new message. The
        // "stale" entry shows that the loader replaces the list's contents instead of adding to
        // them.
        QStringList said = {QStringLiteral("stale")};
        LoadProgramSettings(name, values, {}, search, &said);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        const QStringList keptFiles = QDir(folder).entryList({"*.unreadable-*"}, QDir::Files);
        const QString kept = keptFiles.isEmpty() ? QString() : folder + keptFiles[0];
        // The kept name is the settings name followed by ".unreadable-" and a suffix, and the kept
        // file holds the original bytes.
        if (c.Kept) {
            EXPECT_TRUE(kept.startsWith(name + ".unreadable-")) << c.Name << ": " << kept.toStdString();
            EXPECT_EQ(said, QStringList{SSettingsKeptAside.arg(kept)}) << c.Name;
            EXPECT_EQ(ReadBytes(kept), c.Bytes) << c.Name;
            // The next save writes a new file and leaves the kept one alone.
            ASSERT_TRUE(SaveProgramSettings(name, values, {}, search, false));
            EXPECT_EQ(ReadBytes(kept), c.Bytes) << c.Name;
            // The save writes settings.tvx afresh next to the kept copy.
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files).contains("settings.tvx")) << c.Name;
        } else {
            // For a good file, and for a missing one that the loader creates empty, nothing is
            // reported and no second file appears.
            EXPECT_TRUE(said.isEmpty()) << c.Name;
            EXPECT_EQ(files, QStringList{"settings.tvx"}) << c.Name;
        }
    }
    // Kept twice in one second: the second gets a name of its own.
    const QString twice = tree.CreateFile("twice/settings.tvx", EncodeLines(badBoolean));
    // KeepUnreadableFile moves the file aside and returns the new name.
    const QString first = KeepUnreadableFile(twice);
    tree.CreateFile("twice/settings.tvx", "again");
    // A second keep of a new file under the same name, within the same second, must not overwrite
    // the first copy.
    const QString second = KeepUnreadableFile(twice);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadBytes(second), QByteArray("again"));
}

TEST(ProgramSettings, FoldersMadeForTheSettingsArePrivate) {
    TTempTree tree;
    // Each level that ForceDirectories makes has permission bits exactly 0700.
    ASSERT_TRUE(ForceDirectories(tree.Path("a/b/c")));
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        struct stat st {};
        ASSERT_EQ(stat(EncodeFileName(tree.Path(folder)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

} // namespace

TEST(ProgramSettings, WritesTheTwentyEightLines) {
    TTempTree tree;
    const QString name = tree.Path("settings.tvx");
    TCompanionLists lists;
    TProgramSettings v = SampleValues();
    v.ReservedFlag1 = true;
    v.ReservedNumber = 9;
    ASSERT_TRUE(SaveProgramSettings(name, v, lists.Companions(), SampleSearch(), false));
    QStringList lines;
    ASSERT_TRUE(ReadLineFile(name, lines));
    const QString date = EncodeDateTimeText(1.0);
    // Line map: 5 to 9 hold the main window, 10 to 12 the columns, 13 the sort column, 14
    // SortDescending, 18 HideFileIcons, 19 the shortcut folder, 20 EasyMode, 21 to 24 the search
    // window, 25 ClearHistoryOnExit, 26 RememberLastSearch, 27 the splitter.
    const QStringList expected = {"3",
                                  date,
                                  date,
                                  "",
                                  "",
                                  "10",
                                  "20",
                                  "1024",
                                  "768",
                                  "2",
                                  "-1,0,0,-1,-1,-1,-1,0,0,0,0,0,0,0,0,0,0,0,-1",
                                  "300,50,80",
                                  "0,2,1",
                                  "3",
                                  "-1",
                                  "0",
                                  "0",
                                  "0",
                                  "-1",
                                  "/home/user/My Searches/",
                                  "0",
                                  "-5",
                                  "7",
                                  "600",
                                  "800",
                                  "-1",
                                  "-1",
                                  "123"};
    EXPECT_EQ(lines, expected);
    // Every line ends in CR LF, the last line included.
    EXPECT_TRUE(ReadBytes(name).endsWith("123\r\n"));
    // No UTF-8 mark is written.
    EXPECT_FALSE(ReadBytes(name).startsWith("\xEF\xBB\xBF"));
}

TEST(ProgramSettings, RoundTripWithEveryCompanion) {
    TTempTree tree;
    QString name = tree.Path("settings.tvx");
    TCompanionLists saved = SampleLists();
    // MayWrite is true and the sample remembers its search, so the .srch file is written as well.
    ASSERT_TRUE(SaveProgramSettings(name, SampleValues(), saved.Companions(), SampleSearch(), true));
    for (const char* suffix :
         {".fk", ".fn.hist", ".cont.hist", ".path.hist", ".extinc.hist", ".extexc.hist", ".srch"})
        EXPECT_TRUE(FileExists(name + suffix)) << suffix;
    EXPECT_EQ(ReadBytes(name + ".fk"), QByteArray("Mine\r\n.m1,.m2\r\n"));
    // The empty history entry is stored as an empty line between "src" and "docs".
    EXPECT_EQ(ReadBytes(name + ".path.hist"), QByteArray("src\r\n\r\ndocs\r\n"));

    TCompanionLists loaded;
    TProgramSettings values;
    TSearchSettings search;
    // The search is reset before loading, so only the .srch file can supply the remembered filter.
    ResetSearchSettings(search);
    ASSERT_TRUE(LoadProgramSettings(name, values, loaded.Companions(), search));
    ExpectValuesEqual(values, SampleValues());
    EXPECT_TRUE(loaded.Kinds.Equal(saved.Kinds));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(loaded.Histories[i].ToQStringList(), saved.Histories[i].ToQStringList())
            << HistorySuffixes[i];
    EXPECT_EQ(search.FilenameFilter, "remembered*");
    EXPECT_EQ(search.MinSizeBytes, 5000000000LL);
    EXPECT_EQ(search.HashType, EHT_SHA2);
}

TEST(ProgramSettings, MissingFileIsCreatedAndGivesTheDefaults) {
    TTempTree tree;
    QString name = tree.Path("settings.tvx");
    // The caller's values are set away from the defaults to show that the loader overwrites them
    // with defaults.
    TProgramSettings values = SampleValues(); // what a caller might pass
    values.SortDescending = false;
    values.HideFileIcons = false;
    TCompanionLists lists;
    lists.Histories[0].Add("kept");
    TSearchSettings search = SampleSearch();
    // The load reports false because no history files exist, even though it has just created the
    // settings file.
    EXPECT_FALSE(LoadProgramSettings(name, values, lists.Companions(), search)) << "no history files";
    EXPECT_EQ(ReadBytes(name), QByteArray()) << "created empty";

    TProgramSettings defaults;
    ExpectValuesEqual(values, defaults);
    EXPECT_EQ(values.MainLeft, -1);
    EXPECT_EQ(values.SortColumn, -1);
    EXPECT_TRUE(values.EasyMode);
    EXPECT_FALSE(values.RememberLastSearch);
    EXPECT_FALSE(values.HideFileIcons) << "so a new settings file shows file icons";
    EXPECT_TRUE(lists.Kinds.Equal(DefaultFileKinds()));
    EXPECT_EQ(lists.Histories[0].ToQStringList(), QStringList({"kept"}))
        << "a missing history leaves its list";
    // No RememberLastSearch line was read, so the search keeps what the caller passed.
    EXPECT_EQ(search.FilenameFilter, "remembered*") << "no last search read";
}

TEST(ProgramSettings, MissingLinesKeepTheCallersStrictBooleans) {
    TTempTree tree;
    QString name = tree.CreateFile("s/settings.tvx", EncodeLines(SampleLines(tree, 14)));
    TProgramSettings values;
    values.SortDescending = true;
    values.HideFileIcons = true;
    values.ReservedNumber = 4;
    values.ShortcutFolder = "old";
    TSearchSettings search;
    ASSERT_TRUE(LoadProgramSettings(name, values, {}, search)) << "nil lists have nothing to read";
    EXPECT_EQ(values.SortColumn, 3) << "line 13 read";
    EXPECT_TRUE(values.SortDescending);
    EXPECT_TRUE(values.HideFileIcons);
    EXPECT_EQ(values.ReservedNumber, 4);
    EXPECT_EQ(values.ShortcutFolder, "") << "texts are emptied on entry";
    EXPECT_TRUE(values.EasyMode);
    EXPECT_EQ(values.SplitterPosition, 0);
}

TEST(ProgramSettings, EasyLayoutAndRememberDefaults) {
    TTempTree tree;
    const QStringList twenty = SampleLines(tree, 20);
    const struct {
        const char* Name;
        QStringList Lines;
        bool Easy;
        bool Remember;
    } cases[] = {
        {"20 lines", twenty, true, false},
        {"line 26 x", twenty + QStringList{"x", "0", "0", "0", "0", "0", "x"}, true, true},
        {"line 26 0", twenty + QStringList{"x", "0", "0", "0", "0", "0", "0"}, true, false},
        {"line 26 True", twenty + QStringList{"0", "0", "0", "0", "0", "0", "True"}, false, true},
    };
    for (const auto& c : cases) {
        QString name = tree.CreateFile(QString("%1/settings.tvx").arg(c.Name), EncodeLines(c.Lines));
        TProgramSettings values;
        // Each flag starts opposite to its expected result, so the outcome shows what the loader
        // decided.
        values.EasyMode = !c.Easy;
        values.RememberLastSearch = !c.Remember;
        TSearchSettings search;
        // With these lines missing both flags take their defaults (EasyMode true,
        // RememberLastSearch false). In these cases "0" reads as false, and "x" or "True" read as
        // true.
        LoadProgramSettings(name, values, {}, search);
        EXPECT_EQ(values.EasyMode, c.Easy) << c.Name;
        EXPECT_EQ(values.RememberLastSearch, c.Remember) << c.Name;
    }
}

TEST(ProgramSettings, BadNumbersTakeTheirDefaults) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    // Each bad line below is a number that does not parse or does not fit its field.
    lines[5] = "left";
    lines[6] = "99999999999";
    lines[9] = "258";
    lines[13] = "";
    lines[17] = "zz";
    lines[21] = "1.5";
    lines[25] = "perhaps";
    // "-" alone is not a number, so SplitterPosition takes 0.
    lines[27] = "-";
    QString name = tree.CreateFile("bad/settings.tvx", EncodeLines(lines));
    TProgramSettings values;
    TSearchSettings search;
    LoadProgramSettings(name, values, {}, search);
    EXPECT_EQ(values.MainLeft, -1);
    EXPECT_EQ(values.MainTop, -1);
    // MainWidth sits on a line that was not damaged and is read normally.
    EXPECT_EQ(values.MainWidth, 1024);
    EXPECT_EQ(values.MainWindowState, 2) << "kept in a byte";
    EXPECT_EQ(values.SortColumn, -1);
    EXPECT_EQ(values.ReservedNumber, 0);
    EXPECT_EQ(values.SearchLeft, 0);
    EXPECT_FALSE(values.ClearHistoryOnExit);
    EXPECT_EQ(values.SplitterPosition, 0);
    EXPECT_TRUE(values.HideFileIcons) << "the lines after the bad ones are still read";
}

TEST(ProgramSettings, BadStrictBooleanEndsTheSettingsButNotTheCompanions) {
    TTempTree tree;
    // These lines hold the strict Booleans: 14, 15, 16 and 18.
    for (int line : {14, 15, 16, 18}) {
        const QString folder = QString("strict%1/").arg(line);
        QStringList lines = SampleLines(tree);
        lines[line] = "yes";
        QString name = tree.CreateFile(folder + "settings.tvx", EncodeLines(lines));
        TCompanionLists saved = SampleLists();
        // The companion files are written directly, so they are present no matter where the main
        // file stops being read.
        ASSERT_TRUE(SaveFileKinds(name + ".fk", &saved.Kinds));
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(SaveStringsToFile(name + HistorySuffixes[i], &saved.Histories[i]));
        ASSERT_TRUE(SaveSearchSettings(name + ".srch", SampleSearch()));

        TProgramSettings values;
        values.HideFileIcons = false;
        values.EasyMode = true;
        values.SearchLeft = 555;
        values.RememberLastSearch = true;
        TCompanionLists loaded;
        TSearchSettings search;
        ResetSearchSettings(search);
        // The bad line makes the load report false. Lines before it are read, and everything after
        // it keeps the caller's values.
        EXPECT_FALSE(LoadProgramSettings(name, values, loaded.Companions(), search)) << line;
        EXPECT_EQ(values.SortColumn, 3) << "lines before the bad one are read";
        EXPECT_FALSE(values.HideFileIcons) << "the caller's value";
        EXPECT_TRUE(values.EasyMode);
        EXPECT_EQ(values.SearchLeft, 555);
        EXPECT_EQ(values.ShortcutFolder, "");
        EXPECT_TRUE(loaded.Kinds.Equal(saved.Kinds)) << line;
        EXPECT_EQ(loaded.Histories[4].ToQStringList(), saved.Histories[4].ToQStringList()) << line;
        EXPECT_EQ(search.FilenameFilter, "") << "line 26 was not read: no last search";

        // The write test that follows loading must not lose the user's kinds.
        ASSERT_TRUE(SaveProgramSettings(name, values, loaded.Companions(), search, true));
        // The kinds and histories read from the companions are written back unchanged.
        EXPECT_EQ(ReadBytes(name + ".fk"), QByteArray("Mine\r\n.m1,.m2\r\n"));
        EXPECT_EQ(ReadBytes(name + ".extexc.hist"), QByteArray(".b\r\n.c\r\n"));
    }
}

TEST(ProgramSettings, MissingHistoryLeavesTheOthersRead) {
    TTempTree tree;
    QString name = tree.CreateFile("h/settings.tvx", EncodeLines(SampleLines(tree)));
    TCompanionLists saved = SampleLists();
    for (int i = 1; i < 5; ++i)
        ASSERT_TRUE(SaveStringsToFile(name + HistorySuffixes[i], &saved.Histories[i]));
    ASSERT_TRUE(SaveSearchSettings(name + ".srch", SampleSearch()));
    TCompanionLists loaded;
    TProgramSettings values;
    TSearchSettings search;
    ResetSearchSettings(search);
    EXPECT_FALSE(LoadProgramSettings(name, values, loaded.Companions(), search));
    EXPECT_TRUE(loaded.Histories[0].IsEmpty());
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(loaded.Histories[i].ToQStringList(), saved.Histories[i].ToQStringList())
            << HistorySuffixes[i];
    EXPECT_EQ(search.FilenameFilter, "remembered*") << "the last search is read whatever the histories gave";
    EXPECT_TRUE(loaded.Kinds.Equal(DefaultFileKinds()));
}

TEST(ProgramSettings, KindsAreLoadedOnlyIntoAnEmptyList) {
    TTempTree tree;
    QString name = tree.CreateFile("k/settings.tvx", "");
    TFileKindList own;
    own.AddNew("Own", ".o");
    ASSERT_TRUE(SaveFileKinds(name + ".fk", &own));
    TFileKindList held;
    held.AddNew("Held", ".h");
    TProgramSettings values;
    TSearchSettings search;
    TSettingsCompanions companions;
    companions.FileKinds = &held;
    LoadProgramSettings(name, values, companions, search);
    ASSERT_EQ(held.Count(), 1);
    EXPECT_EQ(held[0]->Name(), "Held");
}

TEST(ProgramSettings, LastSearchIsWrittenOnlyWhenRememberedAndAllowed) {
    TTempTree tree;
    const struct {
        bool Remember;
        bool MayWrite;
        bool Written;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    int n = 0;
    for (const auto& c : cases) {
        const QString name = tree.CreateDir(QString::number(n++)) + "settings.tvx";
        TProgramSettings values = SampleValues();
        values.RememberLastSearch = c.Remember;
        TCompanionLists lists = SampleLists();
        EXPECT_TRUE(SaveProgramSettings(name, values, lists.Companions(), SampleSearch(), c.MayWrite));
        EXPECT_EQ(FileExists(name + ".srch"), c.Written) << c.Remember << c.MayWrite;
        EXPECT_TRUE(FileExists(name + ".extexc.hist"));
    }
}

TEST(ProgramSettings, NilListsWriteNothingAndDefaultKindsNoFile) {
    TTempTree tree;
    const QString name = tree.Path("settings.tvx");
    TFileKindList defaults = DefaultFileKinds().Clone();
    TSettingsCompanions companions;
    companions.FileKinds = &defaults;
    ASSERT_TRUE(SaveProgramSettings(name, TProgramSettings(), companions, SampleSearch(), true));
    EXPECT_TRUE(FileExists(name));
    EXPECT_FALSE(FileExists(name + ".fk"));
    for (const char* suffix : HistorySuffixes)
        EXPECT_FALSE(FileExists(name + suffix)) << suffix;
}

TEST(ProgramSettings, WriteFailuresStopTheChain) {
    TTempTree tree;
    TCompanionLists lists = SampleLists();
    EXPECT_FALSE(SaveProgramSettings(tree.Path("missing/settings.tvx"), SampleValues(), lists.Companions(),
                                     SampleSearch(), true));
    EXPECT_FALSE(FolderExists(tree.Path("missing")));

    // The kinds file cannot be written (a folder holds its name): no history follows.
    const QString name = tree.Path("settings.tvx");
    tree.CreateDir("settings.tvx.fk");
    EXPECT_FALSE(SaveProgramSettings(name, SampleValues(), lists.Companions(), SampleSearch(), true));
    EXPECT_TRUE(FileExists(name));
    EXPECT_FALSE(FileExists(name + ".fn.hist"));
    EXPECT_FALSE(FileExists(name + ".srch"));

    // A history fails: the later ones and the last search are not written.
    const QString other = tree.Path("b/settings.tvx");
    tree.CreateDir("b/settings.tvx.path.hist");
    EXPECT_FALSE(SaveProgramSettings(other, SampleValues(), lists.Companions(), SampleSearch(), true));
    EXPECT_TRUE(FileExists(other + ".cont.hist"));
    EXPECT_FALSE(FileExists(other + ".extinc.hist"));
    EXPECT_FALSE(FileExists(other + ".srch"));
}

// Each stored file that is there but does not read as one of ours is kept
// aside before the save after loading could replace it, and said once: kinds
// and histories too large, in UTF-16 without a mark or not text at all, and a
// settings file whose lines have shifted.
TEST(ProgramSettings, DamagedFilesAreKeptAsideAndSaid) {
    TTempTree tree;
    QStringList shifted = SampleLines(tree);
    shifted.insert(5, QString()); // each value moves down a line, none ends the reading
    // "Music" and ".mp3" as little-endian UTF-16 with CR LF line ends and no byte-order mark, 26
    // bytes in all.
    const QByteArray utf16 = QByteArray("M\0u\0s\0i\0c\0\r\0\n\0.\0m\0p\0\x33\0\r\0\n\0", 26);
    const struct {
        const char* Name;
        const char* Suffix;
        QByteArray Bytes;
        qint64 Size; // beyond the bytes: a sparse tail up to this size
        // A reference to the global message template, which holds a %1 for the kept file's name.
        const QString& Said;
    } cases[] = {
        {"kinds in UTF-16 without a mark", ".fk", utf16, 0, SFileKindsKeptAside},
        {"kinds of too many lines", ".fk", QByteArray(MinLineLimit + 1, '\n'), 0, SFileKindsKeptAside},
        {"kinds too large", ".fk", "Mine\r\n.m1\r\n", MaxLineFileSize + 1, SFileKindsKeptAside},
        {"a history not text", ".fn.hist", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0", 10), 0, SHistoryKeptAside},
        {"a history in UTF-16 without a mark", ".extexc.hist", utf16, 0, SHistoryKeptAside},
        {"a history too large", ".path.hist", "x\r\n", MaxLineFileSize + 1, SHistoryKeptAside},
        {"settings with shifted lines", "", EncodeLines(shifted), 0, SSettingsDamagedKeptAside},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = tree.CreateDir(QStringLiteral("d%1").arg(n++));
        QString name = folder + "settings.tvx";
        TCompanionLists saved = SampleLists();
        ASSERT_TRUE(SaveProgramSettings(name, SampleValues(), saved.Companions(), SampleSearch(), false));
        const QString damaged = name + QString::fromLatin1(c.Suffix);
        tree.CreateFile(damaged.mid(tree.Root().size()), c.Bytes);
        if (c.Size > 0) {
            // truncate extends the file with a sparse tail of zero bytes up to Size.
            ASSERT_EQ(truncate(EncodeFileName(damaged).constData(), c.Size), 0);
        }
        // The kept file is the damaged one, byte for byte (the sparse ones by size).
        const QByteArray before = c.Size > 0 ? QByteArray() : ReadBytes(damaged);
        const auto keptAsItWas = [&](const QString& aKept) {
            return c.Size > 0 ? QFileInfo(aKept).size() == c.Size : ReadBytes(aKept) == before;
        };

        TProgramSettings values;
        TCompanionLists loaded;
        TSearchSettings search;
        QStringList said;
        LoadProgramSettings(name, values, loaded.Companions(), search, &said);
        // Exactly one message: the damaged file is reported once, not once for each reader that
        // meets it.
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        // The expected prefix is the template's text up to %1, then the damaged file's name, then
        // ".unreadable-".
        const QString prefix = c.Said.left(c.Said.indexOf(QLatin1String("%1"))) + damaged + ".unreadable-";
        EXPECT_TRUE(said[0].startsWith(prefix)) << said[0].toStdString();
        const QStringList kept = QDir(folder).entryList({"*.unreadable-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(said[0].contains(folder + kept[0]));
        EXPECT_TRUE(keptAsItWas(folder + kept[0]));
        if (QByteArray(c.Suffix) == ".fk") {
            // A kinds file that was kept aside leaves the default kinds in its place.
            EXPECT_TRUE(loaded.Kinds.Equal(DefaultFileKinds())) << "the defaults stand in";
        }

        // The save after loading writes a new file and leaves the kept one alone.
        ASSERT_TRUE(SaveProgramSettings(name, values, loaded.Companions(), search, false));
        EXPECT_TRUE(keptAsItWas(folder + kept[0]));
        QStringList again;
        // After the save nothing is damaged any more, so a second load reports nothing.
        LoadProgramSettings(name, values, loaded.Companions(), search, &again);
        EXPECT_TRUE(again.isEmpty()) << again.join(u'\n').toStdString();
    }
}

TEST(ProgramSettings, UnreadableSettingsFileStillReadsTheCompanions) {
    TTempTree tree;
    const QString name = tree.CreateFile("u/settings.tvx", "x");
    // The file is grown past MaxLineFileSize, so none of its lines are read.
    ASSERT_EQ(truncate(EncodeFileName(name).constData(), MaxLineFileSize + 1), 0);
    TCompanionLists saved = SampleLists();
    ASSERT_TRUE(SaveFileKinds(name + ".fk", &saved.Kinds));
    TProgramSettings values;
    values.MainLeft = 77;
    TCompanionLists loaded;
    TSearchSettings search;
    // A modifiable copy, because the loader can write a chosen file name into this argument.
    QString n = name;
    EXPECT_FALSE(LoadProgramSettings(n, values, loaded.Companions(), search));
    EXPECT_EQ(values.MainLeft, 77) << "nothing read: the caller's values stay";
    EXPECT_TRUE(loaded.Kinds.Equal(saved.Kinds));
}

TEST(ProgramSettings, ForeignEncodingsAndLineEnds) {
    TTempTree tree;
    const QStringList lines = SampleLines(tree);
    // One variant is UTF-16 with a byte-order mark and bare CR line ends. The other is UTF-8 with
    // a mark and bare LF line ends.
    const QByteArray variants[] = {Utf16WithMark(lines.join(u'\r'), true),
                                   QByteArray("\xEF\xBB\xBF") + lines.join(u'\n').toUtf8()};
    int n = 0;
    for (const QByteArray& bytes : variants) {
        QString name = tree.CreateFile(QString("e%1/settings.tvx").arg(n++), bytes);
        TProgramSettings values;
        TSearchSettings search;
        LoadProgramSettings(name, values, {}, search);
        ExpectValuesEqual(values, SampleValues());
    }
}

TEST(ProgramSettings, AutomaticChoice) {
    TTempTree tree;
    const QString portable = tree.Path("program/settings.tvx");
    const QString user = tree.Path("data/Vantorel/Trawlex/settings.tvx");
    tree.CreateDir("program");

    // The third argument tells whether the program sits on a removable drive. With true and no
    // files yet, the portable name is chosen.
    EXPECT_EQ(ChooseSettingsFilename(portable, user, true), portable);
    EXPECT_FALSE(FolderExists(tree.Path("data"))) << "no per-user folder on a removable drive";

    // Off a removable drive the per-user name is chosen, and its folder chain is created.
    EXPECT_EQ(ChooseSettingsFilename(portable, user, false), user);
    EXPECT_TRUE(FolderExists(tree.Path("data/Vantorel/Trawlex")));
    EXPECT_FALSE(FileExists(user)) << "only the folder is made";

    tree.CreateFile("data/Vantorel/Trawlex/settings.tvx");
    // An existing file decides the choice before the drive type does.
    EXPECT_EQ(ChooseSettingsFilename(portable, user, true), user) << "an existing per-user file wins";
    tree.CreateFile("program/settings.tvx");
    // When both files exist the portable one is chosen.
    EXPECT_EQ(ChooseSettingsFilename(portable, user, false), portable) << "an existing portable file wins";

    // A per-user folder that cannot be made falls back to the portable name.
    tree.CreateFile("blocked");
    // The plain file "blocked" stands where a folder must be created, so making the per-user
    // folder fails.
    const QString other = tree.Path("other/settings.tvx");
    EXPECT_EQ(ChooseSettingsFilename(other, tree.Path("blocked/Vantorel/Trawlex/settings.tvx"), false),
              other);
}

TEST(ProgramSettings, FileNamesAndModes) {
    TTempTree tree;
    // XDG_DATA_HOME is pointed into the temporary tree, and a space in the name checks that it is
    // encoded and not split.
    TScopedEnv data("XDG_DATA_HOME", EncodeFileName(tree.Path("xdg data")));
    EXPECT_EQ(UserSettingsFilename(), tree.Path("xdg data/Vantorel/Trawlex/settings.tvx"));
    EXPECT_EQ(PortableSettingsFilename(), ProgramFolder() + "/settings.tvx");
    // Mode 1 gives the portable name and mode 2 the per-user name.
    EXPECT_EQ(GetSettingsFilename(1), PortableSettingsFilename());
    EXPECT_EQ(GetSettingsFilename(2), UserSettingsFilename());
    EXPECT_FALSE(FolderExists(tree.Path("xdg data"))) << "modes 1 and 2 make nothing";

    // The automatic choice through the empty name of the loader.
    const QString root = DriveRootOfPath(ProgramFolder());
    // The automatic choice depends on where the test program itself lives, so the test is skipped
    // where that would decide it.
    if (FileExists(PortableSettingsFilename()) || (!root.isEmpty() && DriveTypeOf(root) == DRIVE_REMOVABLE))
        GTEST_SKIP() << "the test program's folder decides the choice here";
    QString name;
    TProgramSettings values;
    TSearchSettings search;
    // An empty name makes the loader choose the file itself and write the chosen name back into
    // the argument.
    LoadProgramSettings(name, values, {}, search);
    EXPECT_EQ(name, UserSettingsFilename());
    EXPECT_TRUE(FileExists(name)) << "created empty";
}
