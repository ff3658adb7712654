// Search shortcuts: the proposed name skips names in use, data files of
// vanished shortcuts are purged, a data-backed shortcut names its data file
// as one argument and is removed when its data cannot be written, a move
// takes only our shortcuts and overwrites nothing, and hostile values travel
// from the search through the entry's Exec line back to the same search.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>

#include "common/CommandLineRoundTrip.h"
#include "common/DesktopValidate.h"
#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "criteria/DriveForm.h"
#include "scripting/editor/ScrMemoEditor.h"
#include "scripting/editor/ScriptPage.h"
#include "search/ResultRows.h"
#include "core/LineFiles.h"
#include "core/SavedSearch.h"
#include "core/ShellLinks.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SearchShortcuts.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopEntryText.h"
#include "platform/FileOperations.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"

namespace trawlex {
namespace {

using test::TXdgEnvironment;

// The space in this path means the Exec line must quote it. ExecOf checks that it comes back as
// one argument.
const QString Program = QStringLiteral("/opt/trawlex dir/trawlex");

// The arguments the entry would start the program with; empty when unreadable.
QStringList ExecOf(const QString& aLink) {
    // An empty list on either failure makes every comparison against an expected argv fail
    // visibly.
    TDesktopEntry entry;
    QStringList argv;
    if (!ReadDesktopEntry(aLink, entry) || !ArgumentsOfExecLine(entry.Exec, argv))
        return {};
    return argv;
}

TEST(SearchShortcuts, TheProposedNameSkipsNamesInUse) {
    TXdgEnvironment env;
    const QString folder = env.Tree().CreateDir(QStringLiteral("Searches"));
    // With nothing in the folder, the default name is proposed unchanged.
    EXPECT_EQ(FreeShortcutName(folder + SDefaultShortcutName), folder + SDefaultShortcutName);
    env.Tree().CreateFile(QStringLiteral("Searches/") + SDefaultShortcutName);
    env.Tree().CreateFile(QStringLiteral("Searches/Trawlex Shortcut0.desktop"));
    // With the bare default and its "0" variant both taken, the next number is used.
    EXPECT_EQ(FreeShortcutName(folder + SDefaultShortcutName), folder + QStringLiteral("Trawlex Shortcut1.desktop"));
    EXPECT_EQ(WithTrailingDelimiter(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
}

TEST(SearchShortcuts, DataShortcutsNameTheirDataAndPurgeOrphans) {
    TXdgEnvironment env;
    const QString folder = env.Tree().CreateDir(QStringLiteral("Searches"));
    const QString data = env.Tree().CreateDir(QStringLiteral("ShortcutData"));
    // Kept.desktop has a data file. Gone.desktop.data has no entry, so it is an orphan.
    env.Tree().CreateFile(QStringLiteral("Searches/Kept.desktop"));
    env.Tree().CreateFile(QStringLiteral("ShortcutData/Kept.desktop.data"), "x");
    env.Tree().CreateFile(QStringLiteral("ShortcutData/Gone.desktop.data"), "x");
    TSearchSettings settings;
    ResetSearchSettings(settings);
    // The space and quotes check that the data file keeps the value exactly.
    settings.FilenameFilter = QStringLiteral("*.txt \"quoted\"");

    for (const bool fromSearchWindow : {true, false}) {
        // The first name starts with a dash and holds a %f field code. It must still reach argv as
        // one argument.
        const QString name = fromSearchWindow ? QStringLiteral("-x %f.desktop") : SDefaultShortcutName;
        // The folder is passed without its trailing '/' here.
        ASSERT_TRUE(CreateDataShortcut(Program, folder.chopped(1), data, name, QStringLiteral("Shortcut to Trawlex"),
                                       fromSearchWindow, settings));
        // Exec names the data file by its name alone, not its full path. The search window case
        // adds -showsearch.
        QStringList expected{Program, QStringLiteral("-data"), name + ShortcutDataSuffix};
        if (fromSearchWindow)
            expected.append(QStringLiteral("-showsearch"));
        EXPECT_EQ(ExecOf(folder + name), expected);
        // An empty string means the written entry passes validation.
        EXPECT_EQ(test::DesktopFileProblems(folder + name), QString());
        TSearchSettings read;
        ResetSearchSettings(read);
        ASSERT_TRUE(LoadSearchSettings(data + name + ShortcutDataSuffix, read));
        EXPECT_EQ(read.FilenameFilter, settings.FilenameFilter);
    }
    // Creating a shortcut purged Gone's data, which has no entry in the folder, and kept Kept's.
    EXPECT_TRUE(FileExists(data + QStringLiteral("Kept.desktop.data")));
    EXPECT_FALSE(FileExists(data + QStringLiteral("Gone.desktop.data")));

    // Data that cannot be written takes its shortcut with it.
    const QString blocked = env.Tree().CreateDir(QStringLiteral("Blocked"));
    // A folder stands where the data file belongs, so writing the data fails.
    env.Tree().CreateDir(QStringLiteral("Blocked/Lost.desktop.data")); // a folder where the file should go
    EXPECT_FALSE(CreateDataShortcut(Program, folder, blocked, QStringLiteral("Lost.desktop"), QString(), false, settings));
    // The entry written before the failed data write has been removed again.
    EXPECT_FALSE(FileExists(folder + QStringLiteral("Lost.desktop")));
}

TEST(SearchShortcuts, AMoveTakesOnlyOurShortcutsAndOverwritesNothing) {
    TXdgEnvironment env;
    const QString oldFolder = env.Tree().CreateDir(QStringLiteral("old"));
    const QString newFolder = env.Tree().CreateDir(QStringLiteral("new"));
    for (const char* name : {"One.desktop", "Two.desktop", "Taken.desktop"})
        ASSERT_TRUE(CreateShellLink(Program, oldFolder + QString::fromLatin1(name), QString(), {QStringLiteral("-exit")}));
    env.Tree().CreateFile(QStringLiteral("old/notes.txt"), "mine");
    // This entry starts another program, so the move must leave it.
    env.Tree().CreateFile(QStringLiteral("old/Browser.desktop"), "[Desktop Entry]\nType=Application\nName=B\nExec=browser %u\n");
    env.Tree().CreateFile(QStringLiteral("new/Taken.desktop"), "already here");

    // The new folder typed without its trailing delimiter.
    const QStringList failed = MoveShortcuts(oldFolder, newFolder.chopped(1), Program);
    // Only Taken.desktop fails, because the target already has a file by that name.
    EXPECT_EQ(failed, QStringList{oldFolder + QStringLiteral("Taken.desktop")});
    for (const char* name : {"One.desktop", "Two.desktop"}) {
        EXPECT_FALSE(FileExists(oldFolder + QString::fromLatin1(name)));
        EXPECT_EQ(ExecOf(newFolder + QString::fromLatin1(name)), (QStringList{Program, QStringLiteral("-exit")}));
        struct stat info {};
        ASSERT_EQ(::stat(EncodeFileName(newFolder + QString::fromLatin1(name)).constData(), &info), 0);
        // The moved entries keep their user execute bit.
        EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    }
    QByteArray kept;
    ASSERT_TRUE(ReadFileContents(newFolder + QStringLiteral("Taken.desktop"), kept));
    EXPECT_EQ(kept, "already here");
    // The failed entry, the plain file and the other program's entry all stay in the old folder.
    for (const char* name : {"Taken.desktop", "notes.txt", "Browser.desktop"})
        EXPECT_TRUE(FileExists(oldFolder + QString::fromLatin1(name))) << name;
}

TEST(SearchShortcuts, HostileValuesTravelThroughTheEntry) {
    TXdgEnvironment env;
    const QString link = env.Tree().Path(QStringLiteral("Search.desktop"));
    // Two locales check that the locale-dependent argument text, such as the date, reads back in
    // the locale it was written in.
    const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)};
    // Quotes, text that looks like an option, percent field codes, shell syntax, a newline, and
    // leading space with semicolon and apostrophe.
    const QString values[] = {
        QStringLiteral("say \"hi\" -fname x"), QStringLiteral("-exit"), QStringLiteral("100% %f %U %%"),
        QStringLiteral("$HOME `id` \\\" \\\\"), QStringLiteral("line one\nline two"), QStringLiteral(" lead; semi'"),
    };
    for (const QString& value : values) {
        for (const QLocale& locale : locales) {
            TSearchSettings s = test::CommandLineStart();
            // Each value goes into every text field at once, as a second search path as well.
            s.SearchPath = {QStringLiteral("/"), value};
            s.FilenameFilter = value;
            s.PathFilter = value;
            s.SearchString = value;
            s.ExtExc.AddStrings(QStringList{value});
            s.HaveMaxMDate = true;
            s.MaxMDate = EncodeTDate(QDate(2026, 12, 31));
            const QStringList arguments = CommandLineArguments(s, locale);
            ASSERT_TRUE(CreateShellLink(Program, link, QStringLiteral("Shortcut to Trawlex"), arguments));
            ASSERT_EQ(test::DesktopFileProblems(link), QString()) << value.toStdString();
            const QStringList argv = ExecOf(link);
            ASSERT_EQ(argv.value(0), Program);
            // Everything after the program name is parsed back with the same locale it was written
            // in.
            const test::TReadBack back = test::ReadBackCommandLine(argv.mid(1), locale);
            EXPECT_TRUE(back.Result.Messages.empty()) << value.toStdString();
            EXPECT_EQ(test::CommandLineDifference(s, back.Settings), QString())
                << value.toStdString() << " " << locale.name().toStdString();
        }
    }
    // A name whose bytes are no UTF-8 cannot be written into an entry: no
    // shortcut rather than a wrong one.
    TSearchSettings s = test::CommandLineStart();
    // The search path holds a lone low surrogate, which no UTF-8 text can carry.
    s.SearchPath = {QStringLiteral("/x/") + QChar(0xDCFF)};
    EXPECT_FALSE(CreateShellLink(Program, link, QString(), CommandLineArguments(s, locales[0])));
}

TEST(SearchShortcuts, TheToolBarCommandSavesTheSearchInTheDefaultFolder) {
    TXdgEnvironment env;
    TfrmMain window({});
    window.StartUpTimer().stop();
    testing::internal::CaptureStderr();
    // Stderr is captured only to keep this run's output out of the test log.
    window.TimerTimer(); // settings, default folder; no display: it ends
    testing::internal::GetCapturedStderr();
    // The default folder, with its delimiter, is what the dialog should be offered.
    const QString folder = WithTrailingDelimiter(window.DefSearchSaveFld());
    window.FSearchSettings.FilenameFilter = QStringLiteral("*.odt");
    QStringList proposed;
    // The dialog accepts each proposal unchanged and records it.
    window.SetShortcutDialog([&](const QString& aProposed) {
        proposed.append(aProposed);
        return aProposed;
    });
    window.bShortcutClick();
    window.bShortcutClick();
    // The second click is offered the next free name, because the first click's entry now takes
    // the default one.
    ASSERT_EQ(proposed, (QStringList{folder + SDefaultShortcutName, folder + QStringLiteral("Trawlex Shortcut0.desktop")}));
    const QStringList argv = ExecOf(proposed[1]);
    // The toolbar command writes a data shortcut to the running program, with no -showsearch.
    EXPECT_EQ(argv, (QStringList{ProgramFileName(), QStringLiteral("-data"),
                                 QStringLiteral("Trawlex Shortcut0.desktop") + ShortcutDataSuffix}));
    TSearchSettings read;
    ResetSearchSettings(read);
    // The data file sits in the shortcut data folder derived from the settings file.
    ASSERT_TRUE(LoadSearchSettings(ShortcutDataFolder(window.SettingsFileName()) + argv.value(2), read));
    EXPECT_EQ(read.FilenameFilter, QStringLiteral("*.odt"));
}

// A shortcut of a search with a ticked filter script keeps the script: it is
// written as a data shortcut (the default folder is proposed, and asked for
// when another one is chosen), and the program it starts filters with it.
TEST(SearchShortcuts, AShortcutKeepsTheTickedFilterScript) {
    TXdgEnvironment env;
    // f0 to f7 are .txt and f8 to f10 are .log. The script excludes .log, so 8 of the 11 files
    // should be found.
    for (int i = 0; i < 11; ++i)
        env.Tree().CreateFile(QStringLiteral("tree/f%1.%2").arg(i).arg(i < 8 ? "txt" : "log"), "x");
    const QString script = QStringLiteral(
        "function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);\n"
        "begin\n  Result := ExtractFileExt(fname) <> '.log';\nend;");
    const QString other = env.Tree().CreateDir(QStringLiteral("elsewhere"));
    // The first pass accepts the default folder. The second picks another one first.
    for (const bool chooseElsewhere : {false, true}) {
        SCOPED_TRACE(chooseElsewhere ? "another folder chosen" : "default folder");
        QStringList argv;
        {
            TfrmMain window({});
            window.StartUpTimer().stop();
            testing::internal::CaptureStderr();
            window.TimerTimer();
            testing::internal::GetCapturedStderr();
            TScriptPage* page = window.SearchWindow()->ScriptPage();
            // Clicking ticks the script box as a user would, and the memo then gets the filter
            // script.
            page->findChild<QCheckBox*>(QStringLiteral("cbScript"))->click();
            page->findChild<TScrMemoEditor*>(QStringLiteral("sMemo"))->setText(script);
            window.FSearchSettings.SearchPath = QStringList{env.Tree().Path(QStringLiteral("tree/"))};
            QString saved;
            window.SetShortcutDialog([&](const QString& aProposed) {
                // The first answer picks another folder; the question that
                // follows (taken as Yes without a display) proposes the
                // default folder again.
                saved = chooseElsewhere && saved.isEmpty() ? other + QStringLiteral("x.desktop") : aProposed;
                return saved;
            });
            testing::internal::CaptureStderr();
            window.bShortcutClick();
            const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
            // Only a chosen other folder brings up the question about the filter script on stderr.
            EXPECT_EQ(said.contains(u"filter script"), chooseElsewhere) << said.toStdString();
            // Both passes end in the default folder: the second through the question's Yes.
            ASSERT_TRUE(saved.startsWith(WithTrailingDelimiter(window.DefSearchSaveFld())));
            argv = ExecOf(saved);
        }
        ASSERT_GE(argv.size(), 3);
        EXPECT_EQ(argv[1], QStringLiteral("-data"));
        // A new window is started with the entry's arguments after the program name, then runs its
        // start-up step.
        TfrmMain started(argv.mid(1));
        started.StartUpTimer().stop();
        started.Messages().SetDisplayOverride([] { return true; });
        started.TimerTimer();
        TScriptPage* page = started.SearchWindow()->ScriptPage();
        EXPECT_TRUE(page->ScriptFiltering());
        EXPECT_EQ(page->findChild<TScrMemoEditor*>(QStringLiteral("sMemo"))->text(), script);
        // Only the 8 .txt files pass the script.
        EXPECT_EQ(started.Rows().RowCount(), 8);
    }
}

} // namespace
} // namespace trawlex
