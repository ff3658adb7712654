#pragma once
// The user's filter script as a search session holds it: the script engine,
// the compiled script's details and the runners the search calls. It needs
// only Qt Core; the Script page of the search window edits the text and
// shows what the engine reports, the session compiles and runs it.

#include <functional>
#include <memory>

#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

class TDriveScriptRunners;
class TScrMemo;
class TScriptDetails;
struct TSearchSettings;

class TScriptSession {
public:
    // aSettings: the live search description the scripts read (not owned).
    explicit TScriptSession(const TSearchSettings* aSettings);
    ~TScriptSession();
    TScriptSession(const TScriptSession&) = delete;
    TScriptSession& operator=(const TScriptSession&) = delete;

    TScriptEngine& Engine() { return *FEngine; }
    TScriptDetails& Details() { return *FDetails; }
    TDriveScriptRunners& Runners() { return *FRunners; }

    // The editor whose text is the script, and whether its script box is
    // ticked; without them no script takes part in a search.
    void AttachEditor(TScrMemo* aEditor, std::function<bool()> aScriptBoxTicked);

    // Asked while a script runs during a search: True stops it.
    void SetSearchAbortPoll(std::function<bool()> aPoll) { FSearchAbortPoll = std::move(aPoll); }
    bool SearchAbortRequested() const { return FSearchAbortPoll && FSearchAbortPoll(); }

    // Compiles the editor's text; False when it does not compile.
    bool Compile();
    // Runs the script's own test routine, when it has one.
    TScriptRunResult RunTest();
    // The compiled script offers something the search or its check calls.
    bool OffersEntryPoints() const;

private:
    std::unique_ptr<TScriptEngine> FEngine;
    std::unique_ptr<TScriptDetails> FDetails;
    std::unique_ptr<TDriveScriptRunners> FRunners;
    std::function<bool()> FScriptBoxTicked;
    std::function<bool()> FSearchAbortPoll;
};

} // namespace trawlex
