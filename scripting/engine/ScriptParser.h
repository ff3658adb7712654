#pragma once
// Builds the syntax tree of a script from its tokens (recursive descent,
// Pascal precedence). Stops at the first error, with its row and column.

#include <memory>

#include <QString>

#include "scripting/engine/ScriptAst.h"
#include "scripting/engine/ScriptLexer.h"

namespace trawlex {

// Nesting beyond these depths is refused, so that no script can exhaust the
// native stack while it is parsed, resolved or run.
inline constexpr int MaxScriptNesting = 200;

bool ParseScript(const QString& aText, TProgram& aProgram, TScriptSyntaxError& aError);

} // namespace trawlex
