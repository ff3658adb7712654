/*
 * Implements the script operators on TScriptValue. ApplyBinary picks a path by operator and
 * operand kinds: +, -, * and / go to Arithmetic; div, mod, the bitwise forms and the shifts read
 * integers through IntOperand; ordering goes through Compare and equality through ValuesEqual.
 * Empty may stand beside integers, reals, dates, strings and Booleans, and counts as 0 in
 * arithmetic. Any pairing that is not handled raises through Incompatible. Integer results are
 * overflow-checked, and real results must stay finite. ConvertToType and DefaultOfType shape
 * values for declared types, and SimpleTypeKind maps a type name to its kind.
 */
#include "scripting/engine/ScriptOperators.h"

#include <cmath>
#include <limits>

#include <QHash>

#include "scripting/engine/ScriptNative.h"

namespace trawlex {

namespace {

// Error class for operand kinds an operator does not accept; the binary, unary and conversion
// failures below all use it.
const QString EVariantError = QStringLiteral("EVariantError");

// Raises with the operator and both operand kinds, e.g. "Incompatible types for '+': ...". names
// is indexed by int(aOp), so its twenty entries must stay in the order of TOperator.
[[noreturn]] void Incompatible(TOperator aOp, const TScriptValue& aLeft, const TScriptValue& aRight) {
    static const char* const names[] = {"+",   "-", "*",  "/", "div", "mod", "and", "or", "xor", "shl",
                                        "shr", "=", "<>", "<", "<=",  ">",   ">=",  "-",  "+",   "not"};
    RaiseScriptError(EVariantError,
                     QStringLiteral("Incompatible types for '%1': %2 and %3")
                         .arg(QLatin1String(names[int(aOp)]), aLeft.KindName(), aRight.KindName()));
}

// Raised when a 64-bit integer result does not fit: from +, - and *, and from negating the
// smallest Int64.
[[noreturn]] void IntOverflow() {
    RaiseScriptError(QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow"));
}

// Wraps a real result and raises EOverflow when it is infinite or NaN, e.g. 1e308 * 10. aDate
// makes the result a DateTime instead of a Real.
TScriptValue CheckedReal(double aValue, bool aDate) {
    if (!std::isfinite(aValue))
        RaiseScriptError(QStringLiteral("EOverflow"), QStringLiteral("Floating point overflow"));
    return aDate ? TScriptValue::DateTime(aValue) : TScriptValue::Real(aValue);
}

// Kinds that arithmetic and ordering accept. Empty is one of them, so an unassigned Variant takes
// part as 0.
bool IsNumeric(TValueKind aKind) {
    return aKind == TValueKind::Integer || aKind == TValueKind::Real || aKind == TValueKind::DateTime ||
           aKind == TValueKind::Empty;
}

// Arithmetic on two numbers (Empty counts as 0).
TScriptValue Arithmetic(TOperator aOp, const TScriptValue& aLeft, const TScriptValue& aRight) {
    const TValueKind l = aLeft.Kind(), r = aRight.Kind();
    const bool leftInt = l == TValueKind::Integer || l == TValueKind::Empty;
    const bool rightInt = r == TValueKind::Integer || r == TValueKind::Empty;
    // Two integers (or Empty) stay integer for +, - and *. The / operator always takes the real
    // path, so 7 / 2 gives 3.5, not 3.
    if (leftInt && rightInt && aOp != TOperator::Divide) {
        const std::int64_t a = l == TValueKind::Empty ? 0 : aLeft.AsInt();
        const std::int64_t b = r == TValueKind::Empty ? 0 : aRight.AsInt();
        std::int64_t result = 0;
        bool overflow = false;
        // The compiler builtins report overflow instead of wrapping, so Int64 max + 1 raises
        // EIntOverflow.
        switch (aOp) {
        case TOperator::Add:
            overflow = __builtin_add_overflow(a, b, &result);
            break;
        case TOperator::Sub:
            overflow = __builtin_sub_overflow(a, b, &result);
            break;
        case TOperator::Mul:
            overflow = __builtin_mul_overflow(a, b, &result);
            break;
        default:
            break;
        }
        if (overflow)
            IntOverflow();
        return TScriptValue::Integer(result);
    }
    // A single real or date operand moves the whole operation to doubles through ToReal.
    const double a = aLeft.ToReal(), b = aRight.ToReal();
    const bool leftDate = l == TValueKind::DateTime, rightDate = r == TValueKind::DateTime;
    switch (aOp) {
    case TOperator::Add:
        // Exactly one date operand keeps a date: date + 1 is a date, while date + date is a plain
        // number.
        return CheckedReal(a + b, leftDate != rightDate);
    case TOperator::Sub:
        // A date less a number is a date; the difference of two dates is a number of days.
        return CheckedReal(a - b, leftDate && !rightDate);
    case TOperator::Mul:
        return CheckedReal(a * b, false);
    case TOperator::Divide:
        // Checked before dividing, so 0 / 0 and 1 / 0 raise EZeroDivide instead of giving NaN or
        // infinity.
        if (b == 0)
            RaiseScriptError(QStringLiteral("EZeroDivide"),
                             QStringLiteral("Floating point division by zero"));
        return CheckedReal(a / b, false);
    default:
        break;
    }
    Incompatible(aOp, aLeft, aRight);
}

// Reads one side of an integer-only operator. Empty counts as 0, and any other kind raises naming
// both operands, so 7.0 div 2 fails.
std::int64_t IntOperand(TOperator aOp, const TScriptValue& aLeft, const TScriptValue& aRight,
                        bool aLeftSide) {
    const TScriptValue& v = aLeftSide ? aLeft : aRight;
    if (v.Kind() == TValueKind::Integer)
        return v.AsInt();
    if (v.Kind() == TValueKind::Empty)
        return 0;
    Incompatible(aOp, aLeft, aRight);
}

// -1, 0 or 1; raises for values that cannot be ordered against each other.
int Compare(TOperator aOp, const TScriptValue& aLeft, const TScriptValue& aRight) {
    TValueKind l = aLeft.Kind(), r = aRight.Kind();
    // Two Empty values are equal. An Empty beside another kind is handled by that kind's branch
    // below.
    if (l == TValueKind::Empty && r == TValueKind::Empty)
        return 0;
    // Strings order only against strings or Empty, by case-sensitive code-unit comparison, so 'B'
    // < 'a'.
    if (l == TValueKind::String || r == TValueKind::String) {
        if ((l == TValueKind::String || l == TValueKind::Empty) &&
            (r == TValueKind::String || r == TValueKind::Empty)) {
            const int c = QString::compare(aLeft.AsString(), aRight.AsString(), Qt::CaseSensitive);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        Incompatible(aOp, aLeft, aRight);
    }
    // Booleans order False before True. An Empty side counts as False, and a - b yields -1, 0 or
    // 1.
    if (l == TValueKind::Boolean || r == TValueKind::Boolean) {
        if ((l == TValueKind::Boolean || l == TValueKind::Empty) &&
            (r == TValueKind::Boolean || r == TValueKind::Empty)) {
            const int a = l == TValueKind::Boolean && aLeft.AsBool();
            const int b = r == TValueKind::Boolean && aRight.AsBool();
            return a - b;
        }
        Incompatible(aOp, aLeft, aRight);
    }
    if (IsNumeric(l) && IsNumeric(r)) {
        // Integer pairs compare as Int64, so large values keep their precision; a real or date on
        // either side makes both sides doubles.
        if ((l == TValueKind::Integer || l == TValueKind::Empty) &&
            (r == TValueKind::Integer || r == TValueKind::Empty)) {
            const std::int64_t a = l == TValueKind::Empty ? 0 : aLeft.AsInt();
            const std::int64_t b = r == TValueKind::Empty ? 0 : aRight.AsInt();
            return a < b ? -1 : a > b ? 1 : 0;
        }
        const double a = aLeft.ToReal(), b = aRight.ToReal();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // Objects and other kinds have no order, so < between two objects raises.
    Incompatible(aOp, aLeft, aRight);
}

} // namespace

// Objects compare by identity, and only against objects or Empty. Every other pairing goes through
// Compare, so 1 = 1.0 is True, while 'a' = 1 raises instead of giving False.
bool ValuesEqual(const TScriptValue& aLeft, const TScriptValue& aRight) {
    const TValueKind l = aLeft.Kind(), r = aRight.Kind();
    if (l == TValueKind::Object || r == TValueKind::Object) {
        if ((l == TValueKind::Object || l == TValueKind::Empty) &&
            (r == TValueKind::Object || r == TValueKind::Empty))
            return aLeft.AsObject() == aRight.AsObject();
        Incompatible(TOperator::Equal, aLeft, aRight);
    }
    return Compare(TOperator::Equal, aLeft, aRight) == 0;
}

TScriptValue ApplyBinary(TOperator aOp, const TScriptValue& aLeft, const TScriptValue& aRight) {
    const TValueKind l = aLeft.Kind(), r = aRight.Kind();
    switch (aOp) {
    case TOperator::Add:
        // + on strings concatenates. A string beside a number raises; it is not converted.
        if (l == TValueKind::String || r == TValueKind::String) {
            if ((l == TValueKind::String || l == TValueKind::Empty) &&
                (r == TValueKind::String || r == TValueKind::Empty)) {
                // The combined length is checked before the result is built, so an oversized text
                // is refused before anything is allocated.
                if (aLeft.AsString().size() + aRight.AsString().size() > MaxScriptStringLength)
                    RaiseScriptError(QStringLiteral("EOutOfMemory"), QStringLiteral("Text too long"));
                return TScriptValue::String(aLeft.AsString() + aRight.AsString());
            }
            Incompatible(aOp, aLeft, aRight);
        }
        // A + without strings falls through to the numeric path shared with -, * and /.
        [[fallthrough]];
    case TOperator::Sub:
    case TOperator::Mul:
    case TOperator::Divide:
        if (IsNumeric(l) && IsNumeric(r))
            return Arithmetic(aOp, aLeft, aRight);
        Incompatible(aOp, aLeft, aRight);
    case TOperator::IntDiv:
    case TOperator::Mod: {
        const std::int64_t a = IntOperand(aOp, aLeft, aRight, true);
        const std::int64_t b = IntOperand(aOp, aLeft, aRight, false);
        if (b == 0)
            RaiseScriptError(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
        // The smallest Int64 divided by -1 overflows in C++, so a divisor of -1 is handled here:
        // mod gives 0, and div becomes a negation, which raises EIntOverflow for that one value.
        if (b == -1)
            return aOp == TOperator::Mod ? TScriptValue::Integer(0)
                                         : ApplyUnary(TOperator::Negate, TScriptValue::Integer(a));
        return TScriptValue::Integer(aOp == TOperator::IntDiv ? a / b : a % b);
    }
    case TOperator::And:
    case TOperator::Or:
    case TOperator::Xor:
        // Two Booleans give logical results. Otherwise both sides must be integers and the
        // operation is bitwise, e.g. 6 and 3 = 2, 6 xor 3 = 5.
        if (l == TValueKind::Boolean && r == TValueKind::Boolean) {
            const bool a = aLeft.AsBool(), b = aRight.AsBool();
            return TScriptValue::Boolean(aOp == TOperator::And  ? a && b
                                         : aOp == TOperator::Or ? a || b
                                                                : a != b);
        }
        {
            const std::int64_t a = IntOperand(aOp, aLeft, aRight, true);
            const std::int64_t b = IntOperand(aOp, aLeft, aRight, false);
            return TScriptValue::Integer(aOp == TOperator::And  ? a & b
                                         : aOp == TOperator::Or ? a | b
                                                                : a ^ b);
        }
    case TOperator::Shl:
    case TOperator::Shr: {
        // The left operand is shifted as unsigned, so shr is logical: -8 shr 60 gives 15.
        const std::uint64_t a = std::uint64_t(IntOperand(aOp, aLeft, aRight, true));
        const std::int64_t b = IntOperand(aOp, aLeft, aRight, false);
        // Shifting a 64-bit value by 64 or more is undefined in C++, so any count outside 0..63
        // gives 0, e.g. 1 shl 64 = 0.
        if (b < 0 || b > 63)
            return TScriptValue::Integer(0);
        return TScriptValue::Integer(std::int64_t(aOp == TOperator::Shl ? a << b : a >> b));
    }
    case TOperator::Equal:
        return TScriptValue::Boolean(ValuesEqual(aLeft, aRight));
    case TOperator::NotEqual:
        return TScriptValue::Boolean(!ValuesEqual(aLeft, aRight));
    case TOperator::Less:
        return TScriptValue::Boolean(Compare(aOp, aLeft, aRight) < 0);
    case TOperator::LessEqual:
        return TScriptValue::Boolean(Compare(aOp, aLeft, aRight) <= 0);
    case TOperator::Greater:
        return TScriptValue::Boolean(Compare(aOp, aLeft, aRight) > 0);
    case TOperator::GreaterEqual:
        return TScriptValue::Boolean(Compare(aOp, aLeft, aRight) >= 0);
    default:
        break;
    }
    Incompatible(aOp, aLeft, aRight);
}

TScriptValue ApplyUnary(TOperator aOp, const TScriptValue& aValue) {
    switch (aValue.Kind()) {
    case TValueKind::Integer:
    case TValueKind::Empty: {
        const std::int64_t v = aValue.Kind() == TValueKind::Empty ? 0 : aValue.AsInt();
        if (aOp == TOperator::Negate) {
            // The smallest Int64 has no positive counterpart.
            if (v == std::numeric_limits<std::int64_t>::min())
                IntOverflow();
            return TScriptValue::Integer(-v);
        }
        // not on an integer is the bitwise complement, e.g. not 5 = -6. Unary + returns the
        // integer unchanged.
        if (aOp == TOperator::Not)
            return TScriptValue::Integer(~v);
        return TScriptValue::Integer(v);
    }
    case TValueKind::Real:
    case TValueKind::DateTime:
        // Negating a DateTime gives a plain Real, while unary + keeps the DateTime kind. not is
        // refused for both.
        if (aOp == TOperator::Negate)
            return TScriptValue::Real(-aValue.AsDouble());
        if (aOp == TOperator::Plus)
            return aValue;
        break;
    case TValueKind::Boolean:
        // Booleans accept only not; - or + on a Boolean raises below.
        if (aOp == TOperator::Not)
            return TScriptValue::Boolean(!aValue.AsBool());
        break;
    default:
        break;
    }
    // With a single operand the operator name is chosen here rather than taken from Incompatible's
    // table.
    RaiseScriptError(EVariantError, QStringLiteral("Incompatible type for '%1': %2")
                                        .arg(aOp == TOperator::Not      ? QStringLiteral("not")
                                             : aOp == TOperator::Negate ? QStringLiteral("-")
                                                                        : QStringLiteral("+"),
                                             aValue.KindName()));
}

// A value already of the target kind is returned as it is; any other value goes through
// TScriptValue's To... conversions.
TScriptValue ConvertToType(const TScriptValue& aValue, TTypeKind aKind, const TScriptClass* aClass) {
    switch (aKind) {
    case TTypeKind::Variant:
        return aValue;
    case TTypeKind::Integer:
        return aValue.Kind() == TValueKind::Integer ? aValue : TScriptValue::Integer(aValue.ToInteger());
    case TTypeKind::Real:
        return aValue.Kind() == TValueKind::Real ? aValue : TScriptValue::Real(aValue.ToReal());
    case TTypeKind::DateTime:
        return aValue.Kind() == TValueKind::DateTime ? aValue : TScriptValue::DateTime(aValue.ToReal());
    case TTypeKind::String:
        return aValue.Kind() == TValueKind::String ? aValue : TScriptValue::String(aValue.ToString());
    case TTypeKind::Boolean:
        return aValue.Kind() == TValueKind::Boolean ? aValue : TScriptValue::Boolean(aValue.ToBoolean());
    case TTypeKind::Object:
        // For object types, Empty becomes Nil and any other non-object raises. A non-nil object
        // must inherit from aClass when one is given, while a nil object passes any class check.
        if (aValue.Kind() == TValueKind::Empty)
            return TScriptValue::Nil();
        if (aValue.Kind() != TValueKind::Object)
            RaiseScriptError(
                EVariantError,
                QStringLiteral("Could not convert a value of type %1 into an object").arg(aValue.KindName()));
        if (aClass && aValue.AsObject() && !aValue.AsObject()->Class()->InheritsFrom(aClass))
            RaiseScriptError(QStringLiteral("EInvalidCast"),
                             QStringLiteral("Invalid class typecast: %1 is no %2")
                                 .arg(aValue.AsObject()->Class()->Name(), aClass->Name()));
        return aValue;
    }
    // Reached only for a kind value outside the enumerators handled above.
    return aValue;
}

// The value a variable of each type starts with. Variant gets a default-constructed TScriptValue.
TScriptValue DefaultOfType(TTypeKind aKind) {
    switch (aKind) {
    case TTypeKind::Integer:
        return TScriptValue::Integer(0);
    case TTypeKind::Real:
        return TScriptValue::Real(0);
    case TTypeKind::DateTime:
        return TScriptValue::DateTime(0);
    case TTypeKind::String:
        return TScriptValue::String(QString());
    case TTypeKind::Boolean:
        return TScriptValue::Boolean(false);
    case TTypeKind::Object:
        return TScriptValue::Nil();
    case TTypeKind::Variant:
        break;
    }
    return TScriptValue();
}

bool SimpleTypeKind(const QString& aName, TTypeKind& aKind) {
    // Keys are lower case and are looked up through ScriptNameKey, so 'Integer' and 'INTEGER' both
    // match. Every integer width maps to the one Integer kind, so no range is enforced for byte or
    // word, and char maps to String.
    static const QHash<QString, TTypeKind> types = {
        {QStringLiteral("integer"), TTypeKind::Integer},
        {QStringLiteral("cardinal"), TTypeKind::Integer},
        {QStringLiteral("longint"), TTypeKind::Integer},
        {QStringLiteral("longword"), TTypeKind::Integer},
        {QStringLiteral("int64"), TTypeKind::Integer},
        {QStringLiteral("byte"), TTypeKind::Integer},
        {QStringLiteral("word"), TTypeKind::Integer},
        {QStringLiteral("shortint"), TTypeKind::Integer},
        {QStringLiteral("smallint"), TTypeKind::Integer},
        {QStringLiteral("nativeint"), TTypeKind::Integer},
        {QStringLiteral("double"), TTypeKind::Real},
        {QStringLiteral("real"), TTypeKind::Real},
        {QStringLiteral("extended"), TTypeKind::Real},
        {QStringLiteral("single"), TTypeKind::Real},
        {QStringLiteral("currency"), TTypeKind::Real},
        {QStringLiteral("tdatetime"), TTypeKind::DateTime},
        {QStringLiteral("tdate"), TTypeKind::DateTime},
        {QStringLiteral("ttime"), TTypeKind::DateTime},
        {QStringLiteral("string"), TTypeKind::String},
        {QStringLiteral("ansistring"), TTypeKind::String},
        {QStringLiteral("widestring"), TTypeKind::String},
        {QStringLiteral("unicodestring"), TTypeKind::String},
        {QStringLiteral("char"), TTypeKind::String},
        {QStringLiteral("widechar"), TTypeKind::String},
        {QStringLiteral("boolean"), TTypeKind::Boolean},
        {QStringLiteral("variant"), TTypeKind::Variant},
        {QStringLiteral("olevariant"), TTypeKind::Variant},
    };
    const auto it = types.constFind(ScriptNameKey(aName));
    if (it == types.cend())
        return false;
    aKind = it.value();
    return true;
}

} // namespace trawlex
