#pragma once
// The user script's entry points as the search run calls them. The script
// session implements them over the script engine; this base gives each
// runner's answer for a script that does not take part, so it also serves
// while no script is present. A runner never raises.

#include <memory>

#include <QString>

#include "core/TreeData.h"

namespace trawlex {

// What the names of a script's list of items to keep are.
enum TFileListType : int { EFLT_None = 0, EFLT_FullPath = 1, EFLT_JustFilenames = 2 };

// The list a script hands back from PostIncludeEx, as the post-filtering reads it.
class TScriptFileList {
public:
    virtual ~TScriptFileList() = default;
    virtual int Count() const = 0;
    virtual TFileListType ListType() const = 0;
    // The index of the name (case-blind), or -1.
    virtual int Exists(const QString& aFilename) const = 0;
};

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
    // The post-filtering's three calls, in this order: the script's list of
    // items to keep (null unless the answer is True), whether to run
    // PostInclude, and PostInclude's verdict on each remaining row.
    virtual bool ExecutePostIncludeEx(std::shared_ptr<TScriptFileList>& aList) {
        aList.reset();
        return false;
    }
    virtual bool ExecuteDoPostFiltering() { return false; }
    virtual bool ExecutePostIncludeScript(const TTreeData* aData) {
        (void)aData;
        return true;
    }
    // How many calls of an entry point failed in the last search beyond the
    // first one of each (whose error was shown), for the end of the summary
    // line; empty when none failed more than once.
    virtual QString ScriptFailureNote() const { return QString(); }
    // The flag the script's AbortSearch sets.
    virtual bool ScriptAborted() const { return false; }
};

} // namespace trawlex
