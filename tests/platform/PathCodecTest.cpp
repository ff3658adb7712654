#include <gtest/gtest.h>

#include "common/Printers.h"
#include "platform/PathCodec.h"

namespace trawlex {
namespace {

TEST(PathCodec, EveryByteSequenceSurvivesTheRoundTrip) {
    const QByteArray samples[] = {
        "plain",
        "caf\xc3\xa9 \xf0\x9f\x98\x80", // valid two- and four-byte sequences
        "\xff\xfe raw",                 // bytes that never start a sequence
        "\xc0\xaf overlong",            // an overlong slash must not become "/"
        "\xed\xa0\x80 surrogate",       // an encoded surrogate is no valid UTF-8
        "\xf4\x90\x80\x80 too high",    // above U+10FFFF
        "cut \xe2\x82",                 // a sequence cut short
        "\xed\xb2\x80",                 // the UTF-8 form of U+DC80 itself
    };
    for (const QByteArray& bytes : samples) {
        const QString name = DecodeFileName(bytes);
        QByteArray back;
        ASSERT_TRUE(EncodeFileName(name, back)) << bytes.toHex().constData();
        EXPECT_EQ(back, bytes) << bytes.toHex().constData();
    }
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(EncodeFileName(DecodeFileName(all)), all);
    EXPECT_EQ(DecodeFileName(QByteArray("\xc0\xaf")), QString() + QChar(0xDCC0) + QChar(0xDCAF));
}

TEST(PathCodec, NamesNoFileCanCarryAreRefused) {
    const QString refused[] = {
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("lone ") + QChar(0xD800),      // high surrogate without its pair
        QStringLiteral("low ") + QChar(0xDC2F),       // would alias an ASCII "/"
        QString(QChar(0xDE00)) + QStringLiteral("x"), // low surrogate that escapes no byte
    };
    for (const QString& name : refused) {
        QByteArray out = "stale";
        EXPECT_FALSE(EncodeFileName(name, out));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(EncodeFileName(name).isEmpty());
    }
    QByteArray out;
    EXPECT_TRUE(EncodeFileName(QString(), out));
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
} // namespace trawlex
