#pragma once
// Runs desktop-file-validate on an entry file.

#include <QString>

namespace trawlex::test {

// Empty when the validator accepts the file (hints are allowed), else its
// report. The validator is installed by scripts/install-deps.sh; a missing
// one is reported as a failure too.
QString DesktopFileProblems(const QString& fileName);

} // namespace trawlex::test
