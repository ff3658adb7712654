#pragma once
// Stand-ins for the progress sink, the script and the volume library,
// recording what the search run asks of them.

#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "common/TempTree.h"
#include "core/SearchSettings.h"
#include "scanning/GrepFilename.h"
#include "search/MessageSink.h"
#include "search/PostFilter.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/ScriptRunners.h"
#include "search/SearchRun.h"
#include "search/VolumeSnapshotSearch.h"

namespace trawlex::test {

// Records every report of the engine in order.
class TFakeProgressSink : public TProgressSink {
public:
    struct THint {
        QString Text;
        THintPlace Place;
        int HideAfterMs;
        TBusyState State; // the busy state when it was shown
    };

    QStringList Statuses;                 // every status text set, in order
    std::vector<TBusyState> States;       // every busy state entered, in order
    std::vector<TBusyState> StatusStates; // the busy state at each status text
    std::vector<THint> Hints;
    int HideHintCalls = 0;
    int Pumps = 0;
    int ProgressReports = 0;
    QString DescriptionCaption;
    QString DescriptionHint;
    // Runs at every pump (a user pressing Abort, for instance).
    std::function<void()> OnPump;
    // What the pump answers to "abort?" (a user pressing Abort during it).
    std::function<bool()> AbortAtPump;

    void ShowHint(const QString& aText, THintPlace aPlace, int aHideAfterMs) override {
        Hints.push_back({aText, aPlace, aHideAfterMs, BusyState()});
    }
    void HideHint() override { ++HideHintCalls; }
    void SetDescription(const QString& aCaption, const QString& aWrapped) override {
        DescriptionCaption = aCaption;
        DescriptionHint = aWrapped;
    }
    bool ProcessMessages() override {
        ++Pumps;
        if (OnPump)
            OnPump();
        return AbortAtPump && AbortAtPump();
    }

    QString LastStatus() const { return Statuses.isEmpty() ? QString() : Statuses.last(); }
    // The hide intervals of the hints that hide themselves, in order.
    std::vector<int> HintTimers() const {
        std::vector<int> timers;
        for (const THint& hint : Hints)
            if (hint.HideAfterMs > 0)
                timers.push_back(hint.HideAfterMs);
        return timers;
    }

protected:
    void StatusTextChanged(const QString& aText) override {
        Statuses << aText;
        StatusStates.push_back(BusyState());
    }
    void ProgressChanged(int, int, int) override { ++ProgressReports; }
    void BusyStateChanged(TBusyState aState, TBusyState) override { States.push_back(aState); }
};

// A script whose Include and abort flag the test decides; records the calls.
class TFakeScript : public TScriptRunners {
public:
    QStringList Calls; // "Prepare", "Begin <path> <windows>", "End"
    int Includes = 0;
    bool Aborted = false;
    std::function<bool(const TTreeData&)> Include = [](const TTreeData&) { return true; };

    void ExecutePrepare() override {
        Calls << QStringLiteral("Prepare");
        Aborted = false;
    }
    void ExecuteBeginScript(const QString& aPath, bool aWindowsSearch) override {
        Calls << QStringLiteral("Begin %1 %2")
                     .arg(aPath, aWindowsSearch ? QStringLiteral("walk") : QStringLiteral("snapshot"));
    }
    bool ExecuteIncludeScript(const TTreeData* aData) override {
        ++Includes;
        return aData ? Include(*aData) : true;
    }
    void ExecuteEndScript() override { Calls << QStringLiteral("End"); }
    bool ScriptAborted() const override { return Aborted; }
    QString FailureNote;
    QString ScriptFailureNote() const override { return FailureNote; }
};

class TFakePostFilter : public TPostFilter {
public:
    int Calls = 0;
    void PostFilter() override { ++Calls; }
};

// A volume library that opens every path and whose walk is the test's.
class TFakeSnapshot : public TVolumeSnapshotSearch {
public:
    QStringList Calls;
    bool OpenResult = true;
    bool UpdateResult = true;
    std::function<void(const QString&)> OnOpen;
    std::function<void(const QString&)> Scan;

    bool OpenVolumeSnapshot(const QString& aPath, bool aQuiet) override {
        Calls << QStringLiteral("Open %1%2").arg(aPath, aQuiet ? QString() : QStringLiteral(" loud"));
        if (OnOpen)
            OnOpen(aPath);
        return OpenResult;
    }
    bool UpdateVolumeSnapshot(TSnapshotRoot& aRoot) override {
        Calls << QStringLiteral("Update");
        aRoot = UpdateResult ? this : nullptr;
        return UpdateResult;
    }
    void SnapshotScan(const QString& aPath, TSnapshotRoot aRoot) override {
        Calls << QStringLiteral("Scan %1").arg(aPath);
        if (aRoot == this && Scan)
            Scan(aPath);
    }
    void CloseVolumeSnapshot() override { Calls << QStringLiteral("Close"); }
};

// Records the errors and notices of a run, each as "E text", "N text" or
// "F text" (a notice that fails the run).
class TRunMessages : public TMessageSink {
public:
    QStringList Shown;
    int AskUser(const QString&, TMsgDlgButtons, int aUnattendedAnswer, TMsgDlgType, int) override {
        return aUnattendedAnswer;
    }
    void ShowError(const QString& aText, const std::exception*) override { Shown << QStringLiteral("E ") + aText; }
    void ShowLibraryError(const QString& aText) override { Shown << QStringLiteral("E ") + aText; }
    void ShowWarning(const QString& aText) override { Shown << QStringLiteral("W ") + aText; }
    void ShowPrefixedWarning(const QString&, const QString& aText) override { Shown << QStringLiteral("W ") + aText; }
    void ShowNotice(const QString& aText, bool aFailure) override {
        Shown << (aFailure ? QStringLiteral("F ") : QStringLiteral("N ")) + aText;
    }
};

// A search run over a fresh temporary tree, with every stand-in attached.
class TSearchRunTest : public testing::Test {
protected:
    TSearchRunTest() : Run(Settings, List, Grep, Sink) {
        Run.SetScriptRunners(&Script);
        Run.SetPostFilter(&Post);
        Run.SetMessageSink(&Messages);
        Settings.SearchPath = QStringList{Tree.Root()};
    }

    // The rows' names relative to the tree's root, in list order.
    QStringList RowNames() const {
        QStringList names;
        for (int i = 0; i < List.RowCount(); ++i)
            names << List.RowData(i)->Filename.mid(Tree.Root().size());
        return names;
    }

    TTempTree Tree;
    TSearchSettings Settings;
    TResultRows List;
    TGrepFilename Grep{false};
    TFakeProgressSink Sink;
    TFakeScript Script;
    TFakePostFilter Post;
    TRunMessages Messages;
    TSearchRun Run;
};

} // namespace trawlex::test
