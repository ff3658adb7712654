/*
 * Tests the reading of an ID3v1 tag and the lookup of genre names by number. A tag is a 128-byte
 * block at the very end of a file that begins with the bytes "TAG". Files are written into a
 * temporary tree with different content around the block. Any tag returned is compared byte for
 * byte with the file's last 128 bytes.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "common/TempTree.h"
#include "core/ID3v1Tags.h"

using namespace trawlex;
using trawlex::test::TTempTree;

namespace {

// Builds a zero-filled 128-byte block with the id at offset 0, the title from offset 3 and the
// genre byte at offset 127.
QByteArray TagBlock(const char* id, const char* title, std::uint8_t genre) {
    QByteArray block(128, '\0');
    block.replace(0, 3, id);
    block.replace(3, int(qstrlen(title)), title);
    block[127] = char(genre);
    return block;
}

} // namespace

TEST(ID3v1Tags, ReadsTheLast128BytesWhenTheyBeginWithTAG) {
    TTempTree tree;
    const QByteArray block = TagBlock("TAG", "Caf\xE9 Song", 17);
    struct TCase {
        const char* Name;
        QByteArray Content;
        bool HasTag;
    };
    // Only the last 128 bytes are examined, so a 127-byte file, a lowercase id and a valid block
    // followed by 10 more bytes are all rejected.
    const TCase cases[] = {
        {"exact.mp3", block, true},
        {"audio.mp3", QByteArray(5000, '\x55') + block, true},
        {"short.mp3", block.left(127), false},
        {"lower.mp3", QByteArray(10, 'x') + TagBlock("tag", "x", 1), false},
        {"early.mp3", block + QByteArray(10, 'x'), false}, // a tag not at the very end
        {"empty.mp3", QByteArray(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TID3v1Tag> tag =
            ReadID3v1Tag(tree.CreateFile(QString::fromUtf8(c.Name), c.Content));
        ASSERT_EQ(tag != nullptr, c.HasTag);
        if (tag) {
            // The tag object's bytes must equal the block exactly, so its layout is the raw
            // 128-byte record.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(tag.get()), 128), c.Content.right(128));
            EXPECT_EQ(QByteArray(tag->Title, 9), QByteArray("Caf\xE9 Song", 9));
            EXPECT_EQ(tag->Genre, 17);
        }
    }
    // A missing file and a folder both give nullptr.
    EXPECT_EQ(ReadID3v1Tag(tree.Path(QStringLiteral("missing.mp3"))), nullptr);
    EXPECT_EQ(ReadID3v1Tag(tree.CreateDir(QStringLiteral("folder.mp3"))), nullptr);
}

TEST(ID3v1Tags, FileOpenForWritingCanBeRead) {
    TTempTree tree;
    const QString name =
        tree.CreateFile(QStringLiteral("open.mp3"), QByteArray(300, 'a') + TagBlock("TAG", "t", 2));
    QFile writer(name);
    // Another handle that holds the file open for reading and writing must not stop the tag from
    // being read.
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    EXPECT_NE(ReadID3v1Tag(name), nullptr);
}

TEST(ID3v1Tags, GenreNames) {
    // Checks both ends of the known range and values past it, which give an "Unknown" text that
    // carries the number.
    EXPECT_EQ(ID3v1GenreName(0), QStringLiteral("Blues"));
    EXPECT_EQ(ID3v1GenreName(79), QStringLiteral("Hard Rock"));
    EXPECT_EQ(ID3v1GenreName(80), QStringLiteral("Folk"));
    EXPECT_EQ(ID3v1GenreName(133), QStringLiteral("Afro-Punk"));
    EXPECT_EQ(ID3v1GenreName(191), QStringLiteral("Psybient"));
    EXPECT_EQ(ID3v1GenreName(192), QStringLiteral("Unknown id3v1 genre: 192"));
    EXPECT_EQ(ID3v1GenreName(255), QStringLiteral("Unknown id3v1 genre: 255"));
    // Every index below ID3v1GenreCount has a non-empty name.
    for (int g = 0; g < ID3v1GenreCount; ++g)
        EXPECT_FALSE(ID3v1GenreName(std::uint8_t(g)).isEmpty()) << g;
}
