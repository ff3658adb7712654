#pragma once
// The script session's runners of the script's entry points: they decide
// whether the script takes part (script box ticked, compiled, entry point
// present), turn a found item into the script's ten values, call the entry
// point and turn its answer into a plain result. A failing script never
// stops the search: each runner has a fixed answer for "not run" and for a
// failed call. Only the first failure of each entry point in a search is
// reported through the engine's run-time error event; the others are counted
// for the summary line.

#include <array>
#include <functional>
#include <span>

#include "search/ScriptRunners.h"

namespace trawlex {

class TScriptDetails;
class TScriptValue;

class TDriveScriptRunners : public TScriptRunners {
public:
    // aScriptBoxTicked reads the "Filter using a script" box.
    TDriveScriptRunners(TScriptDetails& aScriptDetails, std::function<bool()> aScriptBoxTicked);

    void ExecutePrepare() override;
    void ExecuteBeginScript(const QString& aPath, bool aWindowsSearch) override;
    bool ExecuteIncludeScript(const TTreeData* aData) override;
    void ExecuteEndScript() override;
    bool ExecuteDoPostFiltering() override;
    bool ExecutePostIncludeEx(std::shared_ptr<TScriptFileList>& aList) override;
    bool ExecutePostIncludeScript(const TTreeData* aData) override;
    QString ScriptFailureNote() const override;
    bool ScriptAborted() const override;

    // Failed calls of each entry point since the search started.
    enum TEntryPoint {
        epSearchBegin,
        epInclude,
        epSearchEnd,
        epDoPostFiltering,
        epPostIncludeEx,
        epPostInclude
    };
    int Failures(TEntryPoint aEntryPoint) const { return FFailures[std::size_t(aEntryPoint)]; }

private:
    bool Takes(bool aHasEntryPoint) const;
    // Calls the entry point; False when it failed.
    bool Call(TEntryPoint aEntryPoint, std::span<TScriptValue> aArgs, TScriptValue* aResult);
    bool ItemVerdict(TEntryPoint aEntryPoint, const TTreeData& aData);

    TScriptDetails& FScriptDetails;
    std::function<bool()> FScriptBoxTicked;
    std::array<int, 6> FFailures{};
};

} // namespace trawlex
