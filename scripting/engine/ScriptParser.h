#pragma once
// Builds the syntax tree of a script from its tokens (recursive descent,
// Pascal precedence). Stops at the first error, with its row and column.

#include <memory>

#include <QString>

#include "scripting/engine/ScriptAst.h"
#include "scripting/engine/ScriptLexer.h"

namespace trawlex {

// Nesting beyond this depth is refused; the parser also stops where little of
// the native stack is left, so that no source can exhaust it.
inline constexpr int MaxScriptNesting = 16384;

bool ParseScript(const QString& aText, TProgram& aProgram, TScriptSyntaxError& aError);

} // namespace trawlex
