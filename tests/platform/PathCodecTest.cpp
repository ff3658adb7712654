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

// For readers that take valid text only: each unpaired surrogate becomes
// U+FFFD, a pair stays.
TEST(PathCodec, UnpairedSurrogatesAreReplaced) {
    const QChar R(QChar::ReplacementCharacter);
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const struct {
        const char* Name;
        QString Text;
        QString Expected;
    } cases[] = {
        {"none", QStringLiteral("plain"), QStringLiteral("plain")},
        {"empty", QString(), QString()},
        {"escaped bytes", DecodeFileName(QByteArray("a\xFF\xFE" "b")), QString(u'a') + R + R + u'b'},
        {"a pair", QString(u'x') + high + low, QString(u'x') + high + low},
        {"a high one at the end", QString(u'x') + high, QString(u'x') + R},
        {"a high one before a letter", QString(high) + u'y', QString(R) + u'y'},
        {"two high ones, then a low one", QString(high) + high + low, QString(R) + high + low},
        {"low before high", QString(low) + high, QString(R) + R},
    };
    for (const auto& c : cases) {
        QString text = c.Text;
        ReplaceUnpairedSurrogates(text);
        EXPECT_EQ(text, c.Expected) << c.Name;
    }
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
