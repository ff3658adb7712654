#pragma once
// The script libraries the program adds to its engine, and the one that
// lets a script stop the running search.

#include "scripting/engine/ScriptNative.h"

namespace trawlex {

class TScriptDetails;

// "SearchSettings": AbortSearch, which raises the script details' abort flag.
class TSearchSettingsLibrary : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("SearchSettings"); }

    TScriptDetails* FScriptDetails = nullptr;
};

class TScriptLibraries {
public:
    // Adds the libraries (each once per engine, callable without "uses") and
    // hands the script details to the search-settings library. Nothing
    // without an engine.
    static void AddLibraries(TScriptEngine* aScriptEngine, TScriptDetails* aScriptDetails);
};

} // namespace trawlex
