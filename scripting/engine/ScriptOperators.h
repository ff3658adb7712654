#pragma once
// The language's operators on values and the conversion of a value to a
// declared type; shared by the interpreter and by constant folding.
// Failures raise TScriptError.

#include "scripting/engine/ScriptAst.h"
#include "scripting/engine/ScriptValue.h"

namespace trawlex {

// Texts longer than this are refused, so that a runaway script ends with an
// error rather than exhausting memory.
inline constexpr qsizetype MaxScriptStringLength = 64 * 1024 * 1024;

// Every binary operator; "and" and "or" here evaluate both sides (the
// interpreter short-circuits Boolean operands before it gets here).
TScriptValue ApplyBinary(TOperator aOp, const TScriptValue& aLeft, const TScriptValue& aRight);
TScriptValue ApplyUnary(TOperator aOp, const TScriptValue& aValue);
// Equality as "=" has it, for case labels as well.
bool ValuesEqual(const TScriptValue& aLeft, const TScriptValue& aRight);

// The value converted to a variable's declared type (Variant keeps it).
TScriptValue ConvertToType(const TScriptValue& aValue, TTypeKind aKind, const TScriptClass* aClass);
TScriptValue DefaultOfType(TTypeKind aKind);
// The kind a type name stands for; False for a name that is no simple type.
bool SimpleTypeKind(const QString& aName, TTypeKind& aKind);

} // namespace trawlex
