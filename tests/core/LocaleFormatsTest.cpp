// Numbers, dates and times in the user's formats.
#include <utility>
#include <vector>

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

// The formats read once into pieces write every value exactly as the locale
// writes it through QLocale::toString, in every locale Qt knows (digits of
// other scripts, names of months and days, AM/PM texts) and in formats with
// quoted literals, odd runs of letters and markers, for file times on both
// sides of each change of offset, sub-second times and midnight.
TEST(LocaleFormatsTest, FormatsReadOnceWriteAsTheLocaleDoes) {
    const auto byLocale = [](const QLocale& locale, const QString& dateFormat, const QString& timeFormat,
                             const QDateTime& value) {
        QString text = locale.toString(value.date(), dateFormat);
        if (value.time() != QTime(0, 0))
            text += u' ' + locale.toString(value.time(), timeFormat);
        return text;
    };
    // Times in the tests' zone (Europe/Berlin).
    std::vector<FILETIME> times;
    const auto utc = [](int year, int month, int day, int hour, int minute, int second) {
        return FileTimeFromUnix(
            QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch(), 0);
    };
    for (const FILETIME edge : {utc(2024, 3, 31, 1, 0, 0), utc(2024, 10, 27, 1, 0, 0), utc(1996, 10, 27, 1, 0, 0)})
        for (const std::int64_t step : {-3600 * FileTimeTicksPerSecond, std::int64_t(-1), std::int64_t(0),
                                        std::int64_t(1), 3600 * FileTimeTicksPerSecond})
            times.push_back(FILETIME(std::int64_t(edge) + step));
    // 23:59:59.9995 and .9999999 local stay on their day; a tick after
    // midnight is midnight to the millisecond.
    const FILETIME lastSecond = utc(2025, 7, 15, 21, 59, 59);
    times.push_back(lastSecond + 9995000);
    times.push_back(lastSecond + 9999999);
    times.push_back(lastSecond + 10000000);
    times.push_back(lastSecond + 10000001);
    times.push_back(lastSecond + 10000);   // .001
    times.push_back(lastSecond + 500000);  // .05
    times.push_back(lastSecond + 1230000); // .123
    // Every month and weekday, AM and PM and the hours between (0, 11, 12, 13, 23 local).
    for (int month = 1; month <= 12; ++month)
        times.push_back(utc(2023, month, month + 10, (month * 2 + 22) % 24, month * 4, month * 5));
    times.push_back(utc(1999, 12, 31, 23, 0, 0));
    times.push_back(utc(2000, 2, 29, 11, 0, 0));
    times.push_back(utc(1900, 1, 1, 0, 5, 0));
    times.push_back(utc(10000, 1, 1, 10, 0, 0)); // five-digit year
    times.push_back(FileTimeLatest - 24 * 3600 * FileTimeTicksPerSecond); // in the year 30828

    std::vector<std::pair<QLocale, std::vector<std::pair<QString, QString>>>> cases;
    const std::vector<std::pair<QString, QString>> odd = {
        {QStringLiteral("d.M.yy"), QStringLiteral("h:m:s ap")},
        {QStringLiteral("dddd, d MMMM yyyy"), QStringLiteral("hh:mm:ss.zzz AP")},
        {QStringLiteral("ddd dd MMM yyyyy 'o''clock' ''"), QStringLiteral("H'h'mm z a A Ap aP")},
        {QStringLiteral("yyy-MMMMM-dddddd y h:m t"), QStringLiteral("HHH:mmm:sss zz zzzz 'unclosed")},
        {QStringLiteral("'quoted ''yy'' d' d/M"), QStringLiteral("hh 'AP' mm")},
        {QString(), QStringLiteral("y M d")},
    };
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        std::vector<std::pair<QString, QString>> formats = {{ShortDateFormat(locale), LongTimeFormat(locale)},
                                                            {FourDigitYearFormat(locale.dateFormat(QLocale::LongFormat)),
                                                             locale.timeFormat(QLocale::ShortFormat)}};
        cases.emplace_back(locale, std::move(formats));
    }
    for (const char* name : {"C", "en_US", "ar_EG", "fa_IR", "hi_IN", "zh_CN", "ja_JP", "de_DE", "mr_IN"})
        cases.emplace_back(QLocale(QString::fromLatin1(name)), odd);
    cases.emplace_back(UserLocale(), odd);
    cases.emplace_back(QLocale::system(), std::vector<std::pair<QString, QString>>{
                                              {ShortDateFormat(QLocale::system()), LongTimeFormat(QLocale::system())}});

    TLocalTimeZone zone;
    for (const auto& [locale, formats] : cases) {
        for (const auto& [dateFormat, timeFormat] : formats) {
            const TDateTimeTextFormat format(locale, dateFormat, timeFormat);
            for (const FILETIME time : times) {
                const QDateTime value = FileTimeToLocalWallClock(time, zone);
                ASSERT_TRUE(value.isValid());
                const QString expected = byLocale(locale, dateFormat, timeFormat, value);
                TWallClock fields;
                ASSERT_TRUE(FileTimeToLocalWallClock(time, zone, fields));
                QString appended = QStringLiteral("x");
                format.AppendTo(appended, fields);
                ASSERT_EQ(appended, u'x' + expected)
                    << locale.name().toStdString() << " [" << dateFormat.toStdString() << "] ["
                    << timeFormat.toStdString() << "] " << time;
                ASSERT_EQ(format.Format(value), expected) << locale.name().toStdString();
            }
        }
    }
    // The locale's own formats, as the export and the list use them.
    const QDateTime afternoon(QDate(2005, 7, 9), QTime(14, 5, 6));
    EXPECT_EQ(TDateTimeTextFormat(QLocale(QStringLiteral("en_US"))).Format(afternoon),
              QStringLiteral("7/9/2005 2:05:06 PM"));
    EXPECT_EQ(TDateTimeTextFormat(QLocale(QStringLiteral("ar_EG"))).Format(afternoon),
              FormatDateTimeText(afternoon, QLocale(QStringLiteral("ar_EG"))));
    EXPECT_EQ(TDateTimeTextFormat().Format(QDateTime()), QString());
}

} // namespace
} // namespace trawlex
