#pragma once
// The user's filter script as the search window holds it: the engine and the
// editor tied together, the compiled script's routine table, the entry points
// it offers and the abort flag a script raises with AbortSearch.

#include <memory>

#include <QString>

#include "core/StringList.h"

namespace trawlex {

class TScriptEngine;
class TScrMemo;
struct TSearchSettings;

class TScriptDetails {
public:
    // Neither is owned; both must outlive their use here.
    TScriptDetails(TScriptEngine* aScriptEngine, TScrMemo* aScript);

    // Asks the engine; False after a failed compile or a Clear.
    bool Compiled() const;
    bool Aborted() const { return FAbort; }
    bool HasInclude() const { return FHasInclude; }
    bool HasDoPostFiltering() const { return FHasDoPostFiltering; }
    bool HasPostInclude() const { return FHasPostInclude; }
    bool HasPostIncludeEx() const { return FHasPostIncludeEx; }
    bool HasSearchBegin() const { return FHasSearchBegin; }
    bool HasSearchEnd() const { return FHasSearchEnd; }
    bool HasTestProcedure() const { return FHasTestProcedure; }

    // A search starts: the abort flag is cleared.
    void Prepare() { FAbort = false; }
    // Compiles the editor's text after registering what scripts may use;
    // True when the engine is present and the script compiled.
    bool Compile();
    // Registers classes, libraries and constants and fills the editor's word list.
    void SetupEditor();
    // The script's AbortSearch.
    void SetAborted() { FAbort = true; }

    TScriptEngine* ScriptEngine() const { return FScriptEngine; }
    // The editor whose lines are compiled (none: an empty script).
    void SetScriptEditor(TScrMemo* aScript) { FScriptEditor = aScript; }
    // The live search description the search-settings library reads at
    // each call (not owned; none: the defaults).
    const TSearchSettings* SearchSettings() const { return FSearchSettings; }
    void SetSearchSettings(const TSearchSettings* aSettings) { FSearchSettings = aSettings; }
    // The routine table: names with the parameter count (+1000 for functions).
    const TStringList* Procs() const { return FProcs.get(); }

private:
    bool FindRoutine(const QString& Name, int& ArgCount, bool& IsFunction) const;
    void Register();

    TScriptEngine* FScriptEngine;
    TScrMemo* FScriptEditor;
    const TSearchSettings* FSearchSettings = nullptr;
    std::unique_ptr<TStringList> FProcs;
    bool FAbort = false;
    bool FHasTestProcedure = false;
    bool FHasInclude = false;
    bool FHasDoPostFiltering = false;
    bool FHasPostInclude = false;
    bool FHasPostIncludeEx = false;
    bool FHasSearchBegin = false;
    bool FHasSearchEnd = false;
};

} // namespace trawlex
