#pragma once
// Binds every name of a parsed script to what it stands for, lays out the
// frames of the routines and the globals, folds constants and checks what
// can be checked before a run (arity, assignability, loops, handlers).

#include "scripting/engine/ScriptAst.h"
#include "scripting/engine/ScriptLexer.h"

namespace trawlex {

class TScriptEngine;

bool ResolveScript(TProgram& aProgram, const TScriptEngine& aEngine, TScriptSyntaxError& aError);

} // namespace trawlex
