/*
 * Exercises RemoveTree, MoveToTrash and TransferEntry below a base folder, each returning a
 * Windows-style error code that is checked against ERROR_SUCCESS or a specific failure. Every test
 * builds its entries in temporary trees and observes the outcome through lstat, so links are seen
 * as links. The paste tests share a fixture whose overwrite question logs each asked target and
 * answers with a flag the test sets beforehand, and a progress callback can cancel a copy. Links
 * along a path below the base are expected to be refused rather than followed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "common/XdgEnvironment.h"
#include "platform/FileOperations.h"
#include "platform/FileTransfer.h"
#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {
namespace {

// Trailing slashes are stripped, keeping a lone "/", because lstat on "link/" resolves the link
// and would report on its target instead of the entry.
bool Exists(const QString& aPath) {
    QByteArray path = EncodeFileName(aPath);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// An unreadable file gives a placeholder, so a failed read never matches expected content.
QByteArray Content(const QString& aPath) {
    QByteArray content;
    return ReadFileContents(aPath, content) ? content : QByteArray("<unreadable>");
}

TEST(FileTransfer, RemoveTreeTakesEverythingButWhatLinksPointAt) {
    test::TTempTree tree;
    test::TTempTree outside;
    const QString kept = outside.CreateFile(QStringLiteral("kept/file"), "k");
    tree.CreateFile(QStringLiteral("full/a/b/c.txt"), "c");
    tree.CreateFile(QStringLiteral("full/readonly"), "r");
    ::chmod(EncodeFileName(tree.Path(QStringLiteral("full/readonly"))).constData(), 0444);
    tree.CreateSymlink(QStringLiteral("full/link"), outside.Path(QStringLiteral("kept")));
    // The trailing slash is accepted; the link in the tree goes, while the folder it points at
    // survives.
    EXPECT_EQ(RemoveTree(tree.Root(), tree.Path(QStringLiteral("full/"))), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(tree.Path(QStringLiteral("full"))));
    EXPECT_TRUE(Exists(kept));
    // Removing again finds nothing and says so instead of succeeding.
    EXPECT_EQ(RemoveTree(tree.Root(), tree.Path(QStringLiteral("full"))), ERROR_FILE_NOT_FOUND);

    // A link below the base on the way: nothing is removed.
    tree.CreateSymlink(QStringLiteral("via"), outside.Path(QStringLiteral("kept")));
    EXPECT_EQ(RemoveTree(tree.Root(), tree.Path(QStringLiteral("via/file"))), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_TRUE(Exists(kept));
}

TEST(FileTransfer, TrashKeepsWhatRestoresTheFile) {
    test::TXdgEnvironment xdg;
    // The byte \xe9 followed by a space is no valid UTF-8, and the percent sign must be escaped in
    // the info file, so this name tests both the raw-byte round trip and the percent-encoding.
    const QString name = DecodeFileName(EncodeFileName(xdg.Tree().Path(QStringLiteral("docs/"))) +
                                        QByteArray("caf\xe9 100%.txt"));
    xdg.Tree().CreateDir(QStringLiteral("docs"));
    // The same name is trashed twice; the second copy is expected under a ".2" suffix, as the
    // checks below show.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(::close(::creat(EncodeFileName(name).constData(), 0644)), 0);
        EXPECT_EQ(MoveToTrash(xdg.Tree().Root(), name), ERROR_SUCCESS);
        EXPECT_FALSE(Exists(name));
    }
    const QByteArray trash = EncodeFileName(xdg.DataHome()) + "/Trash/";
    struct stat st;
    EXPECT_EQ(::lstat(trash + "files/caf\xe9 100%.txt", &st), 0);
    EXPECT_EQ(::lstat(trash + "files/caf\xe9 100%.txt.2", &st), 0);
    QByteArray info;
    ASSERT_TRUE(ReadFileContents(DecodeFileName(trash + "info/caf\xe9 100%.txt.trashinfo"), info));
    // The info file must record the original path percent-encoded from its raw bytes, with slashes
    // left as they are.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + EncodeFileName(name).toPercentEncoding("/") +
                                "\nDeletionDate="))
        << info.constData();
    // Once the file is gone, trashing it again fails with not found.
    EXPECT_EQ(MoveToTrash(xdg.Tree().Root(), name), ERROR_FILE_NOT_FOUND);
}

// Question appends each target it is asked about to Asked and answers with Replace, so tests set
// Replace before a call and check Asked after it.
class PasteTest : public ::testing::Test {
protected:
    test::TTempTree Tree;
    QStringList Asked;
    bool Replace = false;
    TOverwriteQuestion Question = [this](const QString& aTarget) {
        Asked << aTarget;
        return Replace;
    };
};

TEST_F(PasteTest, CopiesAndMovesIntoAFolder) {
    const QString file = Tree.CreateFile(QStringLiteral("src/file.txt"), "file");
    Tree.CreateFile(QStringLiteral("src/tree/sub/deep.txt"), "deep");
    Tree.CreateSymlink(QStringLiteral("src/tree/link"), QStringLiteral("../file.txt"));
    const QString target = Tree.CreateDir(QStringLiteral("target"));

    // Copying (the false argument) leaves the source in place; target is joined directly with
    // names, so the path CreateDir returns ends in a separator.
    EXPECT_EQ(TransferEntry(file, Tree.Root(), target, false, Question, {}), ERROR_SUCCESS);
    EXPECT_EQ(Content(target + QStringLiteral("file.txt")), "file");
    EXPECT_TRUE(Exists(file));
    // Moving a folder takes the whole subtree, the link included.
    EXPECT_EQ(TransferEntry(Tree.Path(QStringLiteral("src/tree")), Tree.Root(), target, true, Question, {}),
              ERROR_SUCCESS);
    EXPECT_FALSE(Exists(Tree.Path(QStringLiteral("src/tree"))));
    EXPECT_EQ(Content(target + QStringLiteral("tree/sub/deep.txt")), "deep");
    char link[64] = {};
    EXPECT_GT(::readlink(EncodeFileName(target + QStringLiteral("tree/link")).constData(), link, sizeof link), 0);
    EXPECT_STREQ(link, "../file.txt"); // the link itself, not its target
    // No name collided, so the question was never put.
    EXPECT_TRUE(Asked.isEmpty());
}

TEST_F(PasteTest, NameCollisionsAskAndNeverLoseData) {
    const QString file = Tree.CreateFile(QStringLiteral("src/file.txt"), "new");
    Tree.CreateDir(QStringLiteral("src/folder"));
    const QString target = Tree.CreateDir(QStringLiteral("target"));
    Tree.CreateFile(QStringLiteral("target/file.txt"), "old");
    Tree.CreateFile(QStringLiteral("target/folder/keep"), "keep");

    Replace = false;
    // With Replace false the move is declined: one question for the colliding target, the old
    // content kept and the source not removed.
    EXPECT_EQ(TransferEntry(file, Tree.Root(), target, true, Question, {}), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Asked, QStringList{target + QStringLiteral("file.txt")});
    EXPECT_EQ(Content(target + QStringLiteral("file.txt")), "old");
    EXPECT_TRUE(Exists(file));

    Replace = true;
    // With Replace true a copy overwrites the existing file.
    EXPECT_EQ(TransferEntry(file, Tree.Root(), target, false, Question, {}), ERROR_SUCCESS);
    EXPECT_EQ(Content(target + QStringLiteral("file.txt")), "new");
    // A folder is never merged into or replaced.
    EXPECT_EQ(TransferEntry(Tree.Path(QStringLiteral("src/folder")), Tree.Root(), target, true, Question, {}),
              ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(Exists(target + QStringLiteral("folder/keep")));
    // Nor pasted into itself.
    EXPECT_EQ(TransferEntry(Tree.Path(QStringLiteral("src")), Tree.Root(), Tree.Path(QStringLiteral("src/folder")),
                            true, Question, {}),
              ERROR_INVALID_PARAMETER);
    // The same file onto itself stays.
    EXPECT_EQ(TransferEntry(target + QStringLiteral("file.txt"), Tree.Root(), target, false, Question, {}),
              ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Content(target + QStringLiteral("file.txt")), "new");
}

TEST_F(PasteTest, AnAbortedCopyLeavesNothingBehind) {
    const QString big = Tree.CreateFile(QStringLiteral("src/big"), QByteArray(300000, 'b'));
    const QString target = Tree.CreateDir(QStringLiteral("target"));
    std::int64_t seenTotal = 0;
    // Records the total the copy reports and asks to cancel once at least 65536 bytes are done;
    // the 300000-byte source is larger than that.
    const auto abort = [&](std::int64_t aDone, std::int64_t aTotal) {
        seenTotal = aTotal;
        return aDone >= 65536;
    };
    EXPECT_EQ(TransferEntry(big, Tree.Root(), target, false, Question, abort), ERROR_CANCELLED);
    EXPECT_EQ(seenTotal, 300000);
    EXPECT_FALSE(Exists(target + QStringLiteral("big")));
    // A tree size of 0 shows that no partial file was left in the target.
    EXPECT_EQ(TreeSize(Tree.Path(QStringLiteral("target"))), 0);
    EXPECT_TRUE(Exists(big));
}

TEST_F(PasteTest, TheTargetFolderIsNeverALinkBelowTheBase) {
    test::TTempTree outside;
    const QString file = Tree.CreateFile(QStringLiteral("src/file.txt"), "x");
    const QString link = Tree.CreateSymlink(QStringLiteral("linked"), outside.Root());
    // The target folder path runs through a link below the base to an outside tree; the paste is
    // refused and nothing lands outside.
    EXPECT_EQ(TransferEntry(file, Tree.Root(), link + u'/', false, Question, {}), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_FALSE(Exists(outside.Path(QStringLiteral("file.txt"))));
}

} // namespace
} // namespace trawlex
