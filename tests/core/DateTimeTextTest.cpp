/*
 * Tests the round trip between TDate values and their stored text. Bytes are rotated by a count,
 * and texts are scrambled into space-separated decimal items and unscrambled back. A fixed digit
 * layout carries year, month, day, hour, minute, second and millisecond. The tests check that
 * these layers invert each other, that texts written earlier still decode to the same bytes, and
 * that any invalid text yields the caller's default. They also check that values without a
 * four-digit year encode to an empty string and that the result does not depend on the default
 * locale.
 */
#include <random>

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include "common/Printers.h"
#include "core/DateTimeText.h"
#include "platform/FileTimes.h"

using namespace trawlex;

namespace {

// Builds a TDate from calendar fields through EncodeTDate; leaving out the time fields gives
// midnight, so At(1900, 1, 1) is the start of that day.
TDate At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeTDate(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The date-time a date text stands for, to the millisecond.
QDateTime Decoded(const QString& text) {
    // The fallback -12345.0 is far from every tested date, so a text that fails to decode shows up
    // in failure output as a wrong date instead of passing unnoticed.
    return TDateToDateTime(DecodeDateTimeText(text, -12345.0));
}

} // namespace

// Positive counts move bits toward the low end with wrap-around: 1 by 1 becomes 128 and 0x81 by 1
// becomes 0xC0, while a negative count moves them the other way.
TEST(DateTimeText, RotateByte) {
    EXPECT_EQ(RotateByte(1, 1), 128);
    EXPECT_EQ(RotateByte(128, -1), 1);
    EXPECT_EQ(RotateByte(0x81, 1), 0xC0);
    EXPECT_EQ(RotateByte(0x81, -1), 0x03);
    EXPECT_EQ(RotateByte(0x0F, 4), 0xF0);
    EXPECT_EQ(RotateByte(1, 9), 128) << "9 is 1 modulo 8";
    EXPECT_EQ(RotateByte(1, -9), 2);
    // Every byte is checked: any multiple of 8 leaves it unchanged, and rotating by -count undoes
    // every count from -20 to 20.
    for (int v = 0; v < 256; ++v) {
        for (int count : {0, 8, -8, -16, 800})
            EXPECT_EQ(RotateByte(std::uint8_t(v), count), v) << v << " by " << count;
        for (int count = -20; count <= 20; ++count)
            EXPECT_EQ(RotateByte(RotateByte(std::uint8_t(v), count), -count), v) << v << " by " << count;
    }
}

TEST(DateTimeText, ScrambleRoundTripsTexts) {
    const QString texts[] = {
        "a",
        "20240229235959.999",
        "x y",
        "\u00e4\u00f6\u00fc \u20ac \U0001F600",
        QString(100, u'z'),
        "line\r\nbreak inside",
    };
    for (const QString& t : texts) {
        const QString encoded = ScrambleText(t, true);
        // The scrambled form must be decimal items of one to three digits separated by single
        // spaces, with no leading or trailing space.
        EXPECT_TRUE(QRegularExpression("^\\d{1,3}( \\d{1,3})*$").match(encoded).hasMatch())
            << encoded.toStdString();
        EXPECT_EQ(ScrambleText(encoded, false), t);
    }
    EXPECT_EQ(ScrambleText("", true), "");
    EXPECT_EQ(ScrambleText("", false), "");
}

TEST(DateTimeText, ScrambleChangesBytesByPosition) {
    // Scrambling is not a fixed byte substitution: the same byte comes out
    // differently at different positions.
    const QStringList values = ScrambleText(QString(32, u'a'), true).split(u' ');
    ASSERT_EQ(values.size(), 32);
    EXPECT_GT(QSet<QString>(values.begin(), values.end()).size(), 4);
}

TEST(DateTimeText, DecodingToleratesAnySpacingAndBadItems) {
    const QString encoded = ScrambleText("hello", true);
    QString spaced = encoded;
    // Each single space becomes space, tab, space, and extra blanks and a CR LF are added around
    // the whole text.
    spaced.replace(u' ', QStringLiteral(" \t "));
    EXPECT_EQ(ScrambleText("  " + spaced + "\r\n", false), "hello");
    // Items are taken modulo 256: adding 256 to each changes nothing.
    QStringList shifted;
    for (const QString& item : encoded.split(u' '))
        shifted.append(QString::number(item.toInt() + 256));
    EXPECT_EQ(ScrambleText(shifted.join(u' '), false), "hello");
    EXPECT_EQ(ScrambleText("abc", false), "") << "a non-number item is the byte 0, trimmed away";
}

TEST(DateTimeText, KnownTextStaysReadable) {
    // Files written by earlier runs must keep decoding: the key and the digit
    // layout are fixed for good.
    const QString written = "100 192 100 134 48 145 200 39 152 102 134 212 48 230 192 96 6 112 201";
    // The expected digits "2024022913450700089" split as year 2024, month 02, day 29, hour 13,
    // minute 45, second 07 and millisecond 00089 in five digits.
    const TDate value = At(2024, 2, 29, 13, 45, 7, 89);
    EXPECT_EQ(EncodeDateTimeText(value), written);
    EXPECT_EQ(ScrambleText(written, false), "2024022913450700089");
    EXPECT_EQ(DecodeDateTimeText(written, 0.0), value);
    EXPECT_EQ(EncodeDateTimeText(1.0), "98 224 114 39 49 145 204 38 24 6 6 192 48 6 192 96 6 96 129")
        << "the settings file's placeholder, 1899-12-31";
}

TEST(DateTimeText, RoundTripTable) {
    const TDate cases[] = {
        At(1900, 1, 1),
        At(1900, 1, 1, 0, 0, 0, 1),
        At(1900, 3, 1, 12),
        At(1970, 1, 1),
        At(1999, 12, 31, 23, 59, 59, 999),
        At(2000, 2, 29, 6, 30),
        At(2024, 3, 31, 2, 30) /* not a local time in Berlin: no zone is involved */,
        At(2038, 1, 19, 3, 14, 8, 500),
        At(9999, 12, 31, 23, 59, 59, 999),
        At(9999, 12, 31),
        At(1, 1, 1),
        At(1899, 12, 30, 6),
    };
    // Each case, including year 1 and times before day 1.0, must encode to a non-empty text that
    // decodes to the same QDateTime and to the identical raw TDate.
    for (TDate x : cases) {
        const QString text = EncodeDateTimeText(x);
        ASSERT_FALSE(text.isEmpty()) << TDateToDateTime(x).toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(Decoded(text), TDateToDateTime(x))
            << TDateToDateTime(x).toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(DecodeDateTimeText(text, -1.0), x);
    }
}

TEST(DateTimeText, RoundTripSeededSweep) {
    // A fixed seed makes every failure repeatable; the ranges span 1900-01-01 to 9999-12-31 and
    // every millisecond of a day.
    std::mt19937_64 random(20240229);
    const qint64 first = QDate(1900, 1, 1).toJulianDay();
    const qint64 last = QDate(9999, 12, 31).toJulianDay();
    std::uniform_int_distribution<qint64> day(first, last);
    std::uniform_int_distribution<int> msec(0, 86399999);
    for (int i = 0; i < 20000; ++i) {
        const QDateTime expected(QDate::fromJulianDay(day(random)),
                                 QTime::fromMSecsSinceStartOfDay(msec(random)));
        const TDate x = DateTimeToTDate(expected);
        // The fallback alternates between two values, so a decode that fell back would not match
        // the expected date.
        const TDate d = i % 2 ? 0.0 : 777.25;
        const TDate back = DecodeDateTimeText(EncodeDateTimeText(x), d);
        ASSERT_EQ(TDateToDateTime(back), expected) << expected.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(DateTimeText, BadTextsGiveTheDefault) {
    // Each text must yield exactly this default: each field just past its range, a year 0, a date
    // field too short, non-digits inside the digit string, and raw item lists that were never
    // scrambled from a date.
    const TDate d = 4242.5;
    const QString texts[] = {
        "",
        "abc",
        "   ",
        ScrambleText("2024130100000000000", true), // month 13
        ScrambleText("2023022900000000000", true), // no leap day
        ScrambleText("2024010124000000000", true), // hour 24
        ScrambleText("2024010100600000000", true), // minute 60
        ScrambleText("2024010100006000000", true), // second 60
        ScrambleText("2024010100000001000", true), // millisecond 1000
        ScrambleText("0000010100000000000", true), // year 0
        ScrambleText("20240101000000", true),      // no millisecond field
        ScrambleText("2024010100000", true),       // not even the second's
        ScrambleText("2024-1-1000000000000", true),
        ScrambleText("20240101 0000000000", true),
        "1 2 3",
        "300 400 500",
    };
    for (const QString& t : texts)
        EXPECT_EQ(DecodeDateTimeText(t, d), d) << t.toStdString();
}

TEST(DateTimeText, ShortTextsAreReadFieldByField) {
    // Each field is the part of its range that the text has, so a text that
    // ends inside the milliseconds (or the seconds) still reads.
    const struct {
        const char* Digits;
        QDateTime Expected;
    } cases[] = {
        {"20240229123456123", QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 123))},
        {"202402291234560", QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 0))},
        {"202402291234567", QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 7))},
        {"202401010000000000", QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
        {"2024022912345600999x", QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 999))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDateToDateTime(DecodeDateTimeText(ScrambleText(c.Digits, true), -1.0)), c.Expected)
            << c.Digits;
}

TEST(DateTimeText, ValuesWithoutAFourDigitYearEncodeEmpty) {
    // At(9999, 12, 31) plus one day is 10000-01-01, whose year needs five digits; huge values, NaN
    // and infinity have no valid date either.
    EXPECT_EQ(EncodeDateTimeText(At(9999, 12, 31) + 1.0), "");
    EXPECT_EQ(EncodeDateTimeText(1e300), "");
    EXPECT_EQ(EncodeDateTimeText(-1e300), "");
    EXPECT_EQ(EncodeDateTimeText(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(EncodeDateTimeText(std::numeric_limits<double>::infinity()), "");
}

TEST(DateTimeText, IndependentOfTheLocale) {
    // The default locale is saved first and restored before any check runs, so a failed check
    // cannot leave the Arabic default in place for later tests.
    const QLocale saved;
    const TDate x = At(2021, 7, 4, 9, 8, 7, 6);
    const QString plain = EncodeDateTimeText(x);
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString arabic = EncodeDateTimeText(x);
    const TDate back = DecodeDateTimeText(plain, 0);
    QLocale::setDefault(saved);
    EXPECT_EQ(arabic, plain);
    EXPECT_EQ(back, x);
}
