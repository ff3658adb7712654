#pragma once
// The named constants scripts compare attribute bits, search choices, list
// types and encodings with; registered before every compile and offered to
// the editor's auto-completion.

#include <QStringList>

namespace trawlex {

class TScriptEngine;

class TScriptConstants {
public:
    // Either argument may be nil; the other is still served. The word list
    // is appended to, not cleared.
    static void AddConstants(TScriptEngine* aScriptEngine, QStringList* aAutoCompletion);
};

} // namespace trawlex
