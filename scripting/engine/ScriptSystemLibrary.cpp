/*
 * Registers the built-in routines every script can call. Each DefineMethod gives a name, a result
 * type, a body working on a TScriptCall and the parameter names; the bodies read arguments through
 * the call's conversion helpers and hand back a value with ReturnOutputArg. Failures are reported
 * by RaiseScriptError with the class name a script sees, such as EConvertError or EIntOverflow.
 * Text results that are parts of a longer text go through PartOf, and case changes go through the
 * engine's MapText. Inc and Dec write back into their first argument, which SetVarArgs marks as a
 * var parameter.
 */
#include "scripting/engine/ScriptSystemLibrary.h"

#include <cmath>

#include <QDateTime>

#include "scripting/engine/ScriptEngine.h"
#include "scripting/engine/ScriptOperators.h"

namespace trawlex {

namespace {

using R = TScriptResultType;

// Changes only the ASCII letters a–z and A–Z by the fixed distance of 32 between the cases; every
// other character, accented letters included, stays as it is.
QString AsciiCase(QString aText, bool aUpper) {
    for (QChar& c : aText) {
        if (aUpper && c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
        else if (!aUpper && c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return aText;
}

// A part of a text: the text itself when that is all of it (shared, not
// copied), else a copy made a piece at a time when it is long.
QString PartOf(TScriptEngine* aEngine, const QString& aText, qsizetype aStart, qsizetype aLength) {
    if (aStart == 0 && aLength == aText.size())
        return aText;
    return aEngine->MapText(QStringView(aText).mid(aStart, aLength),
                            [](QString& aOut, QStringView aPiece) { aOut.append(aPiece); });
}

// Returns the index of the first character above code 32, so spaces and control characters are
// trimmed. An all-blank text gives its size.
qsizetype TrimStart(const QString& aText) {
    qsizetype i = 0;
    while (i < aText.size() && aText[i].unicode() <= 32)
        ++i;
    return i;
}

// Returns one past the last character above code 32; an all-blank text gives 0.
qsizetype TrimEnd(const QString& aText) {
    qsizetype i = aText.size();
    while (i > 0 && aText[i - 1].unicode() <= 32)
        --i;
    return i;
}

// Reads the current value through ToInteger and steps it with checked arithmetic. For example, Inc
// on the largest int64 with step 1 raises EIntOverflow instead of wrapping. The result is stored
// into argument 0, which only works because Inc and Dec mark that argument as var.
void IncDec(TScriptCall& aCall, bool aIncrement) {
    const TScriptValue& v = aCall.Arg(0);
    const std::int64_t step = aCall.InputArgCount() > 1 ? aCall.GetInputArgAsInteger(1) : 1;
    std::int64_t result = 0;
    const std::int64_t current = v.ToInteger();
    if (aIncrement ? __builtin_add_overflow(current, step, &result)
                   : __builtin_sub_overflow(current, step, &result))
        RaiseScriptError(QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow"));
    aCall.SetInputArg(0, TScriptValue::Integer(result));
}

// Counts days with the same Julian day offset that FormatScriptDateTime adds back and adds the
// time of day as a fraction of the 86400000 ms in a day; noon adds 0.5.
double LocalNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return double(d.toJulianDay() - 2415019) + t.msecsSinceStartOfDay() / 86400000.0;
}

// The negated range test also rejects NaN. The upper bound is exclusive because 2^63 itself does
// not fit in int64.
std::int64_t CheckedRound(double aValue, bool aTruncate) {
    const double r = aTruncate ? std::trunc(aValue) : std::nearbyint(aValue);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        RaiseScriptError(QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow"));
    return std::int64_t(r);
}

} // namespace

void TScriptSystemLibrary::Init() {
    // Checks the length before each append against the smaller of the engine's MaxTextLength and
    // MaxScriptStringLength. A line that is too long therefore raises EOutOfMemory before it grows
    // past the limit. When no OnPrint callback is set, the line is built and dropped.
    DefineMethod(
        QStringLiteral("WriteLn"), 16, R::None,
        [this](TScriptCall& aCall) {
            QString line;
            for (int i = 0; i < aCall.InputArgCount(); ++i) {
                const QString part = aCall.GetInputArgAsString(i);
                if (line.size() + part.size() > std::min(Engine()->MaxTextLength, MaxScriptStringLength))
                    RaiseScriptError(QStringLiteral("EOutOfMemory"), QStringLiteral("Text too long"));
                line += part;
            }
            if (Engine()->OnPrint)
                Engine()->OnPrint(line);
        },
        16, QStringLiteral("Values"));
    DefineMethod(
        QStringLiteral("Length"), 1, R::Integer,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::Integer(aCall.GetInputArgAsString(0).size()));
        },
        0, QStringLiteral("S"));
    // Indices are 1-based; an Index below 1 is treated as 1, and a missing Count means the whole
    // length. Example: "Hello", 2, 10 gives count min(10, 5 − 2 + 1) = 4 and returns "ello". An
    // Index of 6 or a Count of 0 returns an empty text.
    DefineMethod(
        QStringLiteral("Copy"), 3, R::String,
        [this](TScriptCall& aCall) {
            const QString s = aCall.GetInputArgAsString(0);
            std::int64_t index = aCall.GetInputArgAsInteger(1);
            std::int64_t count = aCall.InputArgCount() > 2 ? aCall.GetInputArgAsInteger(2) : s.size();
            if (index < 1)
                index = 1;
            if (index > s.size() || count <= 0) {
                aCall.ReturnOutputArg(TScriptValue::String(QString()));
                return;
            }
            count = std::min<std::int64_t>(count, s.size() - index + 1);
            aCall.ReturnOutputArg(
                TScriptValue::String(PartOf(Engine(), s, qsizetype(index - 1), qsizetype(count))));
        },
        1, QStringLiteral("S; Index; Count"));
    // Adds one to the engine's FindText result to make it 1-based. An empty SubStr gives 0 without
    // searching.
    DefineMethod(
        QStringLiteral("Pos"), 2, R::Integer,
        [this](TScriptCall& aCall) {
            const QString sub = aCall.GetInputArgAsString(0);
            const QString s = aCall.GetInputArgAsString(1);
            aCall.ReturnOutputArg(TScriptValue::Integer(sub.isEmpty() ? 0 : Engine()->FindText(s, sub) + 1));
        },
        0, QStringLiteral("SubStr; S"));
    // Changes only ASCII letters; the Ansi variants below use Qt's Unicode-aware toUpper and
    // toLower instead.
    DefineMethod(
        QStringLiteral("UpperCase"), 1, R::String,
        [this](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(Engine()->MapText(
                aCall.GetInputArgAsString(0), [](QString& aOut, QStringView aPiece) { aOut += AsciiCase(aPiece.toString(), true); })));
        },
        0, QStringLiteral("S"));
    DefineMethod(
        QStringLiteral("LowerCase"), 1, R::String,
        [this](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(Engine()->MapText(
                aCall.GetInputArgAsString(0), [](QString& aOut, QStringView aPiece) { aOut += AsciiCase(aPiece.toString(), false); })));
        },
        0, QStringLiteral("S"));
    DefineMethod(
        QStringLiteral("AnsiUpperCase"), 1, R::String,
        [this](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(Engine()->MapText(
                aCall.GetInputArgAsString(0), [](QString& aOut, QStringView aPiece) { aOut += aPiece.toString().toUpper(); })));
        },
        0, QStringLiteral("S"));
    DefineMethod(
        QStringLiteral("AnsiLowerCase"), 1, R::String,
        [this](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(Engine()->MapText(
                aCall.GetInputArgAsString(0), [](QString& aOut, QStringView aPiece) { aOut += aPiece.toString().toLower(); })));
        },
        0, QStringLiteral("S"));
    // For an all-blank text, start equals the size and TrimEnd gives 0; the max with 0 turns the
    // negative length into an empty result. For example, "   " gives start 3, end 0, length 0.
    DefineMethod(
        QStringLiteral("Trim"), 1, R::String,
        [this](TScriptCall& aCall) {
            const QString s = aCall.GetInputArgAsString(0);
            const qsizetype start = TrimStart(s);
            aCall.ReturnOutputArg(TScriptValue::String(
                PartOf(Engine(), s, start, std::max<qsizetype>(0, TrimEnd(s) - start))));
        },
        0, QStringLiteral("S"));
    DefineMethod(
        QStringLiteral("TrimLeft"), 1, R::String,
        [this](TScriptCall& aCall) {
            const QString s = aCall.GetInputArgAsString(0);
            aCall.ReturnOutputArg(TScriptValue::String(PartOf(Engine(), s, TrimStart(s), s.size() - TrimStart(s))));
        },
        0, QStringLiteral("S"));
    DefineMethod(
        QStringLiteral("TrimRight"), 1, R::String,
        [this](TScriptCall& aCall) {
            const QString s = aCall.GetInputArgAsString(0);
            aCall.ReturnOutputArg(TScriptValue::String(PartOf(Engine(), s, 0, TrimEnd(s))));
        },
        0, QStringLiteral("S"));
    DefineMethod(
        QStringLiteral("IntToStr"), 1, R::String,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(QString::number(aCall.GetInputArgAsInteger(0))));
        },
        0, QStringLiteral("Value"));
    // The value is reinterpreted as unsigned 64-bit, so −1 prints as sixteen F digits. Digits is
    // clamped to 0..16 and only pads with zeros: 255 with 4 digits gives "00FF", and a longer
    // value is never cut.
    DefineMethod(
        QStringLiteral("IntToHex"), 2, R::String,
        [](TScriptCall& aCall) {
            const std::int64_t digits = std::clamp<std::int64_t>(aCall.GetInputArgAsInteger(1), 0, 16);
            aCall.ReturnOutputArg(TScriptValue::String(
                QStringLiteral("%1")
                    .arg(quint64(aCall.GetInputArgAsInteger(0)), int(digits), 16, QLatin1Char('0'))
                    .toUpper()));
        },
        0, QStringLiteral("Value; Digits"));
    // Parses the trimmed text, but the error message quotes the text as given.
    DefineMethod(
        QStringLiteral("StrToInt"), 1, R::Integer,
        [](TScriptCall& aCall) {
            const QString s = aCall.GetInputArgAsString(0);
            std::int64_t v = 0;
            if (!ParseScriptInteger(QStringView(s).trimmed(), v))
                RaiseScriptError(QStringLiteral("EConvertError"),
                                 QStringLiteral("'%1' is not a valid integer value").arg(s));
            aCall.ReturnOutputArg(TScriptValue::Integer(v));
        },
        0, QStringLiteral("S"));
    // The default argument is converted only when parsing fails.
    DefineMethod(
        QStringLiteral("StrToIntDef"), 2, R::Integer,
        [](TScriptCall& aCall) {
            const QString s = aCall.GetInputArgAsString(0);
            std::int64_t v = 0;
            if (!ParseScriptInteger(QStringView(s).trimmed(), v))
                v = aCall.GetInputArgAsInteger(1);
            aCall.ReturnOutputArg(TScriptValue::Integer(v));
        },
        0, QStringLiteral("S; Default"));
    DefineMethod(
        QStringLiteral("FloatToStr"), 1, R::String,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(FormatScriptReal(aCall.GetInputArgAsFloat(0))));
        },
        0, QStringLiteral("Value"));
    DefineMethod(
        QStringLiteral("StrToFloat"), 1, R::Float,
        [](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::Real(aCall.GetInputArgAsFloat(0))); }, 0,
        QStringLiteral("S"));
    // Without UseBoolStrs, true prints as "-1", matching ToInteger's value for true.
    DefineMethod(
        QStringLiteral("BoolToStr"), 2, R::String,
        [](TScriptCall& aCall) {
            const bool b = aCall.GetInputArgAsBoolean(0);
            const bool words = aCall.InputArgCount() > 1 && aCall.GetInputArgAsBoolean(1);
            aCall.ReturnOutputArg(
                TScriptValue::String(words ? (b ? QStringLiteral("True") : QStringLiteral("False"))
                                           : (b ? QStringLiteral("-1") : QStringLiteral("0"))));
        },
        1, QStringLiteral("B; UseBoolStrs = false"));
    SetVarArgs(DefineMethod(
                   QStringLiteral("Inc"), 2, R::None, [](TScriptCall& aCall) { IncDec(aCall, true); }, 1,
                   QStringLiteral("X; N = 1")),
               {0});
    SetVarArgs(DefineMethod(
                   QStringLiteral("Dec"), 2, R::None, [](TScriptCall& aCall) { IncDec(aCall, false); }, 1,
                   QStringLiteral("X; N = 1")),
               {0});
    // A string must be exactly one character and gives its UTF-16 code unit; an empty string
    // raises EConvertError. A Boolean gives 1 here, unlike ToInteger's −1, and anything else goes
    // through ToInteger, so reals are rounded.
    DefineMethod(
        QStringLiteral("Ord"), 1, R::Integer,
        [](TScriptCall& aCall) {
            const TScriptValue& v = aCall.Arg(0);
            if (v.Kind() == TValueKind::String) {
                if (v.AsString().size() != 1)
                    RaiseScriptError(QStringLiteral("EConvertError"),
                                     QStringLiteral("Ord needs a single character"));
                aCall.ReturnOutputArg(TScriptValue::Integer(v.AsString()[0].unicode()));
            } else if (v.Kind() == TValueKind::Boolean) {
                aCall.ReturnOutputArg(TScriptValue::Integer(v.AsBool() ? 1 : 0));
            } else {
                aCall.ReturnOutputArg(TScriptValue::Integer(v.ToInteger()));
            }
        },
        0, QStringLiteral("X"));
    // Only codes 0..0xFFFF fit in one UTF-16 unit; anything outside raises ERangeError.
    DefineMethod(
        QStringLiteral("Chr"), 1, R::String,
        [](TScriptCall& aCall) {
            const std::int64_t code = aCall.GetInputArgAsInteger(0);
            if (code < 0 || code > 0xFFFF)
                RaiseScriptError(QStringLiteral("ERangeError"),
                                 QStringLiteral("Character code %1 out of range").arg(code));
            aCall.ReturnOutputArg(TScriptValue::String(QString(QChar(char16_t(code)))));
        },
        0, QStringLiteral("X"));
    // Integer and Empty arguments stay integers; INT64_MIN is rejected because it has no positive
    // counterpart. Every other kind, including numeric strings, goes through ToReal and returns a
    // Real.
    DefineMethod(
        QStringLiteral("Abs"), 1, R::Variant,
        [](TScriptCall& aCall) {
            const TScriptValue& v = aCall.Arg(0);
            if (v.Kind() == TValueKind::Integer || v.IsEmpty()) {
                const std::int64_t i = v.ToInteger();
                if (i == INT64_MIN)
                    RaiseScriptError(QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow"));
                aCall.ReturnOutputArg(TScriptValue::Integer(i < 0 ? -i : i));
            } else {
                aCall.ReturnOutputArg(TScriptValue::Real(std::fabs(v.ToReal())));
            }
        },
        0, QStringLiteral("X"));
    // Under the default rounding mode, nearbyint rounds halves to even, so 2.5 gives 2 and 3.5
    // gives 4.
    DefineMethod(
        QStringLiteral("Round"), 1, R::Int64,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::Integer(CheckedRound(aCall.GetInputArgAsFloat(0), false)));
        },
        0, QStringLiteral("X"));
    DefineMethod(
        QStringLiteral("Trunc"), 1, R::Int64,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::Integer(CheckedRound(aCall.GetInputArgAsFloat(0), true)));
        },
        0, QStringLiteral("X"));
    // Keeps the sign of the argument: −2.75 gives −0.75.
    DefineMethod(
        QStringLiteral("Frac"), 1, R::Float,
        [](TScriptCall& aCall) {
            const double x = aCall.GetInputArgAsFloat(0);
            aCall.ReturnOutputArg(TScriptValue::Real(x - std::trunc(x)));
        },
        0, QStringLiteral("X"));
    DefineMethod(
        QStringLiteral("Int"), 1, R::Float,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::Real(std::trunc(aCall.GetInputArgAsFloat(0))));
        },
        0, QStringLiteral("X"));
    // Bit 0 of the two's complement value also works for negatives: −3 & 1 is 1.
    DefineMethod(
        QStringLiteral("Odd"), 1, R::Variant,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::Boolean(aCall.GetInputArgAsInteger(0) & 1));
        },
        0, QStringLiteral("X"));
    // When both arguments are Integer, the original value is returned unchanged and a tie picks A.
    // Any other mix returns a Real.
    DefineMethod(
        QStringLiteral("Max"), 2, R::Variant,
        [](TScriptCall& aCall) {
            const TScriptValue& a = aCall.Arg(0);
            const TScriptValue& b = aCall.Arg(1);
            if (a.Kind() == TValueKind::Integer && b.Kind() == TValueKind::Integer)
                aCall.ReturnOutputArg(a.AsInt() >= b.AsInt() ? a : b);
            else
                aCall.ReturnOutputArg(TScriptValue::Real(std::max(a.ToReal(), b.ToReal())));
        },
        0, QStringLiteral("A; B"));
    DefineMethod(
        QStringLiteral("Min"), 2, R::Variant,
        [](TScriptCall& aCall) {
            const TScriptValue& a = aCall.Arg(0);
            const TScriptValue& b = aCall.Arg(1);
            if (a.Kind() == TValueKind::Integer && b.Kind() == TValueKind::Integer)
                aCall.ReturnOutputArg(a.AsInt() <= b.AsInt() ? a : b);
            else
                aCall.ReturnOutputArg(TScriptValue::Real(std::min(a.ToReal(), b.ToReal())));
        },
        0, QStringLiteral("A; B"));
    DefineMethod(
        QStringLiteral("Assigned"), 1, R::Variant,
        [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::Boolean(aCall.Arg(0).AsObject() != nullptr));
        },
        0, QStringLiteral("P"));
    DefineMethod(
        QStringLiteral("VarIsEmpty"), 1, R::Variant,
        [](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::Boolean(aCall.Arg(0).IsEmpty())); }, 0,
        QStringLiteral("V"));
    DefineMethod(QStringLiteral("Now"), 0, R::Variant,
                 [](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::DateTime(LocalNow())); });
}

} // namespace trawlex
