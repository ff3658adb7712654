// The built program, run unattended and without a display on a generated
// tree with fixed times and hostile names: the exact bytes of the CSV parts,
// the exit status, a settings folder it may not write, and a full disk.
#include <signal.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/SavedSearch.h"
#include "core/SearchSettings.h"
#include "platform/PathCodec.h"

namespace trawlex {
namespace {

using test::TTempTree;

// 2024-03-05 14:07:09 UTC: 15:07:09 in Berlin, where the program runs here.
const QDateTime FixedTime = QDateTime::fromSecsSinceEpoch(1709647629, Qt::UTC);

struct TRun {
    int Status = -1;
    bool Finished = false;
    QString Errors;
};

class Program : public ::testing::Test {
protected:
    TTempTree Tree;
    QString Root; // the searched tree
    QString Home; // settings and the user's folders
    QString Out;  // where exports go
    QString Runtime;
    QStringList ExtraEnvironment; // "NAME=value" set for the program besides the usual

    void SetUp() override {
        Root = Tree.Path("tree/");
        Home = Tree.Path("home/");
        Out = Tree.Path("out/");
        QDir().mkpath(Home);
        QDir().mkpath(Out);
        Runtime = Tree.Path("run");
        QDir().mkpath(Runtime);
        QFile::setPermissions(Runtime, QFileDevice::Permissions(0x7700));
        const char* nameBytes[] = {"plain.txt",   "quote\"name.txt", "comma,name.txt", "new\nline.txt",
                                   "bad\xFF.txt", "sub/deep.txt",    "other.log"};
        int size = 1;
        for (const char* name : nameBytes)
            Tree.CreateFile(QStringLiteral("tree/") + DecodeFileName(QByteArray(name)),
                            QByteArray(size++, 'x'), FixedTime);
        // A tagged MP3: audio bytes, then the 128-byte tag.
        QByteArray mp3(200, '\0');
        QByteArray tag(128, '\0');
        std::memcpy(tag.data(), "TAGA Title", 10);
        std::memcpy(tag.data() + 33, "An Artist", 9);
        tag[127] = char(17);
        Tree.CreateFile("tree/song.mp3", mp3 + tag, FixedTime);
    }

    void TearDown() override {
        // What the temporary folder cannot remove by itself: a name that is not
        // UTF-8 and folders made read-only.
        ::unlink(EncodeFileName(Root + DecodeFileName(QByteArray("bad\xFF.txt"))).constData());
        QDirIterator it(Home, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QFile::setPermissions(Home, QFileDevice::Permissions(0x7700));
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFileDevice::Permissions(0x7700));
    }

    QProcessEnvironment Environment(const QString& aLocale = QStringLiteral("C.UTF-8")) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // the program chooses the offscreen platform itself
        env.insert("LC_ALL", aLocale);
        env.insert("TZ", "Europe/Berlin");
        env.insert("HOME", Home);
        env.insert("XDG_DATA_HOME", Home + ".local/share");
        env.insert("XDG_CONFIG_HOME", Home + ".config");
        env.insert("XDG_RUNTIME_DIR", Runtime);
        for (const QString& setting : ExtraEnvironment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        return env;
    }

    TRun Start(const QStringList& aArgs, const QString& aLocale = QStringLiteral("C.UTF-8"),
               std::function<void()> aInChild = nullptr,
               const QString& aProgram = QStringLiteral(TRAWLEX_PROGRAM), const QStringList& aPrefix = {}) {
        QProcess process;
        process.setProcessEnvironment(Environment(aLocale));
        process.setWorkingDirectory(Out);
        if (aInChild)
            process.setChildProcessModifier(aInChild);
        process.start(aProgram, aPrefix + aArgs);
        TRun run;
        run.Finished = process.waitForFinished(120000);
        if (!run.Finished)
            process.kill();
        run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    static QString ReadCsv(const QString& aFileName) {
        QFile file(aFileName);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        const QByteArray bytes = file.readAll();
        if (!bytes.startsWith("\xFF\xFE"))
            return QStringLiteral("<no byte-order mark>");
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    }

    QStringList OutFiles() const { return QDir(Out).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

// The lines of standard error, without a sanitizer's own notes.
QStringList ErrorLines(const QString& aErrors) {
    QStringList lines = aErrors.split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& aLine) {
        return QRegularExpression(QStringLiteral("^==\\d+==")).match(aLine).hasMatch();
    });
    return lines;
}

// One CSV line of quoted fields.
QString Line(const QStringList& aFields) {
    QStringList quoted;
    for (QString field : aFields)
        quoted << u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return quoted.join(u',') + QStringLiteral("\r\n");
}

TEST_F(Program, ExactBytesOfTheExport) {
    // The rows in the list's order (full names, letter case ignored, in the
    // C locale's code-unit order), with size and name.
    const QString bad = DecodeFileName(QByteArray("bad\xFF.txt"));
    const struct {
        QString Name;
        QString Folder;
        int Size;
    } rows[] = {
        {bad, "", 5},         {"comma,name.txt", "", 3},  {"new\nline.txt", "", 4},
        {"plain.txt", "", 1}, {"quote\"name.txt", "", 2}, {"deep.txt", "sub/", 6},
    };
    const struct {
        const char* Name;
        QStringList Args;
        QString Locale;
        bool Header;
        bool Strip;
        QString Date;
    } cases[] = {
        {"captions, full names", {}, "C.UTF-8", true, false, "5 Mar 2024 15:07:09"},
        {"no captions, base stripped",
         {"-noheader", "-stripbase", "@"},
         "C.UTF-8",
         false,
         true,
         "5 Mar 2024 15:07:09"},
        {"another locale's dates",
         {"-minmdate", "04.03.2024"},
         "de_DE.UTF-8",
         true,
         false,
         "05.03.2024 15:07:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList args{
            "-path",   Root,    "-fname",      "*.txt",
            "-export", "e.csv", "-exportcols", QString::number(1 | 1 << 18 | 1 << 17 | 1 << 3 | 1 << 6),
            "-exit"};
        for (const QString& arg : c.Args)
            args << (arg == "@" ? Root : arg);
        const TRun run = Start(args, c.Locale);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, 6) << run.Errors.toStdString();
        QString expected;
        if (c.Header)
            expected += Line({"Full Filename", "Path", "Filename", "Size (bytes)", "Modified"});
        for (const auto& row : rows) {
            const QString base = c.Strip ? QString() : Root;
            // The byte that is not UTF-8 is written as U+FFFD: the file stays valid UTF-16.
            QString name = row.Name;
            name.replace(QChar(0xDCFF), QChar(QChar::ReplacementCharacter));
            expected +=
                Line({base + row.Folder + name, base + row.Folder, name, QString::number(row.Size), c.Date});
        }
        EXPECT_EQ(ReadCsv(Out + "e.csv"), expected);
        EXPECT_EQ(OutFiles(), QStringList{"e.csv"});
    }
}

TEST_F(Program, PartsAndExitStatus) {
    for (int i = 0; i < 1100; ++i)
        Tree.CreateFile(QStringLiteral("tree/many/m%1.dat").arg(i, 4, 10, QChar(u'0')), "", FixedTime);
    const TRun many = Start({"-path", Root + "many", "-fname", "*.dat", "-export", "m.csv", "-exportsplit",
                             "1024", "-exportcols", QString::number(1 << 17), "-exit"});
    EXPECT_EQ(many.Status, 254) << "more rows than the status holds";
    QString part0 = Line({"Filename"});
    for (int i = 0; i < 1023; ++i)
        part0 += Line({QStringLiteral("m%1.dat").arg(i, 4, 10, QChar(u'0'))});
    QString part1 = Line({"Filename"});
    for (int i = 1023; i < 1100; ++i)
        part1 += Line({QStringLiteral("m%1.dat").arg(i, 4, 10, QChar(u'0'))});
    EXPECT_EQ(ReadCsv(Out + "m.csv"), part0);
    EXPECT_EQ(ReadCsv(Out + "m.1.csv"), part1);

    const struct {
        const char* Name;
        QStringList Args;
        int Status;
        const char* ErrorText;
    } cases[] = {
        {"rows", {"-path", Root, "-fname", "*.txt", "-exit"}, 6, ""},
        {"folders count as rows", {"-path", Root, "-fname", "sub", "-nofiles", "-exit"}, 1, ""},
        {"no rows", {"-path", Root, "-fname", "*.none", "-exit"}, 0, ""},
        {"no path: nothing searched", {"-fname", "*.txt", "-export", "x.csv", "-exit"}, 255, "No folder to search"},
        // Without a display no one sees a complaint, so it is an error either side of "-exit".
        {"unknown option before -exit",
         {"-bogus", "-path", Root, "-exit"},
         255,
         "Error: Unknown command line parameter: -bogus"},
        {"unknown option after -exit", {"-path", Root, "-exit", "-bogus"}, 255, ""},
        {"value missing", {"-path", Root, "-exit", "-fname"}, 255, ""},
        {"bad date after -exit", {"-path", Root, "-exit", "-minmdate", "soon"}, 255, ""},
        {"the search window without a display", {"-showsearch", "-exit"}, 255, "-showsearch needs a display"},
        {"no -exit and no display", {"-path", Root}, 255, "no display"},
        // A saved search opens the window afterwards: without a display it ends at once.
        {"a saved search without a display", {"-data", "missing.srch"}, 255, "no display"},
        {"the saved-search form in capitals", {"-DATA", "missing.srch"}, 255, "no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = Start(c.Args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, c.Status) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(QString::fromUtf8(c.ErrorText))) << run.Errors.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Out + "x.csv"));
}

// No failure of an unattended run is silent: each message leaves exactly one
// line on standard error, and a failure never reads as "nothing found".
TEST_F(Program, EveryUnattendedMessageLeavesOneLine) {
    const QString missing = Root + "typo/";
    const struct {
        const char* Name;
        QStringList Args;
        int Status;
        QStringList Lines; // the lines expected, each as its start
    } cases[] = {
        {"unknown option after -exit",
         {"-path", Root, "-exit", "-bogus"},
         255,
         {"Error: Unknown command line parameter: -bogus"}},
        {"date that does not read",
         {"-path", Root, "-exit", "-minmdate", "soon"},
         255,
         {"Warning: The minimum file modification date passed on the command line is in the wrong format."}},
        {"size that does not read",
         {"-path", Root, "-fname", "*.txt", "-exit", "-minsize", "abc"},
         255,
         {"Warning: The minimum file size passed on the command line is not a number of bytes"}},
        {"negative size",
         {"-path", Root, "-fname", "*.txt", "-exit", "-maxsize", "-1"},
         255,
         {"Warning: The maximum file size passed on the command line is not a number of bytes"}},
        {"size beyond 64 bits",
         {"-path", Root, "-fname", "*.txt", "-exit", "-maxsize", "99999999999999999999"},
         255,
         {"Warning: The maximum file size passed on the command line is not a number of bytes"}},
        {"export that cannot be written",
         {"-path", Root, "-fname", "*.txt", "-export", Out + "no/such/folder/x.csv", "-exit"},
         255,
         // Only a file that was written is offered to be opened.
         {"Error: Export to \"" + Out + "no/such/folder/x.csv\" failed: No such file or directory"}},
        {"invalid contents expression",
         {"-path", Root, "-regex", "ab(c", "-export", "r.csv", "-exit"},
         255,
         {"Error: The regular expression \"ab(c\" is not valid: missing closing parenthesis (at offset 4)"}},
        {"invalid path expression",
         {"-pathregex", "x{2,1}", "-pathregexdrives", "C", "-exit"},
         255,
         {"Error: The regular expression \"x{2,1}\" is not valid: "}},
        {"control characters of a name shown as escapes",
         {"-path", Root + "esc\x1b[2J\x08" + QChar(0x9B) + "/", "-path", Root, "-fname", "*.txt", "-exit"},
         6,
         {"Warning: The search path \"" + Root + "esc\\x1b[2J\\x08\\x9b/\" does not exist"}},
        {"one search path missing",
         {"-path", missing, "-path", Root, "-fname", "*.txt", "-exit"},
         6,
         {"Warning: The search path \"" + missing + "\" does not exist"}},
        {"every search path missing",
         {"-path", missing, "-fname", "*.txt", "-export", "m.csv", "-exit"},
         255,
         {"Warning: The search path \"" + missing + "\" does not exist",
          "Error: None of the search paths could be read"}},
        {"a file as search path",
         {"-path", Root + "plain.txt", "-exit"},
         255,
         {"Warning: The search path \"" + Root + "plain.txt/\" could not be read: Not a directory",
          "Error: None of the search paths could be read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = Start(c.Args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, c.Status) << run.Errors.toStdString();
        QStringList lines = run.Errors.split(u'\n');
        ASSERT_EQ(lines.takeLast(), QString()) << run.Errors.toStdString();
        // A sanitizer build's runtime adds its own notes ("==pid==WARNING: ...").
        lines.removeIf([](const QString& aLine) {
            return QRegularExpression(QStringLiteral("^==\\d+==")).match(aLine).hasMatch();
        });
        ASSERT_EQ(lines.size(), c.Lines.size()) << run.Errors.toStdString();
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.Lines[i])) << lines[i].toStdString();
    }
    // Nothing was exported from a run that did not happen.
    EXPECT_FALSE(QFile::exists(Out + "r.csv"));
    EXPECT_FALSE(QFile::exists(Out + "m.csv"));
}

// A command line with any complaint runs nothing: one line for each, the
// error status, no search, no export (an earlier export stays as it was), and
// no settings read or written.
TEST_F(Program, ACommandLineWithAComplaintDoesNothing) {
    const QString unknown = QStringLiteral("Error: Unknown command line parameter: ");
    const QString sizeWarning = QStringLiteral("Warning: The minimum file size passed on the command line is not a number");
    const struct {
        const char* Name;
        QStringList Args; // "-export keep.csv" and "-exit" are added where missing
        QStringList Lines; // the start of each line
    } cases[] = {
        {"unknown option after -exit", {"-path", Root, "-exit", "-foo"}, {unknown + "-foo"}},
        {"unknown option before -exit", {"-foo", "-path", Root}, {unknown + "-foo"}},
        {"a value missing", {"-path", Root, "-exit", "-export", "keep.csv", "-fname"}, {unknown + "-fname"}},
        {"an empty folder", {"-path", ""}, {"Error: -path: the folder to search is empty"}},
        {"a date that does not read",
         {"-path", Root, "-minmdate", "32 Foo 2025"},
         {"Warning: The minimum file modification date passed on the command line is in the wrong format."}},
        {"a size with a unit", {"-path", Root, "-minsize", "10KB"}, {sizeWarning}},
        {"no folder at all", {"-fname", "*"}, {"Error: No folder to search"}},
        {"an empty path expression", {"-pathregex", ""}, {"Error: -pathregex: the folder to search is empty"}},
        {"a blank path expression", {"-pathregex", " "}, {"Error: -pathregex: the folder to search is empty"}},
        {"a path expression without a value", {"-exit", "-export", "keep.csv", "-pathregex"}, {unknown + "-pathregex"}},
        {"an empty export file", {"-path", Root, "-exit", "-export", ""}, {"Error: -export: the file to export to is empty"}},
        {"rows per file not a number", {"-path", Root, "-exportsplit", "abc"}, {"Error: -exportsplit: not a number of rows per file"}},
        {"rows per file beyond 64 bits",
         {"-path", Root, "-exportsplit", "9223372036854775808"},
         {"Error: -exportsplit: not a number of rows per file"}},
        {"rows per file too few", {"-path", Root, "-exportsplit", "1"}, {"Error: -exportsplit: not a number of rows per file"}},
        {"rows per file just too few", {"-path", Root, "-exportsplit", "1023"}, {"Error: -exportsplit: "}},
        {"rows per file negative", {"-path", Root, "-exportsplit", "-1"}, {"Error: -exportsplit: "}},
        {"columns not a number", {"-path", Root, "-exportcols", "abc"}, {"Error: -exportcols: not a mask of result columns"}},
        {"columns beyond 32 bits", {"-path", Root, "-exportcols", "2147483648"}, {"Error: -exportcols: "}},
        {"no column", {"-path", Root, "-exportcols", "0"}, {"Error: -exportcols: not a mask of result columns to export (bits 0 and 3 to 18, from 1 to 524287): 0"}},
        {"only columns never exported", {"-path", Root, "-exportcols", "6"}, {"Error: -exportcols: "}},
        {"attributes not a number", {"-path", Root, "-attrs", "zz"}, {"Error: -attrs: not a mask of file attributes"}},
        {"attribute rule out of range", {"-path", Root, "-attrshow", "77"}, {"Error: -attrshow: not an attribute rule (a number from 0 to 6): 77"}},
        {"sort column out of range", {"-path", Root, "-sortcol", "99"}, {"Error: -sortcol: not a result column to sort by"}},
        {"sort column negative", {"-path", Root, "-sortcol", "-1"}, {"Error: -sortcol: "}},
        {"a latest date before 1900",
         {"-path", Root, "-maxmdate", "30 Dec 1899"},
         {"Error: -maxmdate: a date bound must be after 30 Dec 1899: 30 Dec 1899"}},
        {"a latest creation date long ago", {"-path", Root, "-maxcdate", "1 Jan 1800"}, {"Error: -maxcdate: "}},
        {"two complaints, two lines",
         {"-path", Root, "-sortcol", "x", "-bogus"},
         {"Error: -sortcol: ", unknown + "-bogus"}},
        {"no -exit and no display: ends before the search",
         {"-path", Root, "-export", "keep.csv"},
         {"Trawlex: there is no display to show the window on"}},
    };
    const QByteArray kept = "earlier export";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Out + "keep.csv");
        Tree.CreateFile("out/keep.csv", kept, FixedTime);
        QStringList args = c.Args;
        if (!args.contains("-export"))
            args = QStringList{"-export", "keep.csv"} + args;
        if (!args.contains("-exit") && !QString::fromLatin1(c.Name).startsWith("no -exit"))
            args << "-exit";
        const TRun run = Start(args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, 255) << run.Errors.toStdString();
        QStringList lines = run.Errors.split(u'\n');
        EXPECT_EQ(lines.takeLast(), QString()) << run.Errors.toStdString();
        lines.removeIf([](const QString& aLine) {
            return QRegularExpression(QStringLiteral("^==\\d+==")).match(aLine).hasMatch();
        });
        ASSERT_EQ(lines.size(), c.Lines.size()) << run.Errors.toStdString();
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.Lines[i])) << lines[i].toStdString();
        EXPECT_EQ(OutFiles(), QStringList{"keep.csv"});
        QFile file(Out + "keep.csv");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), kept);
        EXPECT_FALSE(QFileInfo::exists(Home + ".local/share/Vantorel/Trawlex/settings.tvx"))
            << "no settings read or written";
    }
}

// A search that ends by itself with no display creates no window, nor the
// GUI application a window needs: a platform plug-in that does not exist
// changes nothing, and the settings are written back all the same.
TEST_F(Program, AnUnattendedRunNeedsNoWindowSystem) {
    ExtraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=no-such-platform"),
                        QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH=") + Tree.Path("no-plugins")};
    const TRun refused = Start({"-path", Root, "-export", "r.csv", "-exit", "-minsize", "x"});
    ASSERT_TRUE(refused.Finished);
    EXPECT_EQ(refused.Status, 255) << refused.Errors.toStdString();
    EXPECT_TRUE(refused.Errors.startsWith("Warning: The minimum file size passed on the command line is not a number"))
        << refused.Errors.toStdString();
    const TRun run = Start({"-path", Root, "-fname", "*.txt", "-export", "w.csv", "-exportcols",
                            QString::number(1 << 17), "-exit"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Status, 6) << run.Errors.toStdString();
    EXPECT_EQ(ReadCsv(Out + "w.csv").count(QStringLiteral("\r\n")), 7) << "a caption and six rows";
    EXPECT_TRUE(QFileInfo::exists(Home + ".local/share/Vantorel/Trawlex/settings.tvx"));
    const TRun found = Start({"-path", Root, "-fname", "*.log", "-exit"});
    EXPECT_EQ(found.Status, 1) << found.Errors.toStdString();
    EXPECT_EQ(found.Errors, QString());
}

// A saved search run with "-exit" where no window can be shown is the same
// unattended run: no widget library is loaded, even with a platform plug-in
// that could not start, and a saved search that cannot be read fails it with
// its line.
TEST_F(Program, ASavedSearchWithExitRunsWithoutAWindow) {
    const QString settingsFolder = Home + ".local/share/Vantorel/Trawlex/";
    ASSERT_TRUE(QDir().mkpath(settingsFolder + "ShortcutData"));
    TSearchSettings saved;
    ResetSearchSettings(saved);
    saved.SearchPath = QStringList{Root};
    saved.FilenameFilter = QStringLiteral("*.txt");
    ASSERT_TRUE(SaveSearchSettings(settingsFolder + "ShortcutData/mine.data", saved));
    // A script runs only in the search window: refused rather than left out.
    ASSERT_TRUE(SaveSearchSettings(settingsFolder + "ShortcutData/scripted.data", saved,
                                   QStringLiteral("function IncludeFile: Boolean;\nbegin\n  Result := False;\nend;\n")));
    const QString debugFolder = Tree.Path("ld-debug/");
    ASSERT_TRUE(QDir().mkpath(debugFolder));
    // The loader names every object it loads, the window module and the widget library included.
    ExtraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("LD_DEBUG=libs"),
                        QStringLiteral("LD_DEBUG_OUTPUT=") + debugFolder + "run"};
    const struct {
        const char* Name;
        QStringList Args;
        int Status;
        QStringList Errors;
    } cases[] = {
        {"found", {"-data", "mine.data", "-exit"}, 6, {}},
        {"missing", {"-data", "gone.data", "-exit"}, 255, {"Error: Unable to load data for shortcut gone.data!"}},
        {"with a script",
         {"-data", "scripted.data", "-exit"},
         255,
         {"Error: The saved search scripted.data filters with a script, which runs only in the search window: "
          "start it with a display, or save the search without the script"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString& name : QDir(debugFolder).entryList(QDir::Files))
            QFile::remove(debugFolder + name);
        const TRun run = Start(c.Args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, c.Status) << run.Errors.toStdString();
        EXPECT_EQ(ErrorLines(run.Errors), c.Errors);
        QByteArray loaded;
        for (const QString& name : QDir(debugFolder).entryList(QDir::Files)) {
            QFile file(debugFolder + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            loaded += file.readAll();
        }
        ASSERT_TRUE(loaded.contains("libQt6Core")) << "the loader's record is there";
        for (const char* library : {"libtrawlex_window", "libQt6Widgets", "libQt6Gui", "libxcb"})
            EXPECT_FALSE(loaded.contains(library)) << library;
    }
}

// The crypto library is loaded by the first hash, not by every start.
TEST_F(Program, OnlyARunThatHashesLoadsTheCryptoLibrary) {
    const QString debugFolder = Tree.Path("ld-debug/");
    ASSERT_TRUE(QDir().mkpath(debugFolder));
    ExtraEnvironment = {QStringLiteral("LD_DEBUG=libs"), QStringLiteral("LD_DEBUG_OUTPUT=") + debugFolder + "run"};
    for (const bool hash : {false, true}) {
        SCOPED_TRACE(hash);
        for (const QString& name : QDir(debugFolder).entryList(QDir::Files))
            QFile::remove(debugFolder + name);
        QStringList args = {"-path", Root, "-fname", "plain.txt", "-export", "h.csv", "-noheader", "-exit"};
        if (hash)
            args << "-hash";
        const TRun run = Start(args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, 1) << run.Errors.toStdString();
        QByteArray loaded;
        for (const QString& name : QDir(debugFolder).entryList(QDir::Files)) {
            QFile file(debugFolder + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            loaded += file.readAll();
        }
        ASSERT_TRUE(loaded.contains("libQt6Core")) << "the loader's record is there";
        EXPECT_EQ(loaded.contains("libcrypto"), hash);
        // MD5 of the file's one byte "x".
        EXPECT_EQ(ReadCsv(Out + "h.csv").contains(QStringLiteral("9DD4E461268C8034F5C8564E155C67A6")), hash);
    }
}

// Qt Network (with its TLS, proxy and Kerberos libraries) serves only the
// update check: a start with the window loads it no more than one without.
TEST_F(Program, TheWindowStartsWithoutTheNetworkLibrary) {
    const QString debugFolder = Tree.Path("ld-debug/");
    ASSERT_TRUE(QDir().mkpath(debugFolder));
    ExtraEnvironment = {QStringLiteral("DISPLAY=:trawlex-test"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                        QStringLiteral("ASAN_OPTIONS=detect_leaks=0"), QStringLiteral("LD_DEBUG=libs"),
                        QStringLiteral("LD_DEBUG_OUTPUT=") + debugFolder + "run"};
    const TRun run = Start({"-path", Root, "-fname", "*.txt", "-exit"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Status, 6) << run.Errors.toStdString();
    QByteArray loaded;
    for (const QString& name : QDir(debugFolder).entryList(QDir::Files)) {
        QFile file(debugFolder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        loaded += file.readAll();
    }
    ASSERT_TRUE(loaded.contains("libtrawlex_window")) << "the window module was loaded";
    ASSERT_TRUE(loaded.contains("libQt6Widgets"));
    EXPECT_FALSE(loaded.contains("libQt6Network"));
    EXPECT_FALSE(loaded.contains("libtrawlex_network"));
}

// A window shown for a run that ends by itself ("-exit") writes back the
// stored columns and sort at its close; its first save writes the same, so
// an unchanged settings file is not replaced by a second such run.
TEST_F(Program, AShownUnattendedRunKeepsUnchangedSettings) {
    ExtraEnvironment = {QStringLiteral("DISPLAY=:trawlex-test"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                        QStringLiteral("ASAN_OPTIONS=detect_leaks=0")};
    // (The window takes a display it cannot reach as none: it runs unattended.)
    const QStringList args = {"-path", Root, "-fname", "*.txt", "-exit"};
    const TRun first = Start(args);
    ASSERT_TRUE(first.Finished);
    ASSERT_EQ(first.Status, 6) << first.Errors.toStdString();
    // Dated back: a file written again would bear the time of the run.
    const QString settings = Home + ".local/share/Vantorel/Trawlex/settings.tvx";
    const timespec times[2] = {{FixedTime.toSecsSinceEpoch(), 0}, {FixedTime.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, EncodeFileName(settings).constData(), times, 0), 0);
    const TRun second = Start(args);
    ASSERT_TRUE(second.Finished);
    EXPECT_EQ(second.Status, 6) << second.Errors.toStdString();
    EXPECT_EQ(QFileInfo(settings).lastModified().toUTC(), FixedTime);
}

TEST_F(Program, PassesAfterTheWalkFilterAndFillTheRows) {
    Tree.CreateFile("tree/post/a.txt", "needle one\n", FixedTime);
    Tree.CreateFile("tree/post/b.txt", "needle one\n", FixedTime);
    Tree.CreateFile("tree/post/c.txt", "nothing\n", FixedTime);
    Tree.CreateFile("tree/post/d.txt", "a needle two\n", FixedTime);
    const QString fileName = QString::number(1 << 17);
    // SHA-256 of "needle one\n".
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash("needle one\n", QCryptographicHash::Sha256).toHex().toUpper());
    const struct {
        const char* Name;
        QStringList Args;
        int Status;
        QString Csv;
    } cases[] = {
        {"contents", {"-search", "needle"}, 3, Line({"Filename"}) + Line({"a.txt"}) + Line({"b.txt"}) + Line({"d.txt"})},
        {"regular expression", {"-regex", "needle\\s+t.o"}, 1, Line({"Filename"}) + Line({"d.txt"})},
        {"letter case", {"-search", "NEEDLE", "-case"}, 0, Line({"Filename"})},
        // Duplicates only sorts by hash; equal hashes keep the order the walk found them in.
        {"duplicates only, with their hash",
         {"-sha2", "-dupes", "-exportcols", QString::number((1 << 17) | (1 << 9))},
         2,
         Line({"Filename", "Hash"}) + Line({"a.txt", hash}) + Line({"b.txt", hash})},
    };
    // The lines of an export with the rows in name order.
    const auto byName = [](const QString& aCsv) {
        QStringList lines = aCsv.split(QStringLiteral("\r\n"));
        if (lines.size() > 2)
            std::sort(lines.begin() + 1, lines.end() - 1);
        return lines;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Out + "p.csv");
        const TRun run = Start(QStringList{"-path", Root + "post", "-fname", "*.txt", "-export", "p.csv",
                                           "-exportcols", fileName} +
                               c.Args + QStringList{"-exit"});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, c.Status) << run.Errors.toStdString();
        EXPECT_EQ(byName(ReadCsv(Out + "p.csv")), byName(c.Csv));
    }

    // The tag pass fills the MP3 columns (exported after the name columns).
    const TRun tags = Start({"-path", Root, "-fname", "*.mp3", "-mp3", "-export", "t.csv", "-exportcols",
                             QString::number((1 << 17) | (1 << 11) | (1 << 12)), "-exit"});
    EXPECT_EQ(tags.Status, 1) << tags.Errors.toStdString();
    EXPECT_EQ(ReadCsv(Out + "t.csv"),
              Line({"Filename", "MP3 Title", "MP3 Artist"}) + Line({"song.mp3", "A Title", "An Artist"}));
}

// Parts are put in place together: none holds only its caption (or only the
// byte-order mark), parts of an earlier export of the same name beyond them
// go, and a part that fails leaves every earlier file as it was.
TEST_F(Program, SplitExportsLeaveNoStaleOrEmptyParts) {
    for (int i = 0; i < 1023; ++i)
        Tree.CreateFile(QStringLiteral("tree/many/m%1.dat").arg(i, 4, 10, QChar(u'0')), "", FixedTime);
    const QString name = QString::number(1 << 17);
    const QStringList base = {"-path", Root + "many", "-fname", "*.dat", "-exportsplit", "1024",
                              "-exportcols", name, "-exit"};
    const QByteArray bom("\xFF\xFE");
    const struct {
        const char* Name;
        QStringList Args;
        QStringList Before; // files made first: parts of an earlier export
        int Status;
        QStringList Files;
    } cases[] = {
        {"the last row fills the part", {"-export", "x.csv"}, {}, 254, {"x.csv"}},
        {"earlier parts go", {"-export", "x.csv"}, {"x.1.csv", "x.2.csv"}, 254, {"x.csv"}},
        {"a file of another kind stays", {"-export", "x.csv"}, {"x.1.csv", "x.2.csv", "!x.3.csv"}, 254,
         {"x.3.csv", "x.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString& file : OutFiles())
            QFile::remove(Out + file);
        for (const QString& before : c.Before)
            Tree.CreateFile("out/" + QString(before).remove(u'!'), before.startsWith(u'!') ? "notes" : bom + "x");
        const TRun run = Start(base + c.Args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, c.Status) << run.Errors.toStdString();
        EXPECT_EQ(OutFiles(), c.Files);
    }
    // 1024 rows without captions fill exactly one part.
    Tree.CreateFile("tree/many/extra.dat", "", FixedTime);
    for (const QString& file : OutFiles())
        QFile::remove(Out + file);
    const TRun full = Start(base + QStringList{"-export", "y.csv", "-noheader"});
    EXPECT_EQ(full.Status, 254) << full.Errors.toStdString();
    EXPECT_EQ(OutFiles(), QStringList{"y.csv"});
    EXPECT_EQ(ReadCsv(Out + "y.csv").count(QStringLiteral("\r\n")), 1024);

    // Part 1 cannot be written (a folder has its name): part 0 stays as it was.
    Tree.CreateFile("out/y.csv", "earlier", FixedTime);
    QDir().mkpath(Out + "y.1.csv");
    Tree.CreateFile("tree/many/extra2.dat", "", FixedTime);
    const TRun failed = Start(base + QStringList{"-export", "y.csv", "-noheader"});
    EXPECT_EQ(failed.Status, 255) << failed.Errors.toStdString();
    QFile kept(Out + "y.csv");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier");
    EXPECT_EQ(OutFiles(), QStringList{"y.csv"}) << "no temporary stays";
}

// The options that show extra columns (-mp3, -ver, -hash) and a sort of
// their own show them for their run only: the stored layout stays, so a
// later export without -exportcols has the columns it had before.
TEST_F(Program, TheSameCommandLineGivesTheSameCsv) {
    const QStringList args = {"-path", Root, "-fname", "plain.txt", "-export", "same.csv", "-exit"};
    const TRun before = Start(args);
    ASSERT_EQ(before.Status, 1) << before.Errors.toStdString();
    const QString first = ReadCsv(Out + "same.csv");
    const QString settings = Home + ".local/share/Vantorel/Trawlex/settings.tvx";
    QFile stored(settings);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray storedBefore = stored.readAll();
    stored.close();

    const TRun extras = Start({"-path", Root, "-fname", "plain.txt", "-mp3", "-ver", "-hash", "-sortcol", "3",
                               "-sortdesc", "-export", "extras.csv", "-exit"});
    ASSERT_EQ(extras.Status, 1) << extras.Errors.toStdString();
    EXPECT_TRUE(ReadCsv(Out + "extras.csv").contains("MP3 Title")) << "shown for this run";
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), storedBefore);
    stored.close();

    const TRun after = Start(args);
    ASSERT_EQ(after.Status, 1) << after.Errors.toStdString();
    EXPECT_EQ(ReadCsv(Out + "same.csv"), first);
}

TEST_F(Program, FullDiskGivesTheErrorStatusAndNoPartialFile) {
    for (int i = 0; i < 2000; ++i)
        Tree.CreateFile(QStringLiteral("tree/many/m%1.dat").arg(i), "", FixedTime);
    // The settings files stay small; the export does not fit.
    const TRun run =
        Start({"-path", Root, "-export", "full.csv", "-exportcols", "1", "-exit"}, "C.UTF-8", [] {
            const rlimit limit{40000, 40000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Status, 255) << run.Errors.toStdString();
    EXPECT_EQ(OutFiles(), QStringList{});
}

TEST_F(Program, ReadOnlySettingsFolderNeitherHangsNorLosesTheLastSearch) {
    const QString settingsFolder = Home + ".local/share/Vantorel/Trawlex/";
    QDir().mkpath(settingsFolder);
    // Remember the last search (line 26 of the settings file) and keep one.
    QStringList lines;
    for (int i = 0; i < 27; ++i)
        lines << QString();
    lines[25] = "-1";
    QFile settings(settingsFolder + "settings.tvx");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(lines.join("\r\n").toUtf8() + "\r\n");
    settings.close();
    const QByteArray lastSearch = "5\r\nkept as it was\r\n";
    QFile srch(settingsFolder + "settings.tvx.srch");
    ASSERT_TRUE(srch.open(QIODevice::WriteOnly));
    srch.write(lastSearch);
    srch.close();
    for (const QString& folder :
         {settingsFolder, Home + ".local/share/Vantorel/", Home + ".local/share/", Home + ".local/", Home})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    QFile::setPermissions(Out, QFileDevice::Permissions(0x7777));
    QFile::setPermissions(Tree.Root(), QFileDevice::Permissions(0x7755));

    // Root writes anywhere: the program then runs as an ordinary user.
    TRun run;
    if (::geteuid() == 0)
        run = Start({"-path", Root, "-fname", "*.txt", "-exit"}, "C.UTF-8", nullptr, "/usr/bin/setpriv",
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QStringLiteral(TRAWLEX_PROGRAM)});
    else
        run = Start({"-path", Root, "-fname", "*.txt", "-exit"});
    ASSERT_TRUE(run.Finished);
    // An error of an unattended run fails it.
    EXPECT_EQ(run.Status, 255) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains("The program settings could not be saved to:"))
        << run.Errors.toStdString();
    QFile again(settingsFolder + "settings.tvx.srch");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), lastSearch);
    EXPECT_EQ(QDir(settingsFolder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Settings that would be written unchanged are not written again, yet a
// settings file the user may not write is still reported at once.
TEST_F(Program, UnchangedSettingsThatCannotBeSavedAreStillReported) {
    const QStringList args = {"-path", Root, "-fname", "*.txt", "-exit"};
    TRun first = Start(args);
    ASSERT_TRUE(first.Finished);
    ASSERT_EQ(first.Status, 6) << first.Errors.toStdString();
    ASSERT_FALSE(first.Errors.contains("could not be saved")) << first.Errors.toStdString();
    const QString settingsFolder = Home + ".local/share/Vantorel/Trawlex/";
    const QStringList files = QDir(settingsFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_GE(files.size(), 6) << files.join(u' ').toStdString();
    QMap<QString, QByteArray> before;
    for (const QString& name : files) {
        QFile file(settingsFolder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before[name] = file.readAll();
    }
    // The same run again changes nothing: no file is replaced.
    const auto inode = [&](const QString& aName) {
        struct stat st {};
        return ::stat(EncodeFileName(settingsFolder + aName).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t settingsInode = inode("settings.tvx");
    TRun second = Start(args);
    ASSERT_TRUE(second.Finished);
    EXPECT_EQ(second.Status, 6) << second.Errors.toStdString();
    EXPECT_EQ(inode("settings.tvx"), settingsInode);

    // Readable by everybody, writable by nobody but their owner.
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions folder = readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (const QString& name : files)
        QFile::setPermissions(settingsFolder + name, readable);
    for (const QString& path :
         {settingsFolder, Home + ".local/share/Vantorel/", Home + ".local/share/", Home + ".local/", Home})
        QFile::setPermissions(path, folder);
    QFile::setPermissions(Tree.Root(), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(Out, QFileDevice::Permissions(0x7777));
    QFile::setPermissions(Runtime, QFileDevice::Permissions(0x7777));
    TRun third;
    if (::geteuid() == 0)
        third = Start(args, "C.UTF-8", nullptr, "/usr/bin/setpriv",
                      {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QStringLiteral(TRAWLEX_PROGRAM)});
    else
        third = Start(args);
    ASSERT_TRUE(third.Finished);
    EXPECT_EQ(third.Status, 255) << third.Errors.toStdString();
    EXPECT_EQ(third.Errors.count("The program settings could not be saved to:"), 1) << third.Errors.toStdString();
    for (const QString& name : files) {
        QFile file(settingsFolder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before[name]) << name.toStdString();
    }
}

// A folder the walk cannot read leaves one line with the system's reason;
// the rest is searched and exported, and the status stays the row count.
TEST_F(Program, AFolderThatCannotBeReadLeavesALine) {
    Tree.CreateFile("tree/locked/hidden.txt", "x", FixedTime);
    Tree.CreateFile("tree/sub/locked2/deeper/hidden2.txt", "x", FixedTime);
    // A name that is not UTF-8 shows its odd byte as U+FFFD, not as a "?" a name can hold.
    const QString odd = Root + DecodeFileName(QByteArray("odd\xFF"));
    ASSERT_EQ(::mkdir(EncodeFileName(odd).constData(), 0755), 0);
    const QString locked[] = {Root + "locked", Root + "sub/locked2", odd};
    for (const QString& folder : locked)
        ASSERT_EQ(::chmod(EncodeFileName(folder).constData(), 0), 0);
    const QStringList args = {"-path", Root, "-fname", "*.txt", "-export", "l.csv", "-exit"};
    TRun run;
    if (::geteuid() == 0) {
        // Root reads anything: the program runs as an ordinary user, in folders of its own.
        QFile::setPermissions(Tree.Root(), QFileDevice::Permissions(0x7755));
        for (const QString& folder : {Home, Out, Runtime})
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        run = Start(args, "C.UTF-8", nullptr, "/usr/bin/setpriv",
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QStringLiteral(TRAWLEX_PROGRAM)});
    } else {
        run = Start(args);
    }
    for (const QString& folder : locked)
        ::chmod(EncodeFileName(folder).constData(), 0755);
    ::rmdir(EncodeFileName(odd).constData());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Status, 6) << run.Errors.toStdString();
    QStringList lines = run.Errors.split(u'\n');
    lines.removeIf([](const QString& aLine) {
        return aLine.isEmpty() || QRegularExpression(QStringLiteral("^==\\d+==")).match(aLine).hasMatch() ||
               aLine.contains(QStringLiteral("could not be saved")); // the shared settings folder
    });
    EXPECT_EQ(
        lines,
        QStringList({"Warning: The folder \"" + Root + "locked/\" could not be read: Permission denied",
                     "Warning: The folder \"" + Root + "odd\uFFFD/\" could not be read: Permission denied",
                     "Warning: The folder \"" + Root + "sub/locked2/\" could not be read: Permission denied",
                     "Warning: Would you like to open file \"l.csv\"? [No]"}));
    EXPECT_FALSE(run.Errors.contains(QStringLiteral("odd?"))) << run.Errors.toStdString();
    EXPECT_EQ(ReadCsv(Out + "l.csv").count(QStringLiteral("\r\n")), 7) << "a caption and six rows";
}

// A found file that a pass on the rows cannot read leaves one line with the
// system's reason: no hash, so never a duplicate, or no tag. A file of a size
// no other has is not read for duplicates, so it leaves none there.
TEST_F(Program, AFileThatCannotBeReadLeavesALine) {
    Tree.CreateFile("tree/dupes/a.txt", "same\n", FixedTime);
    Tree.CreateFile("tree/dupes/b.txt", "same\n", FixedTime);
    const QString locked[] = {Tree.CreateFile("tree/dupes/locked.txt", "same\n", FixedTime),
                              Tree.CreateFile("tree/dupes/lonely.txt", "a size of its own\n", FixedTime),
                              Tree.CreateFile("tree/dupes/locked.mp3", QByteArray(300, 'x'), FixedTime)};
    for (const QString& file : locked)
        ASSERT_EQ(::chmod(EncodeFileName(file).constData(), 0), 0);
    const auto line = [this](const char* aName) {
        return "Warning: The file \"" + Root + "dupes/" + aName + "\" could not be read: Permission denied";
    };
    const QString asked = QStringLiteral("Warning: Would you like to open file \"f.csv\"? [No]");
    const struct {
        const char* Name;
        QStringList Args;
        int Status;
        QStringList Lines; // sorted
    } cases[] = {
        {"duplicates only, MD5", {"-hash", "-dupes"}, 2, {line("locked.txt"), asked}},
        {"duplicates only, SHA-256", {"-sha2", "-dupes"}, 2, {line("locked.txt"), asked}},
        {"hashes of every file",
         {"-sha2"},
         5,
         {line("locked.mp3"), line("locked.txt"), line("lonely.txt"), asked}},
        {"MP3 tags", {"-mp3"}, 5, {line("locked.mp3"), asked}},
    };
    if (::geteuid() == 0) {
        // Root reads anything: the program runs as an ordinary user, in folders of its own.
        QFile::setPermissions(Tree.Root(), QFileDevice::Permissions(0x7755));
        for (const QString& folder : {Home, Out, Runtime})
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Out + "f.csv");
        const QStringList args =
            QStringList{"-path", Root + "dupes", "-fname", "*", "-nofolders", "-export", "f.csv"} + c.Args +
            QStringList{"-exit"};
        const TRun run = ::geteuid() == 0 ? Start(args, "C.UTF-8", nullptr, "/usr/bin/setpriv",
                                                  {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                                   QStringLiteral(TRAWLEX_PROGRAM)})
                                          : Start(args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Status, c.Status) << run.Errors.toStdString();
        QStringList lines = run.Errors.split(u'\n');
        lines.removeIf([](const QString& aLine) {
            return aLine.isEmpty() ||
                   QRegularExpression(QStringLiteral("^==\\d+==")).match(aLine).hasMatch() ||
                   aLine.contains(QStringLiteral("could not be saved")); // the shared settings folder
        });
        lines.sort(); // the walk's order is the folder's own
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(ReadCsv(Out + "f.csv").count(QStringLiteral("\r\n")), c.Status + 1)
            << "a caption and the rows";
    }
    for (const QString& file : locked)
        ::chmod(EncodeFileName(file).constData(), 0644);
}

// Laptop screens of about 1280 by 720 logical pixels, less a panel: each
// window with its title bar fits the work area, at scale 1 and 1.5 (the
// picture tool prints every window's least size beside the work area).
TEST_F(Program, EveryWindowFitsASmallLaptopScreen) {
    const struct {
        const char* Scale;
        int Width, Height; // the screen's pixels less a panel
    } screens[] = {{"1", 1366, 728}, {"1.5", 1920, 1035}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.Scale);
        const QString config = Tree.CreateFile(QStringLiteral("screen-%1.json").arg(screen.Scale),
                                               QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, "
                                                              "\"y\": 0, \"width\": %1, \"height\": %2, "
                                                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                                                   .arg(screen.Width)
                                                   .arg(screen.Height)
                                                   .toUtf8());
        QProcess tool;
        QProcessEnvironment env = Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.insert("QT_SCALE_FACTOR", QString::fromLatin1(screen.Scale));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(TRAWLEX_SHOTS_TOOL), {Tree.Path(QStringLiteral("shots")), QStringLiteral("x-")});
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QRegularExpression line(QStringLiteral("^(.*): least (\\d+)x(\\d+), screen work area (\\d+)x(\\d+)$"));
        int windows = 0;
        for (const QString& text : QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n')) {
            const QRegularExpressionMatch m = line.match(text);
            if (!m.hasMatch())
                continue;
            ++windows;
            constexpr int titleBar = 40;
            EXPECT_LE(m.captured(2).toInt(), m.captured(4).toInt()) << text.toStdString();
            EXPECT_LE(m.captured(3).toInt() + titleBar, m.captured(5).toInt()) << text.toStdString();
        }
        EXPECT_EQ(windows, 4); // both layouts of the search window, the expert one twice, the main window
    }
}

// Whether the process has its handler for the signal in place.
bool CatchesSignal(qint64 aPid, int aSignal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(aPid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (aSignal - 1)) & 1;
    return false;
}

// An export into a pipe whose reader has gone (a pipeline cut short) fails
// with a line that says so and the error status, never a silent end.
TEST_F(Program, AnExportIntoAClosedPipeSaysSo) {
    // Standard output is a pipe nobody reads, with SIGPIPE as a shell leaves it.
    const TRun run = Start({"-path", Root, "-export", "/dev/stdout", "-exit"}, "C.UTF-8", [] {
        int fds[2];
        if (::pipe(fds) == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
        }
        ::signal(SIGPIPE, SIG_DFL);
    });
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Status, 255) << run.Errors.toStdString();
    EXPECT_TRUE(
        run.Errors.contains(QStringLiteral("Error: Export to \"/dev/stdout\" failed: Broken pipe\n")))
        << run.Errors.toStdString();
}

// A stop while the export waits (for a FIFO's reader, for room in a pipe no
// one empties) is heard at once: the run ends with the error status and one
// line, and no temporary stays.
TEST_F(Program, EveryStopDuringAnExportIsHeardAndSaid) {
    for (int i = 0; i < 1100; ++i)
        Tree.CreateFile(QStringLiteral("tree/many/m%1.dat").arg(i, 4, 10, QChar(u'0')), "", FixedTime);
    const QString fifo = Out + "fifo";
    ASSERT_EQ(::mkfifo(EncodeFileName(fifo).constData(), 0600), 0);
    const struct {
        const char* Name;
        int Signal;
        bool Reader; // a reader that reads nothing
    } cases[] = {
        {"SIGTERM, no reader", SIGTERM, false},
        {"SIGHUP, no reader", SIGHUP, false},
        {"SIGINT, no reader", SIGINT, false},
        {"SIGTERM, a full pipe", SIGTERM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString settings = Home + ".local/share/Vantorel/Trawlex/settings.tvx";
        QFile::remove(settings);
        const int reader = c.Reader ? ::open(EncodeFileName(fifo).constData(), O_RDONLY | O_NONBLOCK) : -1;
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(Out);
        process.start(QStringLiteral(TRAWLEX_PROGRAM), {"-path", Root, "-export", fifo, "-exit"});
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!CatchesSignal(process.processId(), c.Signal) && waited.elapsed() < 60000)
            QThread::msleep(5);
        if (c.Reader) {
            // Until the pipe holds as much as it takes (its pages are not
            // all filled to the byte) and the export waits for room.
            int queued = 0;
            while (waited.elapsed() < 60000 && (::ioctl(reader, FIONREAD, &queued) != 0 || queued < 32768))
                QThread::msleep(20);
            EXPECT_GE(queued, 32768);
            QThread::msleep(300);
        } else {
            // The search of this small tree is over long before the wait ends.
            while (waited.elapsed() < 60000 && !QFileInfo::exists(settings))
                QThread::msleep(20);
            QThread::msleep(1000);
        }
        ::kill(pid_t(process.processId()), c.Signal);
        const bool ended = process.waitForFinished(20000);
        if (!ended)
            process.kill();
        if (reader >= 0)
            ::close(reader);
        ASSERT_TRUE(ended) << "the stop was not heard";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 255);
        const QStringList lines = ErrorLines(QString::fromUtf8(process.readAllStandardError()));
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("Error: Export to \"" + fifo +
                                        "\" failed: the program was asked to end before the export was complete"))
            << lines[0].toStdString();
        EXPECT_EQ(OutFiles(), QStringList{}) << "no temporary stays (the FIFO is no regular file)";
    }
}

TEST_F(Program, ATerminationBeforeTheSearchEndsTheRunWithNothingDone) {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(Out);
    process.start(QStringLiteral(TRAWLEX_PROGRAM), {"-path", Root, "-export", "out.csv", "-exit"});
    ASSERT_TRUE(process.waitForStarted());
    // As soon as the program can hear it: long before its start-up has run.
    QElapsedTimer waited;
    waited.start();
    while (!CatchesSignal(process.processId(), SIGTERM) && waited.elapsed() < 20000)
        QThread::usleep(200);
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 255);
    EXPECT_EQ(ErrorLines(QString::fromUtf8(process.readAllStandardError())),
              QStringList{"Error: The program was asked to end (SIGTERM) before the search: nothing was searched "
                          "or exported"});
    EXPECT_EQ(OutFiles(), QStringList{}) << "no search, no export";
    EXPECT_FALSE(QFileInfo::exists(Home + ".local/share/Vantorel/Trawlex/settings.tvx"))
        << "no settings were read, so none are written";
}

} // namespace
} // namespace trawlex
