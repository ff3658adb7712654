#pragma once
// The user script's entry points as the search run calls them. The search
// window implements them over the script engine; this base gives each
// runner's answer for a script that does not take part, so it also serves
// while no script is present. A runner never raises.

#include <QString>

#include "core/TreeData.h"

namespace trawlex {

class TScriptRunners {
public:
    virtual ~TScriptRunners() = default;

    // A search starts: the script's abort flag is cleared.
    virtual void ExecutePrepare() {}
    // Before each search path; aWindowsSearch False for the snapshot route.
    virtual void ExecuteBeginScript(const QString& aPath, bool aWindowsSearch) {
        (void)aPath;
        (void)aWindowsSearch;
    }
    // The script's verdict on an entry that passed the other tests; False drops it.
    virtual bool ExecuteIncludeScript(const TTreeData* aData) {
        (void)aData;
        return true;
    }
    // Once at the end of every run, also an aborted or failed one.
    virtual void ExecuteEndScript() {}
    // The flag the script's AbortSearch sets.
    virtual bool ScriptAborted() const { return false; }
};

} // namespace trawlex
