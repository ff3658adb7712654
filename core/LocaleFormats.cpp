#include "core/LocaleFormats.h"

#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// Rewrites the pattern letters of a date-time format outside quoted literals.
// Each run of one pattern letter is handed to Rewrite, which returns its
// replacement.
template <typename TRewrite> QString RewriteFormat(const QString& format, TRewrite rewrite) {
    QString result;
    result.reserve(format.size() + 2);
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quoted literal (with '' standing for one quote) is copied as is.
            qsizetype j = i + 1;
            while (j < format.size()) {
                if (format[j] == u'\'') {
                    if (j + 1 < format.size() && format[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = j < format.size() ? j + 1 : j;
            result += format.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format[j] == c)
            ++j;
        result += rewrite(c, j - i, format.mid(i, j - i));
        i = j;
    }
    return result;
}

QLocale WithGroupSeparators(const QLocale& locale) {
    QLocale result = locale;
    result.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return result;
}

} // namespace

QLocale UserLocale() {
    return WithGroupSeparators(QLocale::system());
}

QString FormatNumber0(double value) {
    return FormatNumber0(value, UserLocale());
}

QString FormatNumber0(double value, const QLocale& locale) {
    return WithGroupSeparators(locale).toString(value, 'f', 0);
}

QString FormatNumber2(double value) {
    return FormatNumber2(value, UserLocale());
}

QString FormatNumber2(double value, const QLocale& locale) {
    return WithGroupSeparators(locale).toString(value, 'f', 2);
}

QString ShortDateFormat() {
    return ShortDateFormat(UserLocale());
}

QString ShortDateFormat(const QLocale& locale) {
    return FourDigitYearFormat(locale.dateFormat(QLocale::ShortFormat));
}

QString LongTimeFormat() {
    return LongTimeFormat(UserLocale());
}

QString LongTimeFormat(const QLocale& locale) {
    return WithoutTimeZoneFormat(locale.timeFormat(QLocale::LongFormat));
}

QString FourDigitYearFormat(const QString& format) {
    return RewriteFormat(format, [](QChar c, qsizetype length, const QString& run) {
        return c == u'y' && length < 4 ? QStringLiteral("yyyy") : run;
    });
}

QString WithoutTimeZoneFormat(const QString& format) {
    QString result = RewriteFormat(
        format, [](QChar c, qsizetype, const QString& run) { return c == u't' ? QString() : run; });
    // Brackets left empty and the blank before the zone go with it.
    result.replace(QStringLiteral("()"), QString());
    return result.simplified();
}

QString FormatDateTimeText(const QDateTime& value) {
    return FormatDateTimeText(value, UserLocale());
}

QString FormatDateTimeText(const QDateTime& value, const QLocale& locale) {
    return TDateTimeTextFormat(locale).Format(value);
}

TDateTimeTextFormat::TDateTimeTextFormat(const QLocale& locale)
    : FLocale(locale), FDateFormat(ShortDateFormat(locale)), FTimeFormat(LongTimeFormat(locale)) {}

QString TDateTimeTextFormat::Format(const QDateTime& value) const {
    // Only the wall-clock date and time count: a local time that the clocks
    // skipped (the hour lost to daylight saving) is still written as it is.
    if (!value.date().isValid() || !value.time().isValid())
        return QString();
    QString text = FLocale.toString(value.date(), FDateFormat);
    if (value.time() != QTime(0, 0))
        text += u' ' + FLocale.toString(value.time(), FTimeFormat);
    return text;
}

QString FormatTDateText(TDate value) {
    return FormatTDateText(value, UserLocale());
}

QString FormatTDateText(TDate value, const QLocale& locale) {
    return FormatDateTimeText(TDateToDateTime(value), locale);
}

} // namespace trawlex
