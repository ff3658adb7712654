/*
 * Tests the reading and writing of line files. Bytes with any byte-order mark and any line end are
 * decoded into lines, and lines are encoded as UTF-8 with CRLF after each one. The tests also
 * cover limits on size and line count, the replacement of a file's contents, loading and saving
 * string lists, folder creation and text-to-number parsing. Files are made in a temporary tree,
 * and FolderEntries lists a folder after a save to show that no temporary is left. Permission
 * cases run in a child process without special rights through RunUnprivileged, and a disk-full
 * case lowers the file size limit with TFileSizeLimit.
 */
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include <QFile>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/FileBytes.h"
#include "core/LineFiles.h"
#include "platform/PathCodec.h"

using namespace trawlex;
using trawlex::test::ReadBytes;
using trawlex::test::TTempTree;
using trawlex::test::Utf16WithMark;

namespace {

// Returns the sorted names in a folder, leaving out "." and "..", or an empty list if the folder
// cannot be opened, so a test can compare the whole contents with one list.
QStringList FolderEntries(const QString& folder) {
    QStringList names;
    DIR* dir = opendir(EncodeFileName(folder).constData());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        const QByteArray name = e->d_name;
        if (name != "." && name != "..")
            names.append(DecodeFileName(name));
    }
    closedir(dir);
    names.sort();
    return names;
}

// While alive, a file can grow to Limit bytes only: writes beyond fail as on
// a full disk.
class TFileSizeLimit {
public:
    // The old limit and SIGXFSZ handler are saved first. Ignoring SIGXFSZ makes a write past the
    // limit fail with EFBIG instead of killing the process.
    explicit TFileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = FOld;
        l.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    // Restoring both in the destructor ends the limit when the object leaves scope.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

// Runs Check as a user without special rights (root writes any file).
bool RunUnprivileged(const std::function<bool()>& check) {
    // The child writes "yes" or "no". The function returns true only when the child ran and
    // reported "yes", and a result with no value also fails the test.
    const auto lines = trawlex::test::RunInChild([&](QStringList& out) {
        if (!trawlex::test::BecomeUnprivileged())
            return false;
        out << (check() ? QStringLiteral("yes") : QStringLiteral("no"));
        return true;
    });
    EXPECT_TRUE(lines.has_value()) << "could not drop the rights";
    return lines && *lines == QStringList{QStringLiteral("yes")};
}

} // namespace

// One text with CRLF, LF and CR line ends is encoded with each mark, and each must decode to the
// same four lines. The lone LF after the CRLF makes the empty second line.
TEST(LineFiles, DecodesEveryByteOrderMarkAndLineEnd) {
    const QStringList expected = {"a\u00e9", "", "b", "c"};
    const QByteArray utf8 = QString("a\u00e9\r\n\nb\rc").toUtf8();
    const QString text = QString("a\u00e9\r\n\nb\rc");
    // Builds UTF-32 by hand as four bytes per UTF-16 unit with zero high bytes, reversed for
    // little-endian; this is enough because the text holds only characters that fit one unit.
    auto utf32 = [&](bool bigEndian) {
        QByteArray out = bigEndian ? QByteArray("\x00\x00\xFE\xFF", 4) : QByteArray("\xFF\xFE\x00\x00", 4);
        for (QChar c : text) {
            const char b[4] = {0, 0, char(c.unicode() >> 8), char(c.unicode() & 0xFF)};
            for (int i = 0; i < 4; ++i)
                out.append(bigEndian ? b[i] : b[3 - i]);
        }
        return out;
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"no mark", utf8},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + utf8},
        {"UTF-16 LE", Utf16WithMark(text, false)},
        {"UTF-16 BE", Utf16WithMark(text, true)},
        {"UTF-32 LE", utf32(false)},
        {"UTF-32 BE", utf32(true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeLines(c.Bytes), expected) << c.Name;
}

TEST(LineFiles, LastLineEndStartsNoLineButBlankLinesCount) {
    // A final line end closes the last line without opening another, so "a\r\n" is one line,
    // "\r\n" is one empty line and "" is none.
    EXPECT_EQ(DecodeLines("a\r\n"), QStringList({"a"}));
    EXPECT_EQ(DecodeLines("a\r\n\r\n"), QStringList({"a", ""}));
    EXPECT_EQ(DecodeLines("\r\n"), QStringList({""}));
    EXPECT_EQ(DecodeLines(""), QStringList());
    EXPECT_EQ(DecodeLines("\xEF\xBB\xBF"), QStringList()) << "a mark alone is an empty file";
    EXPECT_EQ(DecodeLines("a\n\rb"), QStringList({"a", "", "b"})) << "LF CR is two line ends";
}

TEST(LineFiles, WritesCrLfAfterEveryLineWithoutMark) {
    // The output carries no byte-order mark, and CRLF follows every line including the last; an
    // empty list gives no bytes.
    EXPECT_EQ(EncodeLines({"x", "", "\u00fc"}), QByteArray("x\r\n\r\n\xC3\xBC\r\n"));
    EXPECT_EQ(EncodeLines({}), QByteArray());
}

TEST(LineFiles, TextThatBeginsLikeAMarkReadsBack) {
    // U+FEFF at the very start would read as a byte-order mark and be lost.
    const QStringList lines = {QString(QChar(0xFEFF)) + "x", "y"};
    const QByteArray bytes = EncodeLines(lines);
    // Because the first line starts with U+FEFF, the encoder puts a UTF-8 mark in front. The
    // reader strips that mark and keeps the character.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx\r\ny\r\n"));
    EXPECT_EQ(DecodeLines(bytes), lines);
    EXPECT_EQ(EncodeLines({"x", QString(QChar(0xFEFF))}), QByteArray("x\r\n\xEF\xBB\xBF\r\n"))
        << "only the start of the file matters";

    // Kept bytes that look like another mark (FF FE, FE FF, 00 00 FE FF).
    for (const QByteArray& start : {QByteArray("\xFF\xFE"
                                               "a"),
                                    QByteArray("\xFE\xFF"),
                                    QByteArray("\0\0\xFE\xFF"
                                               "z",
                                               5)}) {
        // The raw bytes are decoded into text that EncodeLines writes back as the same bytes. The
        // leading UTF-8 mark then stops them being read as a UTF-16 or UTF-32 mark.
        const QStringList kept = {DecodeFileName(start), "b"};
        EXPECT_EQ(DecodeLines(EncodeLines(kept)), kept) << start.toHex().constData();
        EXPECT_EQ(EncodeLines(kept), "\xEF\xBB\xBF" + start + "\r\nb\r\n");
    }
}

TEST(LineFiles, UnpairedSurrogatesOfUtf16FilesReadAsReplacementCharacters) {
    // U+DCC3 U+DCA4 would otherwise be written as the bytes C3 A4, an "\u00e4".
    const QString lone = QString(QChar(0xDCC3)) + QChar(0xDCA4) + QChar(0xD800) + "x";
    // Three U+FFFD characters, one for each lone surrogate, followed by "x".
    const QString replaced = QString(4, QChar(0xFFFD)).left(3) + "x";
    for (bool bigEndian : {false, true}) {
        // The surrogate pair after the line break must still decode as one character.
        const QStringList lines = DecodeLines(Utf16WithMark(lone + "\r\n\U0001F600", bigEndian));
        EXPECT_EQ(lines, QStringList({replaced, "\U0001F600"})) << bigEndian;
        // The decoded lines must survive a write and a read unchanged.
        EXPECT_EQ(DecodeLines(EncodeLines(lines)), lines) << bigEndian;
    }
}

TEST(LineFiles, BytesThatAreNotUtf8SurviveReadAndWrite) {
    TTempTree tree;
    const QByteArray raw("caf\xE9\r\n\xFF\xFE-not-a-mark-here\r\n");
    const QByteArray odd = QByteArray("x\r\n") + raw; // no mark at the start
    const QString name = tree.CreateFile("odd.txt", odd);
    QStringList lines;
    // Bytes that are not valid UTF-8 must come back identical after ReadLineFile and
    // WriteLineFile, giving three lines with "x" first.
    ASSERT_TRUE(ReadLineFile(name, lines));
    ASSERT_EQ(lines.size(), 3);
    ASSERT_TRUE(WriteLineFile(name, lines));
    EXPECT_EQ(ReadBytes(name), odd);
}

TEST(LineFiles, BinaryContentReadsWithoutHarm) {
    TTempTree tree;
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    QStringList lines;
    // Arbitrary bytes must still read successfully into some lines.
    EXPECT_TRUE(ReadLineFile(tree.CreateFile("bin", binary), lines));
    EXPECT_FALSE(lines.isEmpty());
}

TEST(LineFiles, RefusesMissingFoldersAndOversizedFiles) {
    TTempTree tree;
    QStringList lines = {"kept"};
    QString error;
    // A failed read fills in the error text when asked for one and leaves the list as it was.
    EXPECT_FALSE(ReadLineFile(tree.Path("missing"), lines, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadLineFile(tree.CreateDir("folder"), lines));
    const QString big = tree.CreateFile("big");
    // truncate gives a file of MaxLineFileSize + 1 bytes without writing them, and the read
    // refuses it by size alone.
    ASSERT_EQ(truncate(EncodeFileName(big).constData(), MaxLineFileSize + 1), 0);
    EXPECT_FALSE(ReadLineFile(big, lines));
    EXPECT_EQ(lines, QStringList({"kept"})) << "a failed read leaves the lines alone";
}

TEST(LineFiles, FilesOfMoreLinesThanTheirSizeWarrantsAreRefused) {
    // Every line costs memory however short it is: a file of line breaks
    // must not cost many times its size.
    TTempTree tree;
    // A small file of MinLineLimit line breaks is read, but one more break exceeds the limit for a
    // file that size.
    const struct {
        const char* Name;
        QByteArray Content;
        bool Read;
    } cases[] = {
        {"as many line breaks as always allowed", QByteArray(MinLineLimit, '\n'), true},
        {"one line break more", QByteArray(MinLineLimit + 1, '\n'), false},
    };
    for (const auto& c : cases) {
        const QString name = tree.CreateFile(c.Name, c.Content);
        QStringList lines = {"kept"};
        QString error;
        EXPECT_EQ(ReadLineFile(name, lines, &error), c.Read) << c.Name;
        if (!c.Read) {
            EXPECT_EQ(lines, QStringList({"kept"})) << c.Name;
            EXPECT_FALSE(error.isEmpty()) << c.Name;
        }
    }
    // Larger files may hold a line per BytesPerLineLimit bytes.
    EXPECT_EQ(MaxLineCount(800), MinLineLimit);
    // Worked numbers: an 800-byte file still allows MinLineLimit lines, and a file of MinLineLimit
    // * BytesPerLineLimit * 3 bytes allows three times as many.
    EXPECT_EQ(MaxLineCount(MinLineLimit * BytesPerLineLimit * 3), MinLineLimit * 3);
}

TEST(LineFiles, ReplaceLeavesOldFileWhenDiskIsFull) {
    TTempTree tree;
    const QString name = tree.CreateFile("settings.tvx", "old content\r\n");
    bool ok = true;
    {
        // With the limit at 16 bytes the 4096-byte write fails. The limit's scope ends before the
        // checks, so ReadBytes runs without it.
        TFileSizeLimit limit(16);
        ok = ReplaceFileContents(name, QByteArray(4096, 'x'));
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(name), QByteArray("old content\r\n"));
    // The old bytes must remain and no temporary entry may be left in the folder.
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"settings.tvx"})) << "no temporary file left";
}

TEST(LineFiles, ReplaceKeepsModeAndFollowsLinks) {
    TTempTree tree;
    const QString target = tree.CreateFile("real.txt", "old");
    chmod(EncodeFileName(target).constData(), 0640);
    const QString link = tree.CreateSymlink("link.txt", "real.txt");
    // Writing through a symlink changes the target's contents, keeps the link a link and keeps the
    // target's 0640 mode.
    ASSERT_TRUE(ReplaceFileContents(link, "new"));
    EXPECT_EQ(ReadBytes(target), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(lstat(EncodeFileName(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(EncodeFileName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"link.txt", "real.txt"}));
}

TEST(LineFiles, ReplaceRefusesAWriteProtectedFile) {
    if (!trawlex::test::CanBecomeUnprivileged())
        GTEST_SKIP() << "cannot run as a user bound by permissions";
    TTempTree tree;
    // The root is 0755 so the child can reach "w", and "w" is 0777 so the folder never blocks,
    // which leaves the file's 0444 mode as the only protection.
    chmod(EncodeFileName(tree.Root()).constData(), 0755);
    const QString folder = tree.CreateDir("w");
    chmod(EncodeFileName(folder).constData(), 0777);
    const QString name = tree.CreateFile("w/settings.tvx", "old\r\n");
    chmod(EncodeFileName(name).constData(), 0444);
    // The folder is writable, so only the file's own protection can stop the rename.
    EXPECT_FALSE(RunUnprivileged([&] { return ReplaceFileContents(name, "new\r\n"); }));
    EXPECT_EQ(ReadBytes(name), QByteArray("old\r\n"));
    EXPECT_EQ(FolderEntries(folder), QStringList({"settings.tvx"}));

    // A file of mode 0666 in the same folder must succeed, which shows that the refusal came from
    // the file's mode.
    const QString open = tree.CreateFile("w/open.txt", "old");
    chmod(EncodeFileName(open).constData(), 0666);
    EXPECT_TRUE(RunUnprivileged([&] { return ReplaceFileContents(open, "new"); }))
        << "a writable file is replaced";
    EXPECT_EQ(ReadBytes(open), QByteArray("new"));
}

TEST(LineFiles, ReplaceFailsOnFoldersAndMissingParents) {
    TTempTree tree;
    const QString folder = tree.CreateDir("dir");
    // A folder named without its trailing delimiter and a path under missing folders both fail,
    // and nothing is left behind.
    EXPECT_FALSE(ReplaceFileContents(folder.chopped(1), "x"));
    EXPECT_FALSE(ReplaceFileContents(tree.Path("no/such/file"), "x"));
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"dir"}));
}

TEST(LineFiles, ReplaceKeepsOwnerGroupModeAndAttributes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TTempTree tree;
    const QString name = tree.CreateFile("settings.tvx", "old\r\n");
    const QByteArray path = EncodeFileName(name);
    // As root, the file is given to owner and group 65534 with the set-group-id bit, plus an
    // extended attribute where the file system allows one; the replaced file must carry all of
    // them.
    ASSERT_EQ(chown(path.constData(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.constData(), 02640), 0);
    // Extended attributes are checked only if setting one succeeded here.
    const bool haveAttributes = setxattr(path.constData(), "user.trawlex", "kept", 4, 0) == 0;
    struct stat before {};
    ASSERT_EQ(stat(path.constData(), &before), 0);

    ASSERT_TRUE(ReplaceFileContents(name, "new\r\n"));
    EXPECT_EQ(ReadBytes(name), QByteArray("new\r\n"));
    struct stat after {};
    ASSERT_EQ(stat(path.constData(), &after), 0);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 02640u) << "the set-group-id bit survives the change of owner";
    // A changed inode shows that the contents went into a new file rather than into the old one.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file";
    if (haveAttributes) {
        char value[16] = {};
        EXPECT_EQ(getxattr(path.constData(), "user.trawlex", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"settings.tvx"}));
}

TEST(LineFiles, WrittenInPlaceWhereANewFileWouldLoseSomething) {
    TTempTree tree;
    chmod(EncodeFileName(tree.Root()).constData(), 0755);
    // A hard-linked file: both names see the new content, and stay one file.
    const QString linked = tree.CreateFile("a/settings.tvx", "old\r\n");
    const QString other = tree.Path("a/other name");
    ASSERT_EQ(link(EncodeFileName(linked).constData(), EncodeFileName(other).constData()), 0);
    struct stat before {};
    ASSERT_EQ(stat(EncodeFileName(linked).constData(), &before), 0);
    ASSERT_TRUE(ReplaceFileContents(linked, "new, and longer\r\n"));
    EXPECT_EQ(ReadBytes(other), QByteArray("new, and longer\r\n"));
    struct stat after {};
    ASSERT_EQ(stat(EncodeFileName(linked).constData(), &after), 0);
    // The same inode and two links show that the write went into the existing file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    // A shorter content must shorten the file, so no old bytes remain at the end.
    ASSERT_TRUE(ReplaceFileContents(linked, "short"));
    EXPECT_EQ(ReadBytes(other), QByteArray("short")) << "the old tail is cut off";

    // A writable file in a folder that takes no new files.
    const QString locked = tree.CreateDir("locked");
    const QString file = tree.CreateFile("locked/settings.tvx", "old\r\n");
    chmod(EncodeFileName(file).constData(), 0666);
    // The folder is made 0555 after the file is created, so the child can write the file but
    // cannot create a temporary beside it.
    chmod(EncodeFileName(locked).constData(), 0555);
    EXPECT_TRUE(RunUnprivileged([&] { return ReplaceFileContents(file, "new\r\n"); }));
    EXPECT_EQ(ReadBytes(file), QByteArray("new\r\n"));
    EXPECT_EQ(FolderEntries(locked), QStringList({"settings.tvx"}));

    // Another user's writable file, which a new file could not give back.
    if (geteuid() == 0) {
        // Root creates the file, so the child, as another user, can write it, but any new file it
        // made would belong to the child.
        const QString open = tree.CreateDir("open");
        chmod(EncodeFileName(open).constData(), 0777);
        const QString theirs = tree.CreateFile("open/settings.tvx", "old\r\n");
        chmod(EncodeFileName(theirs).constData(), 0666);
        EXPECT_TRUE(RunUnprivileged([&] { return ReplaceFileContents(theirs, "new\r\n"); }));
        EXPECT_EQ(ReadBytes(theirs), QByteArray("new\r\n"));
        struct stat st {};
        ASSERT_EQ(stat(EncodeFileName(theirs).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "the owner stays";
        EXPECT_EQ(FolderEntries(open), QStringList({"settings.tvx"}));
    }
}

// A FIFO, links to a FIFO or a folder, and a dangling link must each be refused with an error
// text, and no link may be turned into a file or any entry added.
TEST(LineFiles, OnlyRegularFilesAreReplaced) {
    TTempTree tree;
    const QString fifo = tree.Path("fifo");
    ASSERT_EQ(mkfifo(EncodeFileName(fifo).constData(), 0666), 0);
    tree.CreateDir("folder");
    const struct {
        const char* Name;
        QString Link; // empty: the entry itself
        QString Entry;
    } cases[] = {
        {"a FIFO", QString(), fifo},
        {"a link to a FIFO", tree.CreateSymlink("to-fifo", "fifo"), fifo},
        {"a link to a folder", tree.CreateSymlink("to-folder", "folder"), tree.Path("folder")},
        {"a dangling link", tree.CreateSymlink("dangling", "missing/target"), tree.Path("missing/target")},
    };
    for (const auto& c : cases) {
        // An empty Link means the entry itself is passed.
        const QString name = c.Link.isEmpty() ? c.Entry : c.Link;
        QString error;
        EXPECT_FALSE(ReplaceFileContents(name, "data", &error)) << c.Name;
        EXPECT_FALSE(error.isEmpty()) << c.Name;
        struct stat st {};
        if (!c.Link.isEmpty()) {
            ASSERT_EQ(lstat(EncodeFileName(c.Link).constData(), &st), 0) << c.Name;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.Name << ": the link stays";
        }
    }
    struct stat st {};
    ASSERT_EQ(lstat(EncodeFileName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(FolderEntries(tree.Root()),
              QStringList({"dangling", "fifo", "folder", "to-fifo", "to-folder"}));
    EXPECT_EQ(FolderEntries(tree.Path("folder")), QStringList());
}

TEST(LineFiles, StaleTemporariesOfEarlierSavesAreRemoved) {
    TTempTree tree;
    const QString name = tree.CreateFile("settings.tvx", "old\r\n");
    // A process id above any the system gives out belongs to nobody.
    tree.CreateFile(".settings.tvx.trawlex-save-2147483646-x1.tmp", "half");
    // Temporaries carrying this process's id: the fresh one counts as a save under way and is
    // kept, while the one dated two hours back is removed as stale.
    const QString mine = QString(".settings.tvx.trawlex-save-%1-").arg(getpid());
    tree.CreateFile(mine + "x2.tmp", "a save under way");
    tree.CreateFile(mine + "x3.tmp", "half", QDateTime::currentDateTime().addSecs(-7200));
    tree.CreateFile(".settings.tvx.tmp", "not ours");
    tree.CreateFile(".other.tvx.trawlex-save-2147483646-x4.tmp", "another file's");
    ASSERT_TRUE(ReplaceFileContents(name, "new\r\n"));
    // Kept are this process's save under way, a name without the save pattern, and another file's
    // temporary, so only temporaries of the saved file's own name are cleared.
    EXPECT_EQ(FolderEntries(tree.Root()),
              QStringList({".other.tvx.trawlex-save-2147483646-x4.tmp", ".settings.tvx.tmp", mine + "x2.tmp",
                           "settings.tvx"}));
}

// Content the file holds already is not written again (the file is not
// replaced: its inode stays), yet a file the user may not write is refused
// all the same, so that a settings file that cannot be saved is still told,
// and earlier saves' temporaries still go. Other bytes of the same size, a
// shorter content and a link are written as ever.
TEST(LineFiles, UnchangedContentIsNotWrittenAgain) {
    TTempTree tree;
    chmod(EncodeFileName(tree.Root()).constData(), 0755);
    const QString name = tree.CreateFile("settings.tvx", "same\r\n");
    // Returns inode 0 when stat fails.
    const auto inode = [](const QString& aName) {
        struct stat st {};
        return stat(EncodeFileName(aName).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t original = inode(name);
    tree.CreateFile(".settings.tvx.trawlex-save-2147483646-x1.tmp", "half");
    // With the same bytes the inode stays, yet the dead process's temporary is still removed.
    ASSERT_TRUE(ReplaceFileContents(name, "same\r\n"));
    EXPECT_EQ(inode(name), original) << "not replaced";
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"settings.tvx"}));

    ASSERT_TRUE(ReplaceFileContents(name, "diff\r\n"));
    EXPECT_EQ(ReadBytes(name), QByteArray("diff\r\n"));
    // A shorter content that begins with the same bytes still counts as a change.
    ASSERT_TRUE(ReplaceFileContents(name, "diff"));
    EXPECT_EQ(ReadBytes(name), QByteArray("diff"));
    const QString link = tree.CreateSymlink("link.tvx", "settings.tvx");
    const ino_t replaced = inode(name);
    // Through a link the target is replaced anew even though it already holds "diff".
    ASSERT_TRUE(ReplaceFileContents(link, "diff"));
    EXPECT_NE(inode(name), replaced) << "a link's target is written as ever";

    if (!trawlex::test::CanBecomeUnprivileged())
        GTEST_SKIP() << "cannot run as a user bound by permissions";
    chmod(EncodeFileName(name).constData(), 0444);
    EXPECT_FALSE(RunUnprivileged([&] { return ReplaceFileContents(name, "diff"); }))
        << "a write-protected file is refused even when nothing would change";
    chmod(EncodeFileName(name).constData(), 0666);
    EXPECT_TRUE(RunUnprivileged([&] { return ReplaceFileContents(name, "diff"); }));
}

TEST(LineFiles, StringListsLoadAndSave) {
    TTempTree tree;
    const QString name = tree.Path("list.hist");
    // A null list saves nothing and creates no file, and loading into a null list also reports
    // success.
    EXPECT_TRUE(SaveStringsToFile(name, nullptr));
    EXPECT_FALSE(FileExists(name)) << "a nil list writes nothing";
    EXPECT_TRUE(LoadStringsFromFile(name, nullptr));

    TStringList list;
    list.AddStrings(QStringList{"b", "a", "", "a"});
    ASSERT_TRUE(SaveStringsToFile(name, &list));
    // Each entry becomes one CRLF-ended line, with empty and duplicate entries kept in order.
    EXPECT_EQ(ReadBytes(name), QByteArray("b\r\na\r\n\r\na\r\n"));

    TStringList loaded;
    loaded.Add("old");
    // Loading replaces the old entries; the failed load further down keeps them.
    ASSERT_TRUE(LoadStringsFromFile(name, &loaded));
    EXPECT_EQ(loaded.ToQStringList(), QStringList({"b", "a", "", "a"}));

    TStringList untouched;
    untouched.Add("old");
    EXPECT_FALSE(LoadStringsFromFile(tree.Path("missing.hist"), &untouched));
    EXPECT_EQ(untouched.ToQStringList(), QStringList({"old"}));
}

TEST(LineFiles, ForceDirectoriesMakesParentsAndRefusesFiles) {
    TTempTree tree;
    // Existing folders succeed with or without a trailing delimiter. A file in the path, or an
    // empty path, fails.
    EXPECT_TRUE(ForceDirectories(tree.Path("a/b/c/")));
    EXPECT_TRUE(ForceDirectories(tree.Path("a/b/c")));
    struct stat st {};
    EXPECT_EQ(stat(EncodeFileName(tree.Path("a/b/c")).constData(), &st), 0);
    tree.CreateFile("file");
    EXPECT_FALSE(ForceDirectories(tree.Path("file")));
    EXPECT_FALSE(ForceDirectories(tree.Path("file/sub")));
    EXPECT_FALSE(ForceDirectories(QString()));
}

TEST(LineFiles, IntegerTexts) {
    const struct {
        const char* Text;
        int Expected;
    } cases[] = {
        {"0", 0},
        {"-1", -1},
        {" 42 ", 42},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"", 99},
        {"1.5", 99},
        {"12abc", 99},
        {"-", 99},
        {"0x10", 99},
        {"99999999999999999999", 99},
    };
    // StrToIntDef returns the default 99 for anything but a whole decimal in range. Surrounding
    // spaces and a '+' sign are accepted; fractions, trailing letters, hex, a lone sign and
    // overflow are not.
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.Text, 99), c.Expected) << c.Text;
    // The 64-bit variant accepts its full range and falls back to the default one past INT64_MAX.
    EXPECT_EQ(StrToInt64Def("5000000000", 0), 5000000000LL);
    EXPECT_EQ(StrToInt64Def("-9223372036854775808", 0), INT64_MIN);
    EXPECT_EQ(StrToInt64Def("9223372036854775807", 0), INT64_MAX);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
}

TEST(LineFiles, BooleanTexts) {
    const struct {
        const char* Text;
        bool Parses;
        bool Value;
    } cases[] = {
        {"-1", true, true},    {"0", true, false},     {"1", true, true},      {"2", true, true},
        {"TRUE", true, true},  {"false", true, false}, {" True ", true, true}, {"0.0", true, false},
        {"yes", false, false}, {"", false, false},     {"x", false, false},    {"nan", false, false},
    };
    for (const auto& c : cases) {
        // value starts as the opposite of the expected result, so an output left unchanged cannot
        // pass.
        bool value = !c.Value;
        EXPECT_EQ(TryStrToBool(c.Text, value), c.Parses) << c.Text;
        if (c.Parses) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
        // Any number parses, with zero, "0.0" included, as false and any other value as true.
        // "true" and "false" parse in any case with spaces around them, and other words fail and
        // give the default.
        EXPECT_EQ(StrToBoolDef(c.Text, true), c.Parses ? c.Value : true) << c.Text;
    }
    // Booleans are written as -1 and 0, both of which parse back.
    EXPECT_EQ(BoolToLineText(true), "-1");
    EXPECT_EQ(BoolToLineText(false), "0");
}
