/*
 * Registers the date-time routines scripts call: the parts of a date-time from year to
 * millisecond, its date or time alone, today and its neighbours, building one from seven parts and
 * splitting it back, and comparisons. A date-time is a double counting days from day 0, with the
 * time of day as the fraction. StampOf rounds it to the millisecond and splits it into a day
 * number, a QDate and milliseconds into the day, raising EConvertError for a value that is not
 * finite or lies beyond three million days. The parts and most comparisons work on that split.
 */
#include <cmath>

#include <QDate>
#include <QTime>

#include "core/LocaleFormats.h"
#include "platform/FileTimes.h"
#include "scripting/ScriptLibraries.h"

namespace trawlex {

namespace {

using R = TScriptResultType;

constexpr std::int64_t MSecsPerDay = 86400000;
// QDate's Julian day of 1899-12-30, day 0 of a date-time.
constexpr std::int64_t JulianDayOfZero = 2415019;

// A date-time as whole days and milliseconds since midnight, rounded to the
// millisecond the way the date-time format splits it (the time of day of a
// day before day 0 is the fraction's magnitude).
struct TStamp {
    QDate Date;
    double Raw = 0;
    std::int64_t Day = 0;
    int Ms = 0;
};

TStamp StampOf(double aValue) {
    // The years 1 to 9999 and a little more.
    if (!std::isfinite(aValue) || std::fabs(aValue) > 3.0e6)
        RaiseScriptError(QStringLiteral("EConvertError"),
                         QStringLiteral("'%1' is not a valid date and time").arg(aValue));
    // Rounding the whole value before splitting lets a time just short of midnight roll into the
    // next day. Example: 1.5 gives 129600000 ms, day 1 and 43200000 ms (12:00); -1.25 gives day -1
    // (the division truncates toward zero) and 21600000 ms (06:00); -0.5 falls on day 0.
    const std::int64_t ms = std::llround(aValue * double(MSecsPerDay));
    TStamp s;
    s.Raw = aValue;
    s.Day = ms / MSecsPerDay;
    s.Ms = int((ms < 0 ? -ms : ms) % MSecsPerDay);
    s.Date = QDate::fromJulianDay(s.Day + JulianDayOfZero);
    return s;
}

TStamp Arg(TScriptCall& aCall, int aIndex) {
    return StampOf(aCall.GetInputArgAsDateTime(aIndex));
}

void ReturnInt(TScriptCall& aCall, std::int64_t aValue) {
    aCall.ReturnOutputArg(TScriptValue::Integer(aValue));
}

int Sign(std::int64_t aValue) {
    return aValue < 0 ? -1 : aValue > 0 ? 1 : 0;
}

// Weeks run Monday to Sunday and belong to the month of their Thursday.
int WeekOfTheMonth(const QDate& aDate) {
    // dayOfWeek runs 1 (Monday) to 7 (Sunday), so adding 4 minus it lands on the week's Thursday:
    // a Sunday steps back three days. A Thursday on the 8th gives (8-1)/7+1 = 2; when the Thursday
    // falls in a neighbouring month, the count is that month's.
    const QDate thursday = aDate.addDays(4 - aDate.dayOfWeek());
    return (thursday.day() - 1) / 7 + 1;
}

// The locale's separator in a date or time format; a format that writes
// month names (separated by blanks) gives the default.
QChar SeparatorOf(const QString& aFormat, QChar aDefault) {
    // Text inside single quotes is skipped and the first other non-letter decides: punctuation
    // such as '.' in dd.MM.yyyy is returned, while a blank or a digit gives the default.
    bool quoted = false;
    for (const QChar c : aFormat) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter())
            return c.isPunct() ? c : aDefault;
    }
    return aDefault;
}

double Today() {
    return EncodeTDate(QDate::currentDate());
}

} // namespace

void TDateUtils::Init() {
    const QString dt = QStringLiteral("DateTime");
    // Registers a one-argument Integer routine with the hint DateTime that splits its argument and
    // returns what aPart takes from it; several names share one part.
    const auto part = [&](const char* aName, auto aPart) {
        DefineMethod(
            QString::fromLatin1(aName), 1, R::Integer,
            [aPart](TScriptCall& aCall) { ReturnInt(aCall, aPart(Arg(aCall, 0))); }, 0, dt);
    };
    const auto year = [](const TStamp& s) { return s.Date.year(); };
    const auto month = [](const TStamp& s) { return s.Date.month(); };
    const auto week = [](const TStamp& s) { return s.Date.weekNumber(); };
    const auto day = [](const TStamp& s) { return s.Date.day(); };
    part("YearOf", year);
    part("MonthOf", month);
    part("MonthOfTheYear", month);
    part("WeekOf", week);
    part("WeekOfTheMonth", [](const TStamp& s) { return WeekOfTheMonth(s.Date); });
    part("WeekOfTheYear", week);
    part("DayOf", day);
    part("DayOfTheWeek", [](const TStamp& s) { return s.Date.dayOfWeek(); });
    part("DayOfTheMonth", day);
    part("DayOfTheYear", [](const TStamp& s) { return s.Date.dayOfYear(); });
    // The clock parts come from Ms, so on a day before day 0 they read the fraction's magnitude.
    part("HourOf", [](const TStamp& s) { return s.Ms / 3600000; });
    part("MinuteOf", [](const TStamp& s) { return s.Ms / 60000 % 60; });
    part("SecondOf", [](const TStamp& s) { return s.Ms / 1000 % 60; });
    part("MilliSecondOf", [](const TStamp& s) { return s.Ms % 1000; });

    DefineMethod(
        QStringLiteral("DateOf"), 1, R::Float,
        [](TScriptCall& aCall) {
            // std::trunc rounds toward zero, so -1.25 keeps day -1, and TimeOf gives -0.25 for it;
            // both use the raw value, not the split.
            aCall.ReturnOutputArg(TScriptValue::DateTime(std::trunc(aCall.GetInputArgAsDateTime(0))));
        },
        0, dt);
    DefineMethod(
        QStringLiteral("TimeOf"), 1, R::Float,
        [](TScriptCall& aCall) {
            const double v = aCall.GetInputArgAsDateTime(0);
            aCall.ReturnOutputArg(TScriptValue::DateTime(v - std::trunc(v)));
        },
        0, dt);
    DefineMethod(QStringLiteral("Today"), 0, R::Float,
                 [](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::DateTime(Today())); });
    DefineMethod(QStringLiteral("Yesterday"), 0, R::Float,
                 [](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::DateTime(Today() - 1)); });
    DefineMethod(QStringLiteral("Tomorrow"), 0, R::Float,
                 [](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::DateTime(Today() + 1)); });

    DefineMethod(
        QStringLiteral("EncodeDateTime"), 7, R::Float,
        [](TScriptCall& aCall) {
            std::int64_t p[7];
            bool inRange = true;
            for (int i = 0; i < 7; ++i) {
                p[i] = aCall.GetInputArgAsInteger(i);
                // Parts are 16-bit: a larger one must not wrap into another date.
                inRange = inRange && p[i] >= 0 && p[i] <= 65535;
            }
            // Parts that failed the range check build the date from zeros, which QDate rejects, so
            // no out-of-range value is narrowed into QDate's constructor.
            const QDate date(int(inRange ? p[0] : 0), int(inRange ? p[1] : 0), int(inRange ? p[2] : 0));
            const bool valid = inRange && p[0] >= 1 && p[0] <= 9999 && date.isValid() && p[3] < 24 &&
                               p[4] < 60 && p[5] < 60 && p[6] < 1000;
            if (!valid) {
                // The message shows the parts as given, zero-padded, with the locale's separators:
                // year 12, month 13, day 1 at midnight reads 0012-13-01 00:00:00.000 under the
                // defaults.
                const QChar ds = SeparatorOf(ShortDateFormat(), u'-');
                const QChar ts = SeparatorOf(LongTimeFormat(), u':');
                const auto n = [&](int i, int w) { return QStringLiteral("%1").arg(p[i], w, 10, QLatin1Char('0')); };
                const QString text = n(0, 4) + ds + n(1, 2) + ds + n(2, 2) + u' ' + n(3, 2) + ts + n(4, 2) + ts +
                                     n(5, 2) + u'.' + n(6, 3);
                RaiseScriptError(QStringLiteral("EConvertError"),
                                 QStringLiteral("'%1' is not a valid date and time").arg(text));
            }
            aCall.ReturnOutputArg(
                TScriptValue::DateTime(EncodeTDate(date, QTime(int(p[3]), int(p[4]), int(p[5]), int(p[6])))));
        },
        0, QStringLiteral("Year; Month; Day; Hour; Minute; Second; Millisecond"));
    auto& decode = DefineMethod(
        QStringLiteral("DecodeDateTime"), 8, R::None,
        [](TScriptCall& aCall) {
            const TStamp s = Arg(aCall, 0);
            // The seven parts are written back into arguments 1 to 7, the positions SetVarArgs is
            // given below; argument 0 stays the date-time.
            const int parts[7] = {s.Date.year(),      s.Date.month(),       s.Date.day(), s.Ms / 3600000,
                                  s.Ms / 60000 % 60, s.Ms / 1000 % 60, s.Ms % 1000};
            for (int i = 0; i < 7; ++i)
                aCall.SetInputArg(i + 1, TScriptValue::Integer(parts[i]));
        },
        0, QStringLiteral("DateTime; Month; Day; Hour; Minute; Second; Millisecond"));
    SetVarArgs(decode, {1, 2, 3, 4, 5, 6, 7});

    // Registers a two-argument comparison; a Variant routine answers a Boolean from the result, an
    // Integer routine the result itself.
    const auto compare = [&](const char* aName, const char* aHints, R aResult, auto aCompare) {
        DefineMethod(
            QString::fromLatin1(aName), 2, aResult,
            [aCompare, aResult](TScriptCall& aCall) {
                const int c = aCompare(Arg(aCall, 0), Arg(aCall, 1));
                aCall.ReturnOutputArg(aResult == R::Variant ? TScriptValue::Boolean(c != 0)
                                                            : TScriptValue::Integer(c));
            },
            0, QString::fromLatin1(aHints));
    };
    // The Boolean ones answer non-zero for "same".
    compare("SameDate", "Date1; Date2", R::Variant,
            [](const TStamp& a, const TStamp& b) { return int(std::trunc(a.Raw) == std::trunc(b.Raw)); });
    compare("SameTime", "Time1; Time2", R::Variant,
            [](const TStamp& a, const TStamp& b) { return int(a.Ms == b.Ms); });
    // SameDateTime and CompareDateTime use the rounded split, while SameDate and CompareDate
    // truncate the raw value: 0.9999999999 is day 0 to those but day 1 here.
    compare("SameDateTime", "DateTime1; DateTime2", R::Variant,
            [](const TStamp& a, const TStamp& b) { return int(a.Day == b.Day && a.Ms == b.Ms); });
    compare("CompareDateTime", "DateTime1; DateTime2", R::Integer, [](const TStamp& a, const TStamp& b) {
        return a.Day == b.Day ? Sign(std::int64_t(a.Ms) - b.Ms) : (a.Day < b.Day ? -1 : 1);
    });
    compare("CompareDate", "Date1; Date2", R::Integer,
            [](const TStamp& a, const TStamp& b) {
                // Equal whole days give 0, otherwise the raw values decide: 1.2 against 1.9 gives
                // 0, 1.9 against 2.1 gives -1.
                return std::trunc(a.Raw) == std::trunc(b.Raw) ? 0 : a.Raw < b.Raw ? -1 : 1;
            });
    compare("CompareTime", "Time1; Time2", R::Integer,
            [](const TStamp& a, const TStamp& b) { return Sign(std::int64_t(a.Ms) - b.Ms); });
}

} // namespace trawlex
