/*
 * Tests the desktop-entry files the program writes on a freedesktop system: the folder verb, the
 * autostart entry and shell links. Each file is written into a throwaway test::TXdgEnvironment and
 * then checked twice. DesktopFileProblems checks its format, and ReadDesktopEntry followed by
 * ExpandExec or ArgumentsOfExecLine checks the argument list it yields. Tests that loop over cases
 * build a fresh environment per case, so no entry from one case is present in the next. The
 * folder-verb tests also check that adding the verb leaves the installed file manager as the
 * default handler for inode/directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QProcess>
#include <QStandardPaths>

#include "common/DesktopValidate.h"
#include "core/FileBytes.h"
#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "core/ShellLinks.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopEntryText.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"

namespace trawlex {
namespace {

// The shared verb name; ExplorerVerbExists and RemoveExplorerVerb take it to find the entry that
// AddExplorerVerb wrote.
const QString Verb = QStringLiteral("Search with Trawlex...");

// Names a folder may have that a careless Exec line would turn into more
// arguments, another option, a field code or a shell expansion.
const QStringList HostileNames{
    QStringLiteral("say \"hi\""), QStringLiteral("two words"), QStringLiteral("100% %f %U"),
    QStringLiteral("$HOME"),      QStringLiteral("`id`"),      QStringLiteral("new\nline"),
    QStringLiteral("-exit"),      QStringLiteral("back\\slash"), QStringLiteral(" lead;semi'"),
};

// Returns only the permission bits of the file. If stat fails, info stays zero-initialized and the
// result is 0.
mode_t ModeOf(const QString& fileName) {
    struct stat info {};
    ::stat(EncodeFileName(fileName).constData(), &info);
    // The mask drops the file-type bits, so a regular file with mode 0100644 gives 0644.
    return info.st_mode & 0777;
}

TEST(ShellLinks, FolderVerbRunsTheProgramWithTheFolderAsOneArgument) {
    for (const QString& name : HostileNames) {
        // Built inside the loop so that each name starts with no verb, which the ASSERT_FALSE
        // below relies on.
        test::TXdgEnvironment env;
        // The program itself lies inside a folder with the hostile name, so the name must survive
        // in the program path as well as in the folder argument.
        const QString program = env.Tree().CreateDir(name) + QStringLiteral("trawlex");
        ASSERT_FALSE(ExplorerVerbExists(Verb));
        ASSERT_TRUE(AddExplorerVerb(Verb, FolderVerbCommand(program))) << name.toStdString();
        EXPECT_TRUE(ExplorerVerbExists(Verb));
        // An empty string means the entry passed every format check.
        EXPECT_EQ(test::DesktopFileProblems(FolderVerbEntryFile()), QString()) << name.toStdString();

        TDesktopEntry entry;
        ASSERT_TRUE(ReadDesktopEntry(FolderVerbEntryFile(), entry));
        EXPECT_EQ(entry.Name, Verb);
        EXPECT_TRUE(entry.NoDisplay);
        EXPECT_EQ(entry.MimeTypes, QStringList{FolderMimeType});
        // The folder carries the name twice, once after "sub ", so for "two words" it is root +
        // "two words/sub two words".
        const QString folder = env.Tree().Root() + name + QStringLiteral("/sub ") + name;
        QStringList argv;
        // ExpandExec puts the folder in place of the entry's field code. The result must be
        // exactly four items, so no name may split into more arguments, start an option or be
        // expanded.
        ASSERT_TRUE(ExpandExec(entry, folder, argv)) << name.toStdString();
        EXPECT_EQ(argv, (QStringList{program, QStringLiteral("-showsearch"), QStringLiteral("-path"), folder}))
            << name.toStdString();
    }
}

TEST(ShellLinks, FolderVerbIsRemovedAndCountsOnlyWithACommand) {
    test::TXdgEnvironment env;
    // Removing a verb that was never added reports false.
    EXPECT_FALSE(RemoveExplorerVerb(Verb));
    ASSERT_TRUE(AddExplorerVerb(Verb, FolderVerbCommand(QStringLiteral("/opt/t/trawlex"))));
    EXPECT_TRUE(RemoveExplorerVerb(Verb));
    EXPECT_FALSE(ExplorerVerbExists(Verb));
    // A second removal finds nothing and reports false again.
    EXPECT_FALSE(RemoveExplorerVerb(Verb));
    // An entry whose command is empty is no verb.
    env.Tree().CreateFile(QStringLiteral("home/.local/share/applications/") + FolderVerbEntryName,
                          "[Desktop Entry]\nType=Application\nName=x\nExec=\n");
    // The file is there under the verb's entry name, but its Exec is empty, so it does not count
    // as a verb.
    EXPECT_FALSE(ExplorerVerbExists(Verb));
    // A command of blanks only is refused.
    EXPECT_FALSE(AddExplorerVerb(Verb, QStringLiteral("  ")));
}

TEST(ShellLinks, TheFileManagerStaysTheFolderHandler) {
    const QByteArray fileManager = "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\n"
                                   "MimeType=inode/directory;\n";
    struct TCase {
        const char* Name;
        // isNull tells "no file at all" apart from an empty file; an empty but non-null array
        // would still create the file.
        QByteArray MimeApps; // the user's list before; null: none
        QByteArray Expected; // the list after
    };
    // In the third case gone.desktop is not installed, so its default is replaced by
    // files.desktop, the inode/directory line comes first and the text/plain line is kept.
    const TCase cases[] = {
        {"no list", QByteArray(), "[Default Applications]\ninode/directory=files.desktop;\n"},
        {"other groups kept", "[Added Associations]\ntext/plain=ed.desktop;\n",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
         "inode/directory=files.desktop;\n"},
        {"default of a missing program replaced",
         "[Default Applications]\ntext/plain=ed.desktop;\ninode/directory=gone.desktop;\n",
         "[Default Applications]\ninode/directory=files.desktop;\ntext/plain=ed.desktop;\n"},
        {"a default is left alone", "[Default Applications]\ninode/directory=files.desktop;\n",
         "[Default Applications]\ninode/directory=files.desktop;\n"},
    };
    for (const TCase& c : cases) {
        test::TXdgEnvironment env;
        env.AddApplication(QStringLiteral("files.desktop"), QString::fromUtf8(fileManager));
        const QString list = env.ConfigHome() + QStringLiteral("/mimeapps.list");
        if (!c.MimeApps.isNull())
            env.Tree().CreateFile(QStringLiteral("home/.config/mimeapps.list"), c.MimeApps);
        // Adding the verb is what writes or rewrites the user's list.
        ASSERT_TRUE(AddExplorerVerb(Verb, FolderVerbCommand(QStringLiteral("/opt/t/trawlex")))) << c.Name;
        EXPECT_EQ(test::ReadBytes(list), c.Expected) << c.Name;
        TDesktopEntry handler;
        // The verb's entry also lists the folder MIME type, yet the resolved default must still be
        // the file manager.
        ASSERT_TRUE(DefaultApplicationFor(FolderMimeType, handler));
        EXPECT_EQ(handler.Id, QStringLiteral("files.desktop")) << c.Name;
    }
    // With no file manager at all there is nothing to pin and no list is written.
    test::TXdgEnvironment env;
    // Adding the verb still succeeds when no file manager exists.
    EXPECT_TRUE(AddExplorerVerb(Verb, FolderVerbCommand(QStringLiteral("/opt/t/trawlex"))));
    EXPECT_FALSE(QFileInfo::exists(env.ConfigHome() + QStringLiteral("/mimeapps.list")));
}

// Where the choice of the file manager is kept outside the user's own list
// (the desktop's own defaults, a system list), it is pinned there too: a
// folder opener that reads only the user's list, or looks in the user's
// data folder first, must never find the verb's entry instead.
TEST(ShellLinks, TheFolderHandlerIsPinnedInTheUsersOwnList) {
    // Programs that are there: the desktop's folder opener takes no other.
    const QString fileManager = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %1 %U\n"
                                               "MimeType=inode/directory;\n");
    struct TCase {
        const char* Name;
        const char* Desktop;     // XDG_CURRENT_DESKTOP; null: unset
        const char* ListFile;    // below the test's root; null: none
        const char* ListDefault; // the file manager that list names
    };
    // Each case names where the existing default is found: the desktop's own list, a system list,
    // or no list at all. The user's list must come out naming that same program.
    const TCase cases[] = {
        {"the desktop's own defaults", "GNOME", "usr/share/applications/gnome-mimeapps.list", "nautilus.desktop"},
        {"a system list", nullptr, "etc/xdg/mimeapps.list", "nautilus.desktop"},
        {"no list: the first that opens folders", nullptr, nullptr, "dolphin.desktop"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TXdgEnvironment env;
        // A null Desktop leaves XDG_CURRENT_DESKTOP as the environment sets it.
        if (c.Desktop)
            env.Set("XDG_CURRENT_DESKTOP", c.Desktop);
        // arg fills both %1 markers and leaves %U alone, giving Name=dolphin and Exec=true dolphin
        // %U.
        env.AddApplication(QStringLiteral("dolphin.desktop"), fileManager.arg(QStringLiteral("dolphin")));
        env.AddApplication(QStringLiteral("nautilus.desktop"), fileManager.arg(QStringLiteral("nautilus")));
        if (c.ListFile)
            env.Tree().CreateFile(QString::fromLatin1(c.ListFile),
                                  QByteArray("[Default Applications]\ninode/directory=") + c.ListDefault + ";\n");
        ASSERT_TRUE(AddExplorerVerb(Verb, FolderVerbCommand(QStringLiteral("/opt/t/trawlex"))));
        EXPECT_EQ(test::ReadBytes(env.ConfigHome() + QStringLiteral("/mimeapps.list")),
                  QByteArray("[Default Applications]\ninode/directory=") + c.ListDefault + ";\n");
        // The desktop's own folder opener agrees, where it is installed.
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgMime.isEmpty())
            continue;
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
        // Waits at most 30000 ms; the trimmed output must be the desktop id, without its newline.
        ASSERT_TRUE(query.waitForFinished(30000));
        EXPECT_EQ(query.readAllStandardOutput().trimmed(), QByteArray(c.ListDefault));
    }
}

TEST(ShellLinks, StartupEntryStartsTheTrayProgram) {
    test::TXdgEnvironment env;
    const QString name = QStringLiteral("Trawlex Tray Icon.desktop");
    EXPECT_FALSE(StartupShortcutExists(name));
    // Deleting an entry that does not exist reports success.
    EXPECT_TRUE(DeleteStartupShortcut(name)); // nothing there is no failure
    ASSERT_TRUE(CreateStartupShortcut(name, QStringLiteral("Trawlex"), {}));
    EXPECT_TRUE(StartupShortcutExists(name));
    // The entry must land in the autostart folder below the config home.
    const QString file = env.ConfigHome() + QStringLiteral("/autostart/") + name;
    EXPECT_EQ(test::DesktopFileProblems(file), QString());
    TDesktopEntry entry;
    ASSERT_TRUE(ReadDesktopEntry(file, entry));
    QStringList argv;
    ASSERT_TRUE(ArgumentsOfExecLine(entry.Exec, argv));
    // The Exec line is exactly the tray program with no arguments. ArgumentsOfExecLine fails on
    // field codes, so this also shows there are none.
    EXPECT_EQ(argv, QStringList{ProgramFolder() + QStringLiteral("/TrawlexTray")});
    EXPECT_TRUE(DeleteStartupShortcut(name));
    EXPECT_FALSE(StartupShortcutExists(name));
}

TEST(ShellLinks, ShellLinksKeepEveryArgumentAndReplaceOldLinks) {
    test::TXdgEnvironment env;
    QStringList marked;
    // The hook records every file the code marks. It is cleared at the end because the lambda
    // holds a reference to this test's local list.
    SetTrustMarker([&](const QString& aFile) { marked.append(aFile); });
    const QString link = env.Tree().Path(QStringLiteral("My Search.desktop"));
    // An existing file at the link's path must be replaced.
    env.Tree().CreateFile(QStringLiteral("My Search.desktop"), "old");
    const QString target = env.Tree().Root() + QStringLiteral("bin dir/trawlex");
    // "-path" followed by all nine hostile names; each must come back as an argument of its own.
    const QStringList arguments = QStringList{QStringLiteral("-path")} + HostileNames;
    ASSERT_TRUE(CreateShellLink(target, link, QStringLiteral("Shortcut to Trawlex"), arguments));
    EXPECT_EQ(test::DesktopFileProblems(link), QString());
    TDesktopEntry entry;
    ASSERT_TRUE(ReadDesktopEntry(link, entry));
    // The entry's Name comes from the link's file name without ".desktop", not from the
    // description passed in.
    EXPECT_EQ(entry.Name, QStringLiteral("My Search"));
    QStringList argv;
    ASSERT_TRUE(ArgumentsOfExecLine(entry.Exec, argv));
    EXPECT_EQ(argv, QStringList{target} + arguments);
    // The execute bits must mirror the read bits. Shifting the read bits right by 2 moves each one
    // to the execute position: mode 0644 needs 0755, and mode 0640 needs 0750.
    EXPECT_EQ(ModeOf(link) & 0111, (ModeOf(link) & 0444) >> 2);
    EXPECT_NE(ModeOf(link) & 0100, 0u);
    // Exactly one file, the link, was marked.
    EXPECT_EQ(marked, QStringList{link});

    // A name whose bytes are no UTF-8 cannot stand in an entry: nothing is written.
    const QString broken = env.Tree().Path(QStringLiteral("broken.desktop"));
    // The target holds the codec's form of a byte that is not UTF-8; the call must fail and leave
    // no file.
    EXPECT_FALSE(CreateShellLink(QStringLiteral("/x/") + QChar(0xDCFF), broken, QString(), {}));
    EXPECT_FALSE(QFileInfo::exists(broken));
    SetTrustMarker({});
}

// In Exec lines, quotes group words and %% gives one %. Any other field code makes
// ArgumentsOfExecLine fail and leaves argv empty, as does an unterminated quote.
// EscapeDesktopValue escapes a leading space as \s, doubles each backslash and writes newline and
// tab as \n and \t; the inner space stays as it is.
TEST(ShellLinks, ExecLinesRejectFieldCodes) {
    QStringList argv;
    EXPECT_TRUE(ArgumentsOfExecLine(QStringLiteral("a \"b c\" 5%%"), argv));
    EXPECT_EQ(argv, (QStringList{"a", "b c", "5%"}));
    EXPECT_FALSE(ArgumentsOfExecLine(QStringLiteral("a %f"), argv));
    EXPECT_TRUE(argv.isEmpty());
    EXPECT_FALSE(ArgumentsOfExecLine(QStringLiteral("a \"open"), argv));
    EXPECT_EQ(EscapeDesktopValue(QStringLiteral(" a\\b\nc\td e")), QStringLiteral("\\sa\\\\b\\nc\\td e"));
}

} // namespace
} // namespace trawlex
