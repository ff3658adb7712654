#pragma once
// The text a new script starts from: every entry point with its parameters,
// a comment on when it is called, and a body that changes nothing.

#include <QStringList>

namespace trawlex {

class TScriptDefaults {
public:
    // Replaces the lines by the default script.
    static void DefaultScript(QStringList& aLines);
};

} // namespace trawlex
