#pragma once
// Numbers, dates and times in the user's formats: the one place that reads
// the locale for texts the user sees (status lines, cells, hints, exports).

#include <cstdint>
#include <vector>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "platform/FileTimes.h"
#include "platform/WinTypes.h"

namespace trawlex {

// The locale the texts follow: the user's system locale, with thousands
// separators always written (some locales' defaults leave them out).
QLocale UserLocale();

// The value with thousands separators and no decimals ("%.0n").
QString FormatNumber0(double value);
QString FormatNumber0(double value, const QLocale& locale);
// The value with thousands separators and two decimals ("%.2n").
QString FormatNumber2(double value);
QString FormatNumber2(double value, const QLocale& locale);

// The user's short date format with a four-digit year, so that a written date
// reads back as the same date.
QString ShortDateFormat();
QString ShortDateFormat(const QLocale& locale);
// The user's long time format without the time-zone name.
QString LongTimeFormat();
QString LongTimeFormat(const QLocale& locale);

// A date typed by the user, on the command line or in a date box: the short
// date format (day and month may have one digit) or ISO 8601 (YYYY-MM-DD).
// False for anything else, and for a date that does not exist.
bool ReadDateText(const QString& aText, const QLocale& aLocale, QDate& aDate);

// The rewriting behind the two: two-digit years become four-digit ones; the
// time-zone name goes (quoted literals stay as they are).
QString FourDigitYearFormat(const QString& format);
QString WithoutTimeZoneFormat(const QString& format);

// Short date, then a blank and the long time; the time is left out when it is
// exactly midnight. Only the value's date and time are read, whatever its zone.
QString FormatDateTimeText(const QDateTime& value);
QString FormatDateTimeText(const QDateTime& value, const QLocale& locale);
// The same with the formats worked out once, for many values in a row (an
// export): each format is read once into its pieces, with the locale's
// digits and names it needs, and values are written from those without
// asking the locale again. A format with a piece this does not know (the
// time-zone name) is written by the locale each time.
class TDateTimeTextFormat {
public:
    explicit TDateTimeTextFormat(const QLocale& locale = UserLocale());
    // With the given date and time formats instead of the locale's own.
    TDateTimeTextFormat(const QLocale& locale, const QString& dateFormat, const QString& timeFormat);
    QString Format(const QDateTime& value) const;
    // Appends the text of a wall-clock value, as Format writes it.
    void AppendTo(QString& text, const TWallClock& value) const;

private:
    struct TPiece {
        enum TKind : std::uint8_t {
            Literal,
            Year2,
            Year4,
            Month,
            MonthName,
            Day,
            DayName,
            Hour12,
            Hour24,
            Minute,
            Second,
            AmPm,
            Msec3,
            MsecTrimmed,
        };
        TKind Kind = Literal;
        // Digits at least; for names 0 short, 1 long; for AM/PM 0 lower, 1 upper, 2 as the locale has it.
        std::uint8_t Width = 1;
        QString Text;           // the literal
    };
    static bool Compile(const QString& format, bool date, std::vector<TPiece>& pieces);
    void AppendNumber(QString& text, int value, int width) const;
    void AppendPieces(QString& text, const std::vector<TPiece>& pieces, const TWallClock& value) const;

    QLocale FLocale;
    QString FDateFormat;
    QString FTimeFormat;
    bool FCompiled = false;
    std::vector<TPiece> FDatePieces;
    std::vector<TPiece> FTimePieces;
    // The locale's digits 0 to 9 as it writes them in dates.
    QString FDigits[10];
    // The same as single code units, when each digit is one (most locales).
    bool FSingleUnitDigits = false;
    char16_t FDigitUnits[10] = {};
    QString FMonthNames[2][12];
    QString FDayNames[2][7];
    QString FAmPm[3][2]; // [lower, upper, as is][am, pm]
};
// The same for a date-time value (days since 1899-12-30).
QString FormatTDateText(TDate value);
QString FormatTDateText(TDate value, const QLocale& locale);

} // namespace trawlex
