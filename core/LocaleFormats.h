#pragma once
// Numbers, dates and times in the user's formats: the one place that reads
// the locale for texts the user sees (status lines, cells, hints, exports).

#include <QDateTime>
#include <QLocale>
#include <QString>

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

// The rewriting behind the two: two-digit years become four-digit ones; the
// time-zone name goes (quoted literals stay as they are).
QString FourDigitYearFormat(const QString& format);
QString WithoutTimeZoneFormat(const QString& format);

// Short date, then a blank and the long time; the time is left out when it is
// exactly midnight. Only the value's date and time are read, whatever its zone.
QString FormatDateTimeText(const QDateTime& value);
QString FormatDateTimeText(const QDateTime& value, const QLocale& locale);
// The same with the formats worked out once, for many values in a row.
class TDateTimeTextFormat {
public:
    explicit TDateTimeTextFormat(const QLocale& locale = UserLocale());
    QString Format(const QDateTime& value) const;

private:
    QLocale FLocale;
    QString FDateFormat;
    QString FTimeFormat;
};
// The same for a date-time value (days since 1899-12-30).
QString FormatTDateText(TDate value);
QString FormatTDateText(TDate value, const QLocale& locale);

} // namespace trawlex
