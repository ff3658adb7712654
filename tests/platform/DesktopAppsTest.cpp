/*
 * Checks how desktop entry files are used: an application's Exec line is expanded into a command
 * for one target, the main group of an entry is read into a TDesktopEntry, applications are ranked
 * for a MIME type from the entries and the mimeapps lists, and URLs are told from paths. The tests
 * that touch files build a private XDG environment with test::TXdgEnvironment, so each test sees
 * only the entries and lists it writes itself. Expected lists are compared whole, so both which
 * applications appear and their order matter.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "platform/DesktopApps.h"
#include "platform/PathCodec.h"

namespace trawlex {
namespace {

// Builds a minimal application entry; extra lands on its own line after MimeType, e.g.
// "Hidden=true". The trailing action group holds Exec=wrong, so a reader that took keys from any
// group but the main one would yield "wrong".
QString Entry(const char* exec, const char* mimeTypes, const char* extra = "") {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=App\nExec=%1\nMimeType=%2\n%3\n"
                          "[Desktop Action other]\nExec=wrong\n")
        .arg(QLatin1String(exec), QLatin1String(mimeTypes), QLatin1String(extra));
}

TEST(DesktopApps, ExpandsExecLines) {
    struct TCase {
        const char* Exec;
        const char* Target;
        QStringList Expected; // empty: the line is rejected
    };
    // %U and %u turn a local path into a file URL with escapes (a blank becomes %20), while %f and
    // %F pass the path as it is, even inside a word. Quoted words keep blanks and take backslash
    // escapes, %% gives one percent sign, %i gives two words ("--icon" and the Icon), %c the Name,
    // %k the FileName, and %d nothing. A line with no file code gets the target appended last. An
    // empty quoted word is kept; an unterminated quote or an empty line is rejected.
    const TCase cases[] = {
        {"gedit %U", "/tmp/a b.txt", {"gedit", "file:///tmp/a%20b.txt"}},
        {"app --file=%f --x", "/tmp/a b.txt", {"app", "--file=/tmp/a b.txt", "--x"}},
        {"\"/opt/My App/bin\" %F", "/tmp/a b.txt", {"/opt/My App/bin", "/tmp/a b.txt"}},
        {"app \"say \\\"hi\\\" \\$x \\\\\" 100%%", "/t", {"app", "say \"hi\" $x \\", "100%", "/t"}},
        {"app %i %c %k %d", "/t", {"app", "--icon", "ic", "App", "/x/app.desktop", "/t"}},
        {"app", "/t", {"app", "/t"}},
        {"app  \t two", "/t", {"app", "two", "/t"}},
        {"app %u", "https://example.org/a?b", {"app", "https://example.org/a?b"}},
        {"app \"\" %f", "/t", {"app", "", "/t"}},
        {"app \"unterminated", "/t", {}},
        {"", "/t", {}},
    };
    // Name, Icon and FileName feed %c, %i and %k; they stay the same while Exec changes with each
    // case.
    TDesktopEntry entry;
    entry.Name = QStringLiteral("App");
    entry.Icon = QStringLiteral("ic");
    entry.FileName = QStringLiteral("/x/app.desktop");
    for (const TCase& c : cases) {
        entry.Exec = QString::fromUtf8(c.Exec);
        QStringList command;
        const bool ok = ExpandExec(entry, QString::fromUtf8(c.Target), command);
        // A case with an empty Expected list asserts rejection; the command is compared only on
        // success, so what it holds after a failed expansion is not checked.
        EXPECT_EQ(ok, !c.Expected.isEmpty()) << c.Exec;
        if (ok) {
            EXPECT_EQ(command, c.Expected) << c.Exec;
        }
    }
    // A local name with a byte that is no UTF-8 becomes a URL of its bytes.
    entry.Exec = QStringLiteral("app %u");
    QStringList command;
    // 0xDCFF is a lone low surrogate, the form the file-name codec gives a byte that is not UTF-8,
    // so %u must escape that raw byte as %FF.
    ASSERT_TRUE(ExpandExec(entry, QStringLiteral("/x/") + QChar(0xDCFF), command));
    EXPECT_EQ(command.value(1), QStringLiteral("file:///x/%FF"));
}

// PATH holds only an empty bin folder, so no terminal program on the system can be found and the
// first expansion must fail.
TEST(DesktopApps, TerminalApplicationsRunInATerminal) {
    test::TXdgEnvironment env;
    const QString bin = env.Tree().CreateDir(QStringLiteral("bin"));
    env.Set("PATH", bin.toUtf8());
    TDesktopEntry entry;
    entry.Exec = QStringLiteral("vim %f");
    entry.Terminal = true;
    QStringList command;
    EXPECT_FALSE(ExpandExec(entry, QStringLiteral("/t"), command)); // no terminal to run it in
    // Once an executable xterm is on PATH, the command is its full path, "-e", then the words of
    // the expanded Exec line.
    const QString xterm = env.Tree().CreateFile(QStringLiteral("bin/xterm"), "#!/bin/sh\n");
    chmod(EncodeFileName(xterm).constData(), 0755);
    ASSERT_TRUE(ExpandExec(entry, QStringLiteral("/t"), command));
    EXPECT_EQ(command, (QStringList{xterm, "-e", "vim", "/t"}));
}

// Blanks around "=" are trimmed, "\s" in Exec becomes a blank, and MimeType is split on ";" with
// blanks trimmed and the empty tail dropped. The comment line and the action group are passed
// over, and Id is the file's name within the applications folder.
TEST(DesktopApps, ReadsTheMainGroupOfApplicationEntries) {
    test::TXdgEnvironment env;
    const QString file = env.AddApplication(
        QStringLiteral("editor.desktop"),
        QStringLiteral(
            "# comment\n[Desktop Entry]\nType=Application\nName = My Editor\nIcon=ed\n"
            "Exec=ed\\s--new %F\nMimeType=text/plain;text/x-csrc ;\nTerminal=false\nNoDisplay=true\n"
            "[Desktop Action new]\nName=Wrong\n"));
    TDesktopEntry entry;
    ASSERT_TRUE(ReadDesktopEntry(file, entry));
    EXPECT_EQ(entry.Id, QStringLiteral("editor.desktop"));
    EXPECT_EQ(entry.Name, QStringLiteral("My Editor"));
    EXPECT_EQ(entry.Exec, QStringLiteral("ed --new %F"));
    EXPECT_EQ(entry.MimeTypes, (QStringList{"text/plain", "text/x-csrc"}));
    EXPECT_TRUE(entry.NoDisplay);
    EXPECT_FALSE(entry.Terminal);

    // An entry of a type other than Application, and a file that does not exist, both make
    // ReadDesktopEntry return false.
    EXPECT_FALSE(ReadDesktopEntry(env.AddApplication(QStringLiteral("link.desktop"),
                                                     QStringLiteral("[Desktop Entry]\nType=Link\nURL=x\n")),
                                  entry));
    EXPECT_FALSE(ReadDesktopEntry(env.DataDir() + QStringLiteral("/applications/missing.desktop"), entry));
}

// Five entries: a and b are plain, c is hidden, d has a TryExec naming a program that cannot be
// found, and e sits in the subfolder kde, so its desktop ID becomes kde-e.desktop.
class MimeAssociations : public ::testing::Test {
protected:
    void SetUp() override {
        FEnv.AddApplication(QStringLiteral("a.desktop"), Entry("a %f", "text/plain;"));
        FEnv.AddApplication(QStringLiteral("b.desktop"), Entry("b %f", "text/plain;image/png;"));
        FEnv.AddApplication(QStringLiteral("c.desktop"), Entry("c %f", "text/plain;", "Hidden=true"));
        FEnv.AddApplication(QStringLiteral("d.desktop"),
                            Entry("d %f", "text/plain;", "TryExec=no-such-4711"));
        FEnv.AddApplication(QStringLiteral("kde/e.desktop"), Entry("e %f", "image/png;"));
    }
    void WriteList(const QString& path, const char* text) { FEnv.Tree().CreateFile(path, QByteArray(text)); }
    test::TXdgEnvironment FEnv;
};

// With no mimeapps lists, an application counts when its entry names the type; c and d name
// text/plain too, yet are left out.
TEST_F(MimeAssociations, EntriesThatNameTheTypeCountWithoutLists) {
    EXPECT_EQ(ApplicationsForMimeType(QStringLiteral("text/plain")), (QStringList{"a.desktop", "b.desktop"}));
    EXPECT_EQ(ApplicationsForMimeType(QStringLiteral("image/png")),
              (QStringList{"b.desktop", "kde-e.desktop"}));
    TDesktopEntry entry;
    ASSERT_TRUE(FindDesktopEntry(QStringLiteral("kde-e.desktop"), entry));
    EXPECT_EQ(entry.Exec, QStringLiteral("e %f"));
    EXPECT_EQ(entry.Id, QStringLiteral("kde-e.desktop"));
    EXPECT_FALSE(FindDesktopEntry(QStringLiteral("c.desktop"), entry)); // hidden
    EXPECT_FALSE(FindDesktopEntry(QStringLiteral("d.desktop"), entry)); // its program is missing
}

// The default c is hidden and so dropped, b stays as the default, and a is removed, which leaves b
// alone.
TEST_F(MimeAssociations, ListsOrderDefaultsAddedAndRemoved) {
    WriteList(QStringLiteral("home/.config/mimeapps.list"),
              "[Default Applications]\ntext/plain=c.desktop;b.desktop;\n"
              "[Removed Associations]\ntext/plain=a.desktop;\n");
    EXPECT_EQ(ApplicationsForMimeType(QStringLiteral("text/plain")), (QStringList{"b.desktop"}));

    // The desktop's own list comes first; a default ignores removals.
    FEnv.Set("XDG_CURRENT_DESKTOP", "KDE:Plasma");
    WriteList(QStringLiteral("home/.config/kde-mimeapps.list"),
              "[Default Applications]\ntext/plain=a.desktop\n");
    // XDG_CURRENT_DESKTOP gives "kde" as the prefix of a list read ahead of the general one. Its
    // default a leads even though the general list removes a; b follows as the general default.
    EXPECT_EQ(ApplicationsForMimeType(QStringLiteral("text/plain")), (QStringList{"a.desktop", "b.desktop"}));

    // Added associations follow the defaults, lower lists after higher ones.
    WriteList(QStringLiteral("usr/share/applications/mimeapps.list"),
              "[Added Associations]\nimage/png=kde-e.desktop;a.desktop;\n");
    // There is no default for image/png, so kde-e and a from the system list lead. b follows
    // because its entry names the type, and kde-e is not listed a second time although its entry
    // names image/png as well.
    EXPECT_EQ(ApplicationsForMimeType(QStringLiteral("image/png")),
              (QStringList{"kde-e.desktop", "a.desktop", "b.desktop"}));
}

TEST_F(MimeAssociations, UserEntriesHideSystemOnesAndTypesFallBackToTheirParents) {
    TDesktopEntry entry;
    // text/x-csrc has no application of its own, so its default comes from its parent type,
    // text/plain, which is a.
    ASSERT_TRUE(DefaultApplicationFor(QStringLiteral("text/x-csrc"), entry)); // derives from text/plain
    EXPECT_EQ(entry.Id, QStringLiteral("a.desktop"));
    // The user's copy of a.desktop marks it hidden; it hides the system entry of the same ID, so b
    // becomes the default.
    FEnv.Tree().CreateFile(QStringLiteral("home/.local/share/applications/a.desktop"),
                           Entry("a %f", "text/plain;", "Hidden=true").toUtf8());
    ASSERT_TRUE(DefaultApplicationFor(QStringLiteral("text/plain"), entry));
    EXPECT_EQ(entry.Id, QStringLiteral("b.desktop"));
    // An unknown type gives false and leaves an empty Id in entry.
    EXPECT_FALSE(DefaultApplicationFor(QStringLiteral("application/x-trawlex-unknown"), entry));
    EXPECT_TRUE(entry.Id.isEmpty());
}

// A URL needs a scheme that starts with a letter, may hold "+", and is followed by "://" at the
// very start; "://" further into a path does not count.
TEST(DesktopApps, RecognisesUrls) {
    EXPECT_TRUE(IsUrl(QStringLiteral("https://example.org")));
    EXPECT_TRUE(IsUrl(QStringLiteral("svn+ssh://host/x")));
    EXPECT_FALSE(IsUrl(QStringLiteral("/home/user/a://b")));
    EXPECT_FALSE(IsUrl(QStringLiteral("1http://x")));
    EXPECT_FALSE(IsUrl(QStringLiteral("://x")));
    EXPECT_FALSE(IsUrl(QStringLiteral("relative/file.txt")));
}

} // namespace
} // namespace trawlex
