/*
 * Checks the program lookup and detached start helpers against the real system. FindProgramInPath
 * must give an absolute path for a name on the search path and pass an absolute path through
 * unchanged. It gives an empty string for a missing name, an empty one, a file that is not
 * executable, or a folder. StartDetachedProcess returns 0 or an errno value, and a started shell
 * proves that argument bytes arrive unchanged by writing a marker file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/PathCodec.h"
#include "platform/Processes.h"

namespace trawlex {
namespace {

// Uses stat on the encoded name, so it also finds names that are not valid UTF-8.
bool Exists(const QString& path) {
    struct stat st;
    return stat(EncodeFileName(path).constData(), &st) == 0;
}

// Mode 0755 lets the kernel try to run the file, so a bad format gives ENOEXEC rather than EACCES.
QString MakeExecutable(test::TTempTree& tree, const QString& name, const QByteArray& content) {
    const QString path = tree.CreateFile(name, content);
    chmod(EncodeFileName(path).constData(), 0755);
    return path;
}

TEST(Processes, FindsProgramsOnThePath) {
    const QString sh = FindProgramInPath(QStringLiteral("sh"));
    EXPECT_TRUE(sh.startsWith(u'/') && sh.endsWith(QLatin1String("/sh"))) << sh.toStdString();
    EXPECT_EQ(FindProgramInPath(sh), sh);
    EXPECT_TRUE(FindProgramInPath(QStringLiteral("no-such-program-4711")).isEmpty());
    EXPECT_TRUE(FindProgramInPath(QString()).isEmpty());

    test::TTempTree tree;
    EXPECT_TRUE(FindProgramInPath(tree.CreateFile(QStringLiteral("plain.txt"), "x")).isEmpty());
    EXPECT_TRUE(FindProgramInPath(tree.CreateDir(QStringLiteral("folder"))).isEmpty());
}

TEST(Processes, StartsDetachedWithExactArgumentBytes) {
    test::TTempTree tree;
    // A name with a byte that is no UTF-8 must arrive unchanged.
    const QString marker = tree.Path(QStringLiteral("started ")) + QChar(0xDCFF);
    // With sh -c, the third argument becomes $0 and the fourth becomes $1, so the whole marker
    // path reaches the redirection as one word.
    const int err = StartDetachedProcess(
        FindProgramInPath(QStringLiteral("sh")),
        {QStringLiteral("-c"), QStringLiteral("echo ok > \"$1\""), QStringLiteral("sh"), marker});
    ASSERT_EQ(err, 0);
    // The program runs on its own; wait for its work, not for a time.
    const QDeadlineTimer deadline(30000);
    while (!Exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(Exists(marker));
    // The temporary folder's own clean-up cannot name such a file.
    unlink(EncodeFileName(marker).constData());
}

TEST(Processes, ReportsWhyAProgramDidNotStart) {
    test::TTempTree tree;
    // A path that does not exist gives ENOENT, and a file without execute permission gives EACCES.
    EXPECT_EQ(StartDetachedProcess(tree.Path(QStringLiteral("missing")), {}), ENOENT);
    EXPECT_EQ(StartDetachedProcess(tree.CreateFile(QStringLiteral("not-executable"), "#!/bin/sh\n"), {}),
              EACCES);
    EXPECT_EQ(StartDetachedProcess(MakeExecutable(tree, QStringLiteral("garbage"), "\x01\x02garbage"), {}),
              ENOEXEC);
    EXPECT_EQ(StartDetachedProcess(QString(), {}), ENOENT);
    // An argument with an embedded NUL cannot be passed as a C string, so the start is refused
    // with EINVAL.
    EXPECT_EQ(StartDetachedProcess(FindProgramInPath(QStringLiteral("sh")), {QString::fromLatin1("a\0b", 3)}),
              EINVAL);
}

} // namespace
} // namespace trawlex
