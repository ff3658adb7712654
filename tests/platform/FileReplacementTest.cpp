// The one file writer: a new content over a private file is private from its
// first byte, files prepared together are put in place only by their commit,
// and a FIFO that no one reads gives way to a stop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/FileReplacement.h"
#include "platform/PathCodec.h"

namespace trawlex {
namespace {

// Reads the permission bits with lstat, so a link is not followed; 0xFFFF, which the 07777 mask
// can never produce, marks a failed lstat so any mode comparison then fails.
unsigned ModeOf(const QString& aPath) {
    struct stat st {};
    return ::lstat(EncodeFileName(aPath).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

// A file that cannot be opened gives "<missing>" rather than an empty array, so a missing file
// never equals an expected empty content.
QByteArray ContentOf(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files of a folder besides the ones named.
QStringList Others(const QString& aFolder, const QStringList& aKnown) {
    // Hidden entries are listed too, so a temporary whose name starts with a dot is still counted.
    QStringList names = QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& known : aKnown)
        names.removeAll(known);
    return names;
}

TEST(FileReplacement, TheTemporaryHasTheOldModeBeforeItsFirstByte) {
    // Under umask 022 a freshly created file would get 0644; each mode tried below differs from
    // that, so a match shows the old mode was carried over rather than defaulted.
    const mode_t oldMask = ::umask(022);
    for (const unsigned mode : {0600u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        test::TTempTree tree;
        const QString target = tree.CreateFile(QStringLiteral("private.csv"), "old");
        ASSERT_EQ(::chmod(EncodeFileName(target).constData(), mode), 0);
        TFileReplacement file;
        ASSERT_TRUE(file.Open(target)) << file.ErrorText().toStdString();
        // Right after Open the folder holds exactly one file besides the target, taken to be the
        // temporary.
        const QStringList temps = Others(tree.Root(), {QStringLiteral("private.csv")});
        ASSERT_EQ(temps.size(), 1);
        EXPECT_EQ(ModeOf(tree.Path(temps[0])), mode) << "before anything is written";
        ASSERT_TRUE(file.Write(QByteArray("new")));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ModeOf(target), mode);
        EXPECT_EQ(ContentOf(target), "new");
    }
    ::umask(oldMask);
}

TEST(FileReplacement, PreparedFilesAreInPlaceOnlyOnceCommitted) {
    test::TTempTree tree;
    const QString first = tree.CreateFile(QStringLiteral("a.csv"), "old a");
    const QString second = tree.Path(QStringLiteral("a.1.csv"));
    {
        TFileReplacement a;
        TFileReplacement b;
        ASSERT_TRUE(a.Open(first) && a.Write(QByteArray("new a")) && a.Prepare());
        ASSERT_TRUE(b.Open(second) && b.Write(QByteArray("new b")) && b.Prepare());
        // Both are prepared, yet neither target has changed: the old content stays and the new
        // file does not exist.
        EXPECT_EQ(ContentOf(first), "old a");
        EXPECT_FALSE(QFile::exists(second));
        ASSERT_TRUE(a.Commit());
        ASSERT_TRUE(b.Commit());
    }
    EXPECT_EQ(ContentOf(first), "new a");
    EXPECT_EQ(ContentOf(second), "new b");
    EXPECT_EQ(Others(tree.Root(), {QStringLiteral("a.csv"), QStringLiteral("a.1.csv")}), QStringList{});
    {
        // Given up after preparing: nothing changes and no temporary stays.
        TFileReplacement a;
        ASSERT_TRUE(a.Open(first) && a.Write(QByteArray("newer")) && a.Prepare());
    }
    EXPECT_EQ(ContentOf(first), "new a");
    EXPECT_EQ(Others(tree.Root(), {QStringLiteral("a.csv"), QStringLiteral("a.1.csv")}), QStringList{});
}

TEST(FileReplacement, AFifoWithoutAReaderGivesWayToAStop) {
    test::TTempTree tree;
    const QString fifo = tree.Path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(EncodeFileName(fifo).constData(), 0600), 0);
    int asked = 0;
    TFileReplacement file(TFileReplacement::TStreams::WrittenDirectly);
    // The stop request is polled while Open waits on the FIFO; it answers true on its third call,
    // and asked being 3 afterwards shows the polling ends at the first true.
    file.SetStopRequest([&asked] { return ++asked >= 3; });
    EXPECT_FALSE(file.Open(fifo));
    EXPECT_EQ(asked, 3);
    // The interruption is reported with the system's text for EINTR.
    EXPECT_EQ(file.ErrorText(), QStringLiteral("Interrupted system call"));
}

} // namespace
} // namespace trawlex
