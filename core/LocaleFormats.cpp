/*
 * Formats numbers and date-times in a locale's forms, and reads typed dates back. Date formats are
 * first rewritten to force four-digit years and to drop the time-zone name. FormatDateTimeText
 * then lets QLocale write each value. TDateTimeTextFormat instead compiles each format once into
 * literal and field pieces, caching the locale's digits, month and day names and AM/PM texts, and
 * writes values from that cache. If compiling meets a piece it cannot handle, it falls back to the
 * locale on every call. Both paths write the date, then a blank and the time unless it is exactly
 * midnight.
 */
#include "core/LocaleFormats.h"

#include <algorithm>

#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// Rewrites the pattern letters of a date-time format outside quoted literals.
// Each run of one pattern letter is handed to Rewrite, which returns its
// replacement.
template <typename TRewrite> QString RewriteFormat(const QString& format, TRewrite rewrite) {
    QString result;
    // Two extra units leave room for a two-digit year run growing to four.
    result.reserve(format.size() + 2);
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quoted literal (with '' standing for one quote) is copied as is.
            qsizetype j = i + 1;
            while (j < format.size()) {
                if (format[j] == u'\'') {
                    // Inside quotes, '' is an escaped quote, so both are skipped and the literal
                    // goes on.
                    if (j + 1 < format.size() && format[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // A closed literal takes its closing quote along; an unclosed one ends at the string's
            // end. For "'at' h" at i=0, j stops at 3, so "'at'" is copied.
            const qsizetype end = j < format.size() ? j + 1 : j;
            result += format.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype j = i;
        // Every run of one character, letter or not, goes to the rewrite. In "yy/MM", "yy" has
        // length 2 and "/" has length 1.
        while (j < format.size() && format[j] == c)
            ++j;
        result += rewrite(c, j - i, format.mid(i, j - i));
        i = j;
    }
    return result;
}

// A quoted literal starting at I, as the locale's formatting reads it: ''
// outside quotes is one quote, inside quotes too; an unclosed quote runs to
// the end. I is moved past it.
QString ReadQuotedLiteral(const QString& format, qsizetype& i) {
    // Skips the opening quote.
    ++i;
    if (i == format.size())
        return QString();
    // Two quotes in a row outside a literal give a single quote and nothing more.
    if (format[i] == u'\'') {
        ++i;
        return QStringLiteral("'");
    }
    QString result;
    while (i < format.size()) {
        if (format[i] == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                result += u'\'';
                i += 2;
            } else {
                break;
            }
        } else {
            result += format[i++];
        }
    }
    // Steps past the closing quote, if there is one.
    if (i < format.size())
        ++i;
    return result;
}

// Short date, then a blank and the long time unless it is midnight, written
// by the locale.
QString FormatWithLocale(const QLocale& locale, const QString& dateFormat, const QString& timeFormat,
                         const QDate& date, const QTime& time) {
    QString text = locale.toString(date, dateFormat);
    // QTime(0, 0) is 00:00:00.000, so 00:00:01 still writes the time.
    if (time != QTime(0, 0))
        text += u' ' + locale.toString(time, timeFormat);
    return text;
}

QLocale WithGroupSeparators(const QLocale& locale) {
    QLocale result = locale;
    // Only the omit bit is cleared, and the locale's other number options stay.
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
    // For example, 1234567.891 in a locale grouping by commas gives "1,234,568".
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
    // For example, "M/d/yy" becomes "M/d/yyyy".
    return FourDigitYearFormat(locale.dateFormat(QLocale::ShortFormat));
}

QString LongTimeFormat() {
    return LongTimeFormat(UserLocale());
}

QString LongTimeFormat(const QLocale& locale) {
    // For example, "h:mm:ss AP t" becomes "h:mm:ss AP".
    return WithoutTimeZoneFormat(locale.timeFormat(QLocale::LongFormat));
}

bool ReadDateText(const QString& aText, const QLocale& aLocale, QDate& aDate) {
    const QString format = ShortDateFormat(aLocale);
    QDate date = aLocale.toDate(aText, format);
    if (!date.isValid()) {
        // Day and month may be given with one digit.
        QString lenient = format;
        // For example, "dd.MM.yyyy" becomes "d.M.yyyy", whose fields read one or two digits.
        lenient.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
        date = aLocale.toDate(aText, lenient);
    }
    // ISO dates read the same in every locale; the length rules out one-digit fields.
    if (!date.isValid() && aText.size() == 10)
        date = QDate::fromString(aText, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return false;
    // On failure aDate is left untouched.
    aDate = date;
    return true;
}

QString FourDigitYearFormat(const QString& format) {
    return RewriteFormat(format, [](QChar c, qsizetype length, const QString& run) {
        // Year runs of one to three letters become four; longer runs and every other letter are
        // kept as they are.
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
    // One value: the locale writes it (reading the formats into pieces
    // would cost more than it saves).
    if (!value.date().isValid() || !value.time().isValid())
        return QString();
    return FormatWithLocale(locale, ShortDateFormat(locale), LongTimeFormat(locale), value.date(), value.time());
}

TDateTimeTextFormat::TDateTimeTextFormat(const QLocale& locale)
    : TDateTimeTextFormat(locale, ShortDateFormat(locale), LongTimeFormat(locale)) {}

TDateTimeTextFormat::TDateTimeTextFormat(const QLocale& locale, const QString& dateFormat,
                                         const QString& timeFormat)
    : FLocale(locale), FDateFormat(dateFormat), FTimeFormat(timeFormat) {
    // The && means the time is compiled only when the date compiled. If either fails, FCompiled
    // stays false and every value goes through FormatWithLocale.
    FCompiled = Compile(FDateFormat, true, FDatePieces) && Compile(FTimeFormat, false, FTimePieces);
    if (!FCompiled)
        return;
    // The digits exactly as the locale writes a minute.
    FSingleUnitDigits = true;
    for (int n = 0; n < 10; ++n) {
        // Minute n with format "m" is the digit n, unpadded, in the locale's own numerals. The
        // single-unit form is used only when all ten digits are one unit.
        FDigits[n] = FLocale.toString(QTime(0, n), QStringLiteral("m"));
        FSingleUnitDigits = FSingleUnitDigits && FDigits[n].size() == 1;
        FDigitUnits[n] = FDigits[n].isEmpty() ? 0 : FDigits[n][0].unicode();
    }
    // Names are loaded only for kinds and widths that occur. The isNull test loads each width's
    // table once, even if several pieces share it.
    for (const std::vector<TPiece>* pieces : {&FDatePieces, &FTimePieces}) {
        for (const TPiece& piece : *pieces) {
            // For names, width 0 is short and width 1 is long. The type is unused for AM/PM.
            const QLocale::FormatType type = piece.Width == 0 ? QLocale::ShortFormat : QLocale::LongFormat;
            if (piece.Kind == TPiece::MonthName && FMonthNames[piece.Width][0].isNull()) {
                for (int month = 1; month <= 12; ++month)
                    FMonthNames[piece.Width][month - 1] = FLocale.monthName(month, type);
            } else if (piece.Kind == TPiece::DayName && FDayNames[piece.Width][0].isNull()) {
                for (int day = 1; day <= 7; ++day)
                    FDayNames[piece.Width][day - 1] = FLocale.dayName(day, type);
            } else if (piece.Kind == TPiece::AmPm && FAmPm[piece.Width][0].isNull()) {
                const QString am = FLocale.amText();
                const QString pm = FLocale.pmText();
                // Width 0 is lower case, 1 is upper case, and 2 keeps the locale's own case.
                FAmPm[piece.Width][0] = piece.Width == 0 ? am.toLower() : piece.Width == 1 ? am.toUpper() : am;
                FAmPm[piece.Width][1] = piece.Width == 0 ? pm.toLower() : piece.Width == 1 ? pm.toUpper() : pm;
            }
        }
    }
}

bool TDateTimeTextFormat::Compile(const QString& format, bool date, std::vector<TPiece>& pieces) {
    pieces.clear();
    // Merges adjacent literal text into one piece, so "/" after a quoted literal extends the same
    // piece.
    const auto literal = [&](QStringView text) {
        if (text.isEmpty())
            return;
        if (pieces.empty() || pieces.back().Kind != TPiece::Literal)
            pieces.push_back(TPiece{});
        pieces.back().Text += text;
    };
    const auto piece = [&](TPiece::TKind kind, int width) { pieces.push_back(TPiece{kind, std::uint8_t(width), {}}); };
    // A 12-hour clock when an AM/PM marker appears outside quoted literals.
    bool amPm = false;
    // First pass, over the whole format before any piece is built, because an "a" after "h" still
    // makes "h" a 12-hour field.
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == u'\'') {
            ReadQuotedLiteral(format, i);
            continue;
        }
        if (format[i] == u'a' || format[i] == u'A')
            amPm = true;
        ++i;
    }
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            literal(ReadQuotedLiteral(format, i));
            continue;
        }
        qsizetype repeat = 1;
        while (i + repeat < format.size() && format[i + repeat] == c)
            ++repeat;
        bool used = true;
        if (date) {
            switch (c.unicode()) {
            case u'y':
                // "yyyy" and longer take four letters, with leftovers rescanned. "yyyyy" gives
                // Year4 and then a literal "y". "yyy" gives Year2 and then a literal "y".
                if (repeat >= 4) {
                    repeat = 4;
                    piece(TPiece::Year4, 4);
                } else if (repeat >= 2) {
                    repeat = 2;
                    piece(TPiece::Year2, 2);
                } else {
                    literal(u"y");
                }
                break;
            case u'M':
            case u'd':
                // Runs are capped at four. One or two letters are numeric with that minimum width,
                // three are a short name (width 0), four a long name (width 1). Five M's give
                // MonthName and then a one-digit Month.
                repeat = std::min<qsizetype>(repeat, 4);
                if (repeat <= 2)
                    piece(c == u'M' ? TPiece::Month : TPiece::Day, int(repeat));
                else
                    piece(c == u'M' ? TPiece::MonthName : TPiece::DayName, int(repeat) - 3);
                break;
            default:
                used = false;
            }
        } else {
            switch (c.unicode()) {
            case u'h':
            case u'H':
            case u'm':
            case u's':
                // Capped at two. "h" is the 12-hour clock only when the format has an AM/PM
                // marker.
                repeat = std::min<qsizetype>(repeat, 2);
                piece(c == u'h'   ? (amPm ? TPiece::Hour12 : TPiece::Hour24)
                      : c == u'H' ? TPiece::Hour24
                      : c == u'm' ? TPiece::Minute
                                  : TPiece::Second,
                      int(repeat));
                break;
            case u'a':
            case u'A': {
                // "a" and "ap" lower case, "A" and "AP" upper case, "Ap" and
                // "aP" as the locale has it.
                const QChar next = i + 1 < format.size() ? format[i + 1] : QChar();
                // The marker takes one or two letters. "AP" gives upper (1), while "Ap" is neither
                // lower nor upper, so it gives 2.
                repeat = next == u'p' || next == u'P' ? 2 : 1;
                const bool lower = c == u'a' && (repeat == 1 || next == u'p');
                const bool upper = c == u'A' && (repeat == 1 || next == u'P');
                piece(TPiece::AmPm, lower ? 0 : upper ? 1 : 2);
                break;
            }
            case u'z':
                // Three or more z's take three letters as Msec3. One or two take one letter as
                // MsecTrimmed, so "zz" yields two pieces.
                repeat = repeat >= 3 ? 3 : 1;
                piece(repeat == 3 ? TPiece::Msec3 : TPiece::MsecTrimmed, 3);
                break;
            case u't':
                // The zone's name: left to the locale.
                return false;
            default:
                used = false;
            }
        }
        // Letters without a field here, such as "/" or ":" or time letters in a date format, are
        // written as they stand.
        if (!used)
            literal(QString(repeat, c));
        // Advances by the letters consumed, which can be fewer than the run.
        i += repeat;
    }
    return true;
}

void TDateTimeTextFormat::AppendNumber(QString& text, int value, int width) const {
    char digits[12];
    int count = 0;
    unsigned rest = unsigned(value);
    // Collects the decimal digits lowest first, so count is at least 1 even for zero.
    do {
        digits[count++] = char(rest % 10);
        rest /= 10;
    } while (rest != 0);
    // Fast path: the text is built in a local buffer and appended once. Widths here are at most 4.
    if (FSingleUnitDigits) {
        char16_t units[16];
        int length = 0;
        // Pads with the locale's zero. For value 7 and width 2, one zero goes before the 7, giving
        // "07" in the locale's digits.
        for (int n = count; n < width; ++n)
            units[length++] = FDigitUnits[0];
        while (count > 0)
            units[length++] = FDigitUnits[int(digits[--count])];
        text += QStringView(units, length);
        return;
    }
    for (int n = count; n < width; ++n)
        text += FDigits[0];
    while (count > 0)
        text += FDigits[int(digits[--count])];
}

void TDateTimeTextFormat::AppendPieces(QString& text, const std::vector<TPiece>& pieces,
                                       const TWallClock& value) const {
    for (const TPiece& piece : pieces) {
        switch (piece.Kind) {
        case TPiece::Literal:
            text += piece.Text;
            break;
        case TPiece::Year2:
            AppendNumber(text, value.Year % 100, 2);
            break;
        case TPiece::Year4:
            AppendNumber(text, value.Year, 4);
            break;
        case TPiece::Month:
            AppendNumber(text, value.Month, piece.Width);
            break;
        case TPiece::MonthName:
            text += FMonthNames[piece.Width][value.Month - 1];
            break;
        case TPiece::Day:
            AppendNumber(text, value.Day, piece.Width);
            break;
        case TPiece::DayName:
            text += FDayNames[piece.Width][value.DayOfWeek - 1];
            break;
        case TPiece::Hour12:
            // 0 becomes 12, 13 becomes 1, and 12 stays 12.
            AppendNumber(text, value.Hour > 12 ? value.Hour - 12 : value.Hour == 0 ? 12 : value.Hour, piece.Width);
            break;
        case TPiece::Hour24:
            AppendNumber(text, value.Hour, piece.Width);
            break;
        case TPiece::Minute:
            AppendNumber(text, value.Minute, piece.Width);
            break;
        case TPiece::Second:
            AppendNumber(text, value.Second, piece.Width);
            break;
        case TPiece::AmPm:
            // Hours 0 to 11 take the AM text, and 12 to 23 the PM text.
            text += FAmPm[piece.Width][value.Hour < 12 ? 0 : 1];
            break;
        case TPiece::Msec3:
        case TPiece::MsecTrimmed:
            AppendNumber(text, value.Msec, 3);
            // The milliseconds read as a fraction: trailing zeros go, at most two.
            if (piece.Kind == TPiece::MsecTrimmed) {
                // For example, 500 gives "5", 120 gives "12" and 0 gives "0".
                for (int n = 0; n < 2 && text.endsWith(FDigits[0]); ++n)
                    text.chop(1);
            }
            break;
        }
    }
}

QString TDateTimeTextFormat::Format(const QDateTime& value) const {
    // Only the wall-clock date and time count: a local time that the clocks
    // skipped (the hour lost to daylight saving) is still written as it is.
    const QDate date = value.date();
    const QTime time = value.time();
    if (!date.isValid() || !time.isValid())
        return QString();
    if (!FCompiled)
        return FormatWithLocale(FLocale, FDateFormat, FTimeFormat, date, time);
    TWallClock wallClock;
    // Fills the year, month and day fields from the date.
    date.getDate(&wallClock.Year, &wallClock.Month, &wallClock.Day);
    wallClock.DayOfWeek = date.dayOfWeek();
    wallClock.Hour = time.hour();
    wallClock.Minute = time.minute();
    wallClock.Second = time.second();
    wallClock.Msec = time.msec();
    QString text;
    AppendTo(text, wallClock);
    return text;
}

void TDateTimeTextFormat::AppendTo(QString& text, const TWallClock& value) const {
    if (!FCompiled) {
        // Without compiled pieces, the fields are rebuilt into a QDate and QTime for the locale to
        // write.
        text += FormatWithLocale(FLocale, FDateFormat, FTimeFormat, QDate(value.Year, value.Month, value.Day),
                                 QTime(value.Hour, value.Minute, value.Second, value.Msec));
        return;
    }
    AppendPieces(text, FDatePieces, value);
    // Same midnight test as FormatWithLocale: any nonzero part brings the blank and the time.
    if (value.Hour != 0 || value.Minute != 0 || value.Second != 0 || value.Msec != 0) {
        text += u' ';
        AppendPieces(text, FTimePieces, value);
    }
}

QString FormatTDateText(TDate value) {
    return FormatTDateText(value, UserLocale());
}

QString FormatTDateText(TDate value, const QLocale& locale) {
    return FormatDateTimeText(TDateToDateTime(value), locale);
}

} // namespace trawlex
