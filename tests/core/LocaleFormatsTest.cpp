// Numbers, dates and times in the user's formats.
#include <gtest/gtest.h>

#include <QLocale>

#include "common/Printers.h"
#include "core/LocaleFormats.h"
#include "platform/FileTimes.h"

namespace trawlex {
namespace {

TEST(LocaleFormatsTest, NumbersWithSeparators) {
    struct TCase {
        const char* Locale;
        double Value;
        const char* Zero;
        const char* Two;
    };
    const TCase cases[] = {
        {"C", 0, "0", "0.00"},
        {"C", 1234567, "1,234,567", "1,234,567.00"},
        {"C", 1205.6318359375, "1,206", "1,205.63"},
        {"C", 2.5, "3", "2.50"},
        {"C", -1234.5, "-1,235", "-1,234.50"},
        {"C", 0.005, "0", "0.01"},
        {"de_DE", 1234567.891, "1.234.568", "1.234.567,89"},
        {"fr_FR", 1234567.891, "1\u202f234\u202f568", "1\u202f234\u202f567,89"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Locale << " " << c.Value);
        const QLocale locale(QString::fromLatin1(c.Locale));
        EXPECT_EQ(FormatNumber0(c.Value, locale), QString::fromUtf8(c.Zero));
        EXPECT_EQ(FormatNumber2(c.Value, locale), QString::fromUtf8(c.Two));
    }
    // The tests run in the C locale: the user's locale writes the same, even
    // though C's own default leaves the separators out.
    EXPECT_EQ(FormatNumber0(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(FormatNumber2(1234.567), QStringLiteral("1,234.57"));
}

TEST(LocaleFormatsTest, FormatRewriting) {
    struct TCase {
        const char* Format;
        const char* FourDigitYear;
        const char* WithoutZone;
    };
    const TCase cases[] = {
        {"dd.MM.yy", "dd.MM.yyyy", "dd.MM.yy"},
        {"M/d/yy", "M/d/yyyy", "M/d/yy"},
        {"yyyy/MM/dd", "yyyy/MM/dd", "yyyy/MM/dd"},
        {"h:mm:ss AP t", "h:mm:ss AP t", "h:mm:ss AP"},
        {"'Klock' H.mm:ss (t)", "'Klock' H.mm:ss (t)", "'Klock' H.mm:ss"},
        {"t HH:mm", "t HH:mm", "HH:mm"},
        {"HH:mm:ss tttt", "HH:mm:ss tttt", "HH:mm:ss"},
        {"d 'yy' yy", "d 'yy' yyyy", "d 'yy' yy"},
        {"H 'at' m 'it''s' t", "H 'at' m 'it''s' t", "H 'at' m 'it''s'"},
        {"'unclosed yy t", "'unclosed yy t", "'unclosed yy t"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format);
        EXPECT_EQ(FourDigitYearFormat(QString::fromUtf8(c.Format)), QString::fromUtf8(c.FourDigitYear));
        EXPECT_EQ(WithoutTimeZoneFormat(QString::fromUtf8(c.Format)), QString::fromUtf8(c.WithoutZone));
    }
    const QLocale german(QStringLiteral("de_DE"));
    EXPECT_EQ(ShortDateFormat(german), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(LongTimeFormat(german), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(LongTimeFormat(QLocale(QStringLiteral("en_US"))), QStringLiteral("h:mm:ss AP"));
}

TEST(LocaleFormatsTest, DateTimeTexts) {
    const QLocale german(QStringLiteral("de_DE"));
    const QLocale american(QStringLiteral("en_US"));
    const QDateTime afternoon(QDate(2005, 7, 9), QTime(14, 5, 6));
    EXPECT_EQ(FormatDateTimeText(afternoon, german), QStringLiteral("09.07.2005 14:05:06"));
    EXPECT_EQ(FormatDateTimeText(afternoon, american), QStringLiteral("7/9/2005 2:05:06 PM"));
    // Midnight: the date alone.
    EXPECT_EQ(FormatDateTimeText(QDateTime(QDate(2005, 7, 9), QTime(0, 0)), german),
              QStringLiteral("09.07.2005"));
    EXPECT_EQ(FormatDateTimeText(QDateTime(QDate(2005, 7, 9), QTime(0, 0, 0, 1)), german),
              QStringLiteral("09.07.2005 00:00:00"));
    EXPECT_EQ(FormatDateTimeText(QDateTime()), QString());
    // Date-time values: 1.0 is the earliest a file time gives.
    EXPECT_EQ(FormatTDateText(1.0, german), QStringLiteral("31.12.1899"));
    EXPECT_EQ(FormatTDateText(EncodeTDate(QDate(2024, 2, 29), QTime(23, 59, 59)), german),
              QStringLiteral("29.02.2024 23:59:59"));
    // Wall-clock values are written as they are, also one in the hour the
    // local clocks skip at the start of daylight saving (the tests' zone is
    // Europe/Berlin).
    EXPECT_EQ(FormatDateTimeText(QDateTime(QDate(2024, 3, 31), QTime(2, 30)), german),
              QStringLiteral("31.03.2024 02:30:00"));
    EXPECT_EQ(FormatTDateText(EncodeTDate(QDate(2024, 3, 31), QTime(2, 30)), german),
              QStringLiteral("31.03.2024 02:30:00"));
    // The user's formats in the tests' C locale.
    EXPECT_EQ(FormatDateTimeText(afternoon), QStringLiteral("9 Jul 2005 14:05:06"));
}

} // namespace
} // namespace trawlex
