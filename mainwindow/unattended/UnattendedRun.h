#pragma once
// The unattended command line: a search started with "-exit" where no window
// can be shown. The start's own sequence driven with the console progress
// sink and messages and nothing to show: it creates no widget and needs only
// a QCoreApplication.

#include <QStringList>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "mainwindow/unattended/ProgramRun.h"
#include "search/ConsoleMessages.h"

namespace trawlex {

class TUnattendedRun : private TProgramRunHost {
public:
    // aParams: the command-line parameters after the program's name.
    explicit TUnattendedRun(const QStringList& aParams);
    ~TUnattendedRun() override;

    // Whether the parameters ask for a search that ends by itself and shows nothing.
    static bool Unattended(const QStringList& aParams) { return TProgramRun::Unattended(aParams); }

    // The whole run; the process exit status (Linux's 8 bits).
    int Execute();

    // A termination request: a running search stops, nothing is exported and
    // the run ends as failed.
    void RequestClose() { FRun.RequestClose(); }

    TSearchSession& Session() { return FRun.Session(); }

private:
    TConsoleMessages FMessages;
    TSearchSettings FSearchSettings;
    TFileKindList FFileKindList;
    TProgramRun FRun;
};

} // namespace trawlex
