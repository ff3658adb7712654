#pragma once
// The native stack scripts run on. Deep recursion in a script (and deep
// nesting in its source) recurses in the parser, the resolver and the
// interpreter, so compiling and running happen on a large stack of their
// own on the calling thread (so the host's callbacks stay on their thread),
// and every recursion checks how much of the current stack is left.

#include <functional>

namespace trawlex {

// Runs aWork on the thread's large script stack; a call made while already
// on it runs in place. An exception of aWork reaches the caller.
void RunOnScriptStack(const std::function<void()>& aWork);

// True when the stack in use has less than the reserve a few more levels of
// recursion need.
bool ScriptStackLow();

} // namespace trawlex
