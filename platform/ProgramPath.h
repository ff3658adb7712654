#pragma once
// Where the running program's executable lives.

#include <QString>

namespace trawlex {

// The full name of the running executable; empty when the system does not say.
QString ProgramFileName();

// The folder of the running executable, without a trailing delimiter; empty
// when unknown.
QString ProgramFolder();

} // namespace trawlex
