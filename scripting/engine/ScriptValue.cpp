/*
 * Implements the script's variant value: a kind tag, a union for booleans, integers, reals,
 * date-times and object pointers, and a separate QString for text. Copying and moving keep the
 * reference count of a held object balanced, and a moved-from value becomes Empty. The To*
 * conversions follow one table per target kind. Strings are trimmed and parsed, reals become
 * integers by rounding half to even, objects cannot convert, and failures raise EConvertError or
 * EVariantError through RaiseScriptError. Number and date formatting and ParseScriptInteger are
 * shared with the routine libraries.
 */
#include "scripting/engine/ScriptValue.h"

#include <cmath>
#include <limits>

#include <QDate>

namespace trawlex {

// Raised as a C++ exception carrying the class name and message.
void RaiseScriptError(const QString& aClassName, const QString& aMessage) {
    throw TScriptError{aClassName, aMessage};
}

// The string is shared by QString's implicit sharing; an object gets one more reference.
TScriptValue::TScriptValue(const TScriptValue& aOther)
    : FKind(aOther.FKind), FData(aOther.FData), FString(aOther.FString) {
    if (FKind == TValueKind::Object && FData.Object)
        FData.Object->AddRef();
}

// Takes over the reference without counting; the source becomes Empty, so it no longer releases
// the object.
TScriptValue::TScriptValue(TScriptValue&& aOther) noexcept
    : FKind(aOther.FKind), FData(aOther.FData), FString(std::move(aOther.FString)) {
    aOther.FKind = TValueKind::Empty;
    aOther.FData.Int = 0;
}

// Building the copy first takes the new reference before the move releases the old one. When both
// values hold the same object, it therefore never drops to zero in between.
TScriptValue& TScriptValue::operator=(const TScriptValue& aOther) {
    if (this != &aOther) {
        TScriptValue copy(aOther);
        *this = std::move(copy);
    }
    return *this;
}

// Releases any object this value held before taking over the other's reference.
TScriptValue& TScriptValue::operator=(TScriptValue&& aOther) noexcept {
    if (this != &aOther) {
        if (FKind == TValueKind::Object && FData.Object)
            FData.Object->Release();
        FKind = aOther.FKind;
        FData = aOther.FData;
        FString = std::move(aOther.FString);
        aOther.FKind = TValueKind::Empty;
        aOther.FData.Int = 0;
    }
    return *this;
}

TScriptValue TScriptValue::Boolean(bool aValue) {
    TScriptValue v;
    v.FKind = TValueKind::Boolean;
    v.FData.Bool = aValue;
    return v;
}

TScriptValue TScriptValue::Integer(std::int64_t aValue) {
    TScriptValue v;
    v.FKind = TValueKind::Integer;
    v.FData.Int = aValue;
    return v;
}

TScriptValue TScriptValue::Real(double aValue) {
    TScriptValue v;
    v.FKind = TValueKind::Real;
    v.FData.Real = aValue;
    return v;
}

TScriptValue TScriptValue::DateTime(double aValue) {
    TScriptValue v;
    v.FKind = TValueKind::DateTime;
    v.FData.Real = aValue;
    return v;
}

TScriptValue TScriptValue::String(QString aValue) {
    TScriptValue v;
    v.FKind = TValueKind::String;
    v.FString = std::move(aValue);
    return v;
}

// Takes its own reference; a null object is allowed and stays uncounted.
TScriptValue TScriptValue::Object(TScriptObject* aObject) {
    TScriptValue v;
    v.FKind = TValueKind::Object;
    v.FData.Object = aObject;
    if (aObject)
        aObject->AddRef();
    return v;
}

QString TScriptValue::KindName(TValueKind aKind) {
    switch (aKind) {
    case TValueKind::Empty:
        return QStringLiteral("Empty");
    case TValueKind::Boolean:
        return QStringLiteral("Boolean");
    case TValueKind::Integer:
        return QStringLiteral("Integer");
    case TValueKind::Real:
        return QStringLiteral("Real");
    case TValueKind::DateTime:
        return QStringLiteral("DateTime");
    case TValueKind::String:
        return QStringLiteral("String");
    case TValueKind::Object:
        return QStringLiteral("Object");
    }
    return QString();
}

namespace {

[[noreturn]] void CannotConvert(const TScriptValue& aValue, const QString& aTarget) {
    RaiseScriptError(
        QStringLiteral("EVariantError"),
        QStringLiteral("Could not convert a value of type %1 into type %2").arg(aValue.KindName(), aTarget));
}

[[noreturn]] void NotANumber(const QString& aText, const QString& aTarget) {
    RaiseScriptError(QStringLiteral("EConvertError"),
                     QStringLiteral("'%1' is not a valid %2").arg(aText, aTarget));
}

bool ParseReal(const QString& aText, double& aValue) {
    bool ok = false;
    aValue = aText.trimmed().toDouble(&ok);
    return ok && std::isfinite(aValue);
}

// Round half to even, as the language's conversion of reals to integers does.
std::int64_t RoundReal(double aValue) {
    const double r = std::nearbyint(aValue);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        RaiseScriptError(QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow"));
    return std::int64_t(r);
}

} // namespace

// Strings are tried in order: the words true or false in any case, then an integer, then a real.
// For example, " 0x10 " parses as 16 and gives true. Any other text raises EConvertError, and an
// Object falls through to EVariantError.
bool TScriptValue::ToBoolean() const {
    switch (FKind) {
    case TValueKind::Empty:
        return false;
    case TValueKind::Boolean:
        return FData.Bool;
    case TValueKind::Integer:
        return FData.Int != 0;
    case TValueKind::Real:
    case TValueKind::DateTime:
        return FData.Real != 0;
    case TValueKind::String: {
        const QString text = FString.trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        std::int64_t i = 0;
        if (ParseScriptInteger(text, i))
            return i != 0;
        double d = 0;
        if (ParseReal(text, d))
            return d != 0;
        NotANumber(FString, QStringLiteral("Boolean value"));
    }
    case TValueKind::Object:
        break;
    }
    CannotConvert(*this, QStringLiteral("Boolean"));
}

// True becomes −1, and reals and date-times round half to even, so 2.5 gives 2. Strings are
// trimmed and must parse as integers; "1.5" raises EConvertError.
std::int64_t TScriptValue::ToInteger() const {
    switch (FKind) {
    case TValueKind::Empty:
        return 0;
    case TValueKind::Boolean:
        return FData.Bool ? -1 : 0;
    case TValueKind::Integer:
        return FData.Int;
    case TValueKind::Real:
    case TValueKind::DateTime:
        return RoundReal(FData.Real);
    case TValueKind::String: {
        std::int64_t i = 0;
        if (ParseScriptInteger(QStringView(FString).trimmed(), i))
            return i;
        NotANumber(FString, QStringLiteral("integer value"));
    }
    case TValueKind::Object:
        break;
    }
    CannotConvert(*this, QStringLiteral("Integer"));
}

double TScriptValue::ToReal() const {
    switch (FKind) {
    case TValueKind::Empty:
        return 0;
    case TValueKind::Boolean:
        return FData.Bool ? -1 : 0;
    case TValueKind::Integer:
        return double(FData.Int);
    case TValueKind::Real:
    case TValueKind::DateTime:
        return FData.Real;
    case TValueKind::String: {
        double d = 0;
        if (ParseReal(FString, d))
            return d;
        std::int64_t i = 0;
        if (ParseScriptInteger(QStringView(FString).trimmed(), i))
            return double(i);
        NotANumber(FString, QStringLiteral("floating point value"));
    }
    case TValueKind::Object:
        break;
    }
    CannotConvert(*this, QStringLiteral("Real"));
}

QString TScriptValue::ToString() const {
    switch (FKind) {
    case TValueKind::Empty:
        return QString();
    case TValueKind::Boolean:
        return FData.Bool ? QStringLiteral("True") : QStringLiteral("False");
    case TValueKind::Integer:
        return QString::number(FData.Int);
    case TValueKind::Real:
        return FormatScriptReal(FData.Real);
    case TValueKind::DateTime:
        return FormatScriptDateTime(FData.Real);
    case TValueKind::String:
        return FString;
    case TValueKind::Object:
        break;
    }
    CannotConvert(*this, QStringLiteral("String"));
}

// Whole numbers below 1e15 print without a fraction, so 3.0 gives "3". Anything else prints with
// 15 significant digits, so 0.1 gives "0.1".
QString FormatScriptReal(double aValue) {
    if (std::isnan(aValue))
        return QStringLiteral("NAN");
    if (std::isinf(aValue))
        return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (aValue == std::trunc(aValue) && std::fabs(aValue) < 1e15)
        return QString::number(std::int64_t(aValue));
    return QString::number(aValue, 'g', 15);
}

// Values more than 2958466 days away are printed as plain numbers. Example: 1.5 gives day 1 and
// 43200000 ms, which prints as 12:00:00.
QString FormatScriptDateTime(double aValue) {
    if (!std::isfinite(aValue) || std::fabs(aValue) > 2958466.0)
        return FormatScriptReal(aValue);
    // Days since 1899-12-30; before it the time of day counts forward from the day's start.
    const double day = std::trunc(aValue);
    std::int64_t ms = std::llround(std::fabs(aValue - day) * 86400000.0);
    std::int64_t days = std::int64_t(day);
    // Rounding can reach a full day; for example, 1.9999999999 gives 86400000 ms and carries to
    // 00:00:00 of day 2.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += aValue < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(2415019 + days);
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    text += QStringLiteral(" %1:%2:%3")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

// Accepts an optional sign, then an optional hex prefix ("$", "0x", "0X" or a lone "x"), then at
// least one digit. Whitespace is not skipped, so callers trim first. Example: "12" accumulates 0,
// −1, −12 and is then negated to 12. Overflow returns false, so callers report the text as not a
// number.
bool ParseScriptInteger(QStringView aText, std::int64_t& aValue) {
    qsizetype i = 0;
    bool negative = false;
    if (i < aText.size() && (aText[i] == u'+' || aText[i] == u'-')) {
        negative = aText[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < aText.size() && aText[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < aText.size() && aText[i] == u'0' && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < aText.size() && (aText[i] == u'x' || aText[i] == u'X')) {
        base = 16;
        ++i;
    }
    if (i >= aText.size())
        return false;
    // Accumulate negatively so that the smallest value fits.
    std::int64_t value = 0;
    for (; i < aText.size(); ++i) {
        const char16_t c = aText[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        if (digit >= base)
            return false;
        if (__builtin_mul_overflow(value, std::int64_t(base), &value) ||
            __builtin_sub_overflow(value, std::int64_t(digit), &value))
            return false;
    }
    // "-9223372036854775808" fits only as a negative value; the same digits without the sign
    // cannot be negated and are rejected.
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min())
            return false;
        value = -value;
    }
    aValue = value;
    return true;
}

} // namespace trawlex
