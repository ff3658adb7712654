// Sparse files: the holes of a file are searched as a few NULs when no match
// can hold a NUL, and the answers equal those of the same bytes written out.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include "common/TempTree.h"
#include "platform/FileHoles.h"
#include "platform/PathCodec.h"
#include "scanning/Grep.h"
#include "scanning/GrepSparseSource.h"

using namespace trawlex;
using trawlex::test::TTempTree;

namespace {

constexpr qint64 MiB = 1024 * 1024;

QByteArray Utf16Le(const char* aText) {
    QByteArray out;
    for (const char* p = aText; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

struct TPart {
    qint64 Offset;
    QByteArray Bytes;
};

class GrepSparse : public testing::Test {
protected:
    // A file of aSize bytes holding aParts and holes elsewhere; also a dense
    // copy with every NUL written out. False when the file system keeps no holes.
    bool MakeFiles(const std::vector<TPart>& aParts, qint64 aSize) {
        FSparse = FTree.Path(QStringLiteral("sparse.bin"));
        FDense = FTree.Path(QStringLiteral("dense.bin"));
        const int fd = ::open(EncodeFileName(FSparse).constData(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        QByteArray dense(aSize, '\0');
        for (const TPart& part : aParts) {
            EXPECT_EQ(::pwrite(fd, part.Bytes.constData(), std::size_t(part.Bytes.size()), part.Offset),
                      part.Bytes.size());
            dense.replace(part.Offset, part.Bytes.size(), part.Bytes);
        }
        EXPECT_EQ(::ftruncate(fd, aSize), 0);
        FHoles = ListFileHoles(fd, aSize, GrepMinHole, 4, GrepMaxHoles);
        ::close(fd);
        QFile out(FDense);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.write(dense), aSize);
        FContent = dense;
        return !FHoles.empty();
    }

    // The sparse file alone.
    bool MakeSparseOnly(const std::vector<TPart>& aParts, qint64 aSize) {
        FSparse = FTree.Path(QStringLiteral("large.bin"));
        const int fd = ::open(EncodeFileName(FSparse).constData(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        for (const TPart& part : aParts)
            EXPECT_EQ(::pwrite(fd, part.Bytes.constData(), std::size_t(part.Bytes.size()), part.Offset),
                      part.Bytes.size());
        EXPECT_EQ(::ftruncate(fd, aSize), 0);
        FHoles = ListFileHoles(fd, aSize, GrepMinHole, 4, GrepMaxHoles);
        ::close(fd);
        return !FHoles.empty();
    }

    static bool Search(const QString& aFile, const QString& aText, bool aRegExp, bool aCaseSensitive) {
        TGrep grep;
        grep.SetCaseSensitive(aCaseSensitive);
        grep.SetDeepSearch(false); // the byte-order mark decides
        if (aRegExp)
            grep.SetRegExPattern(aText);
        else
            grep.SetNotRegExPattern(aText);
        QString message;
        const bool found = grep.SearchFile(aFile, {}, message);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        return found;
    }

    TTempTree FTree;
    QString FSparse;
    QString FDense;
    QByteArray FContent;
    std::vector<TFileHole> FHoles;
};

TEST(GrepSparseExpressions, OnlyWhatCannotHoldANulQualifies) {
    const struct {
        const char* Pattern;
        bool NoNul;
    } cases[] = {
        {"\\Qneedle\\E", true},
        {"\\Qa.b[^x]\\E", true}, // quoted: plain characters
        {"foo|ba[rz]+\\d{2,}", true},
        {"(?:ab)+(?=c)(?!d)(?<=b)(?<!e)(?>f)", true},
        {"(?<word>\\w+)\\s\\h\\v\\R\\t\\n", true},
        {"[]a-z\\d\\w-]", true},
        {"\\bfoo\\B\\Abar\\z\\Z$^", true},
        {"a.b", false},
        {"[^x]", false},
        {"\\W", false},
        {"\\D", false},
        {"\\S", false},
        {"\\H", false},
        {"\\V", false},
        {"\\N", false},
        {"\\C", false},
        {"\\X", false},
        {"\\p{L}", false},
        {"\\x00", false},
        {"\\0", false},
        {"\\o{0}", false},
        {"\\cA", false},
        {"(a)\\1", false},
        {"(?i)abc", false},
        {"(?#note)abc", false},
        {"(*UTF)abc", false},
        {"[[:cntrl:]]", false},
        {"[\\x00-\\x20]", false},
        {"\\Qab", true},
        {"a\\", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpressionMatchesNoNul(QString::fromLatin1(c.Pattern)), c.NoNul) << c.Pattern;
    // A NUL character typed into the expression, quoted or not.
    EXPECT_FALSE(ExpressionMatchesNoNul(QStringLiteral("a") + QChar(0)));
    EXPECT_FALSE(ExpressionMatchesNoNul(QStringLiteral("\\Qa") + QChar(0) + QStringLiteral("\\E")));
}

TEST_F(GrepSparse, TheSourceStandsAShortRunForEachHole) {
    if (!MakeFiles({{0, "head foo"}, {MiB, "bar tail"}, {2 * MiB, "end"}}, 3 * MiB + 2))
        GTEST_SKIP() << "the file system keeps no holes";
    ASSERT_EQ(FHoles.size(), 3u); // after each part; the last runs to the end
    const int fd = ::open(EncodeFileName(FSparse).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TGrepSparseFileSource source(fd, FContent.size(), FHoles);
    // What the source yields: the file with each hole cut to the stand-in.
    QByteArray expected;
    qint64 at = 0;
    for (const TFileHole& hole : FHoles) {
        expected += FContent.mid(at, hole.Offset - at) + QByteArray(GrepHoleStandIn, '\0');
        at = hole.Offset + hole.Length;
    }
    expected += FContent.mid(at);
    EXPECT_LT(source.Size(), 4 * 4096 + 3 * GrepHoleStandIn + 4);
    ASSERT_EQ(source.Size(), expected.size());

    QByteArray all(expected.size(), 'x');
    qint64 got = 0;
    for (qint64 n; (n = source.Read(all.data() + got, 1000)) > 0;)
        got += n;
    EXPECT_EQ(got, expected.size());
    EXPECT_EQ(all, expected);

    // Seeking anywhere, into a hole too, reads on from there.
    for (const qint64 pos :
         {qint64(0), qint64(5), qint64(4096), qint64(4100), expected.size() - 3, expected.size()}) {
        ASSERT_TRUE(source.Seek(pos)) << pos;
        QByteArray part(64, 'x');
        qint64 n = 0;
        for (qint64 more; n < part.size() && (more = source.Read(part.data() + n, part.size() - n)) > 0;)
            n += more;
        EXPECT_EQ(part.left(n), expected.mid(pos, 64)) << pos;
    }
    EXPECT_FALSE(source.Seek(expected.size() + 1));
    EXPECT_EQ(source.FileOffset(5), 5);
    EXPECT_EQ(source.FileOffset(expected.size()), FContent.size());
    ::close(fd);
}

// A search of a large sparse file goes through its data only: the progress
// calls come per block read, and they end at the file's size.
TEST_F(GrepSparse, TheHolesAreNotRead) {
    const qint64 size = 1024 * MiB;
    if (!MakeSparseOnly({{0, "head"}, {size / 2, "middle"}}, size))
        GTEST_SKIP() << "the file system keeps no holes";
    for (const bool regExp : {false, true}) {
        TGrep grep;
        if (regExp)
            grep.SetRegExPattern(QStringLiteral("mid+le\\b"));
        else
            grep.SetNotRegExPattern(QStringLiteral("nowhere"));
        int calls = 0;
        qint64 last = 0;
        QString message;
        EXPECT_EQ(grep.SearchFile(
                      FSparse,
                      [&](const QString&, qint64 aPos, qint64 aSize) {
                          ++calls;
                          last = aPos;
                          EXPECT_EQ(aSize, size);
                          return false;
                      },
                      message),
                  regExp);
        EXPECT_TRUE(message.isEmpty());
        EXPECT_LE(calls, 2) << regExp; // 32,768 blocks if the holes were read
        if (!regExp) {
            EXPECT_EQ(last, size);
        }
    }
}

// Each expression finds in the sparse file what it finds in the same bytes
// written out, also across a hole, in bytes and in UTF-16.
TEST_F(GrepSparse, AnswersEqualThoseOfTheWrittenOutFile) {
    const struct {
        const char* Text;
        bool RegExp;
        bool CaseSensitive;
        bool Found;
    } cases[] = {
        {"foo", false, false, true},
        {"bar tail", false, true, true},
        {"foobar", false, false, false}, // the two sides of a hole never meet
        {"foo\\s*bar", true, false, false},
        {"foo[a-z ]*bar", true, true, false},
        {"(?<![a-z])bar", true, false, true},
        {"\\bbar\\b", true, false, true},
        {"tail$", true, false, false},
        // These can hold a NUL, so the holes are read.
        {"foo\\x00+bar", true, false, true},
        {"o.*b", true, true, true},
        {"[^a-z]{500}bar", true, false, true},
    };
    for (const bool utf16 : {false, true}) {
        const auto text = [&](const char* aText) { return utf16 ? Utf16Le(aText) : QByteArray(aText); };
        const QByteArray head = utf16 ? QByteArray("\xFF\xFE") + text("head foo") : text("head foo");
        if (!MakeFiles({{0, head}, {2 * GrepMinHole, text("bar tail")}}, 4 * GrepMinHole))
            GTEST_SKIP() << "the file system keeps no holes";
        for (const auto& c : cases) {
            const QString what = QString::fromLatin1(c.Text);
            EXPECT_EQ(Search(FSparse, what, c.RegExp, c.CaseSensitive), c.Found)
                << c.Text << " utf16 " << utf16;
            EXPECT_EQ(Search(FDense, what, c.RegExp, c.CaseSensitive), c.Found)
                << c.Text << " utf16 " << utf16;
        }
    }
}

} // namespace
