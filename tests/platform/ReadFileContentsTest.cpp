/*
 * Checks that ReadFileContents accepts a file of exactly the limit. It refuses larger ones with
 * errno EFBIG and an emptied buffer, without reading them. Files under /proc, which report no
 * size, are read to their end while the limit still holds.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "common/TempTree.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"

namespace trawlex {
namespace {

TEST(ReadFileContents, TakesFilesUpToTheLimitAndRefusesLargerOnesUnread) {
    test::TTempTree tree;
    constexpr qsizetype Limit = 100;
    const QString exact = tree.CreateFile(QStringLiteral("exact"), QByteArray(Limit, 'x'));
    QByteArray content;
    ASSERT_TRUE(ReadFileContents(exact, content, Limit));
    EXPECT_EQ(content, QByteArray(Limit, 'x'));

    // Holes read as zeros, so a large sparse file costs nothing to make; it
    // must not cost its size to refuse either.
    struct TCase {
        const char* Name;
        off_t Size;
    };
    // The sizes are 101 bytes, just past the 100-byte limit, and 2^40 bytes, where reading before
    // refusing would take very long.
    for (const TCase& c : {TCase{"one over", Limit + 1}, TCase{"a terabyte", off_t(1) << 40}}) {
        const QString name = tree.CreateFile(QString::fromLatin1(c.Name));
        ASSERT_EQ(truncate(EncodeFileName(name).constData(), c.Size), 0) << c.Name;
        // Filled first, so the check below proves that a refusal clears the buffer instead of
        // leaving old data.
        content = "old";
        // Cleared first, so only an EFBIG set by the call itself passes.
        errno = 0;
        EXPECT_FALSE(ReadFileContents(name, content, Limit)) << c.Name;
        EXPECT_EQ(errno, EFBIG) << c.Name;
        EXPECT_TRUE(content.isEmpty()) << c.Name;
    }
}

TEST(ReadFileContents, FilesThatReportNoSizeAreReadToTheirEnd) {
    QByteArray content;
    ASSERT_TRUE(ReadFileContents(QStringLiteral("/proc/self/status"), content, 1 << 20));
    EXPECT_TRUE(content.startsWith("Name:")) << content.left(40).toStdString();
    // The status text is longer than 8 bytes, so the limit applies even with no reported size.
    EXPECT_FALSE(ReadFileContents(QStringLiteral("/proc/self/status"), content, 8))
        << "the limit still holds";
    EXPECT_TRUE(content.isEmpty());
}

} // namespace
} // namespace trawlex
