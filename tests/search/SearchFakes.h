#pragma once
// Stand-ins for the main window's controls, the script and the volume library,
// recording what the search run asks of them.

#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "common/TempTree.h"
#include "core/SearchSettings.h"
#include "scanning/GrepFilename.h"
#include "search/PostFilter.h"
#include "search/ResultRows.h"
#include "search/ScriptRunners.h"
#include "search/SearchRun.h"
#include "search/SearchUi.h"
#include "search/VolumeSnapshotSearch.h"

namespace trawlex::test {

class TFakeSearchUi : public TSearchUi {
public:
    struct THint {
        QString Text;
        QRect Rect;
    };

    QStringList Statuses; // every status text set, in order
    std::vector<THint> Hints;
    std::vector<int> HintTimers;
    int HideHintCalls = 0;
    int Pumps = 0;
    int ProgressPosition = -1;
    bool ProgressVisible = false;
    bool AbortVisible = false;
    bool ListEnabled = true;
    bool Busy = false;
    QString DescriptionCaption;
    QString DescriptionHint;
    QRect AbortRect{100, 200, 80, 30};
    QRect ListRect{10, 20, 301, 201};
    QSize HintBox{50, 21};
    // Runs at every pump (a user pressing Abort, for instance).
    std::function<void()> OnPump;

    void SetStatusText(const QString& aText) override { Statuses << aText; }
    void SetProgressPosition(int aPosition) override { ProgressPosition = aPosition; }
    void SetProgressVisible(bool aVisible) override { ProgressVisible = aVisible; }
    bool IsAbortVisible() const override { return AbortVisible; }
    void SetAbortVisible(bool aVisible) override { AbortVisible = aVisible; }
    void SetListEnabled(bool aEnabled) override { ListEnabled = aEnabled; }
    void SetBusyCursor(bool aBusy) override { Busy = aBusy; }
    void ProcessMessages() override {
        ++Pumps;
        if (OnPump)
            OnPump();
    }
    QRect AbortButtonScreenRect() const override { return AbortRect; }
    QRect ListScreenRect() const override { return ListRect; }
    QSize HintSize(const QString&) const override { return HintBox; }
    void ShowHint(const QString& aText, const QRect& aScreenRect) override {
        Hints.push_back({aText, aScreenRect});
    }
    void StartHideHintTimer(int aIntervalMs) override { HintTimers.push_back(aIntervalMs); }
    void HideHint() override { ++HideHintCalls; }
    void SetDescription(const QString& aCaption, const QString& aHint) override {
        DescriptionCaption = aCaption;
        DescriptionHint = aHint;
    }

    QString LastStatus() const { return Statuses.isEmpty() ? QString() : Statuses.last(); }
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

// A search run over a fresh temporary tree, with every stand-in attached.
class TSearchRunTest : public testing::Test {
protected:
    TSearchRunTest() : Run(Settings, List, Grep, Ui) {
        Run.SetScriptRunners(&Script);
        Run.SetPostFilter(&Post);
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
    TFakeSearchUi Ui;
    TFakeScript Script;
    TFakePostFilter Post;
    TSearchRun Run;
};

} // namespace trawlex::test
