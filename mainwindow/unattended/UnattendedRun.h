#pragma once
// The unattended command line: a search started with "-exit" where no window
// can be shown. A plain driver over a search session with the console
// progress sink and messages: the settings file and its companions read and
// written back as the window would, the options read into the record, the
// derived lists, the run with its passes, the export, and the exit status.
// It creates no widget and needs only a QCoreApplication.

#include <QString>
#include <QStringList>

#include "core/FileKinds.h"
#include "core/ProgramSettings.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"
#include "mainwindow/unattended/ColumnLayout.h"
#include "search/ConsoleMessages.h"
#include "search/SearchDescriber.h"
#include "search/SearchSession.h"

namespace trawlex {

inline const QString SStopped = QStringLiteral("The program was asked to end (%1)%2");
inline const QString SNothingSearched = QStringLiteral(" before the search: nothing was searched or exported");

class TUnattendedRun : private TSearchDescriber {
public:
    // aParams: the command-line parameters after the program's name.
    explicit TUnattendedRun(const QStringList& aParams);
    ~TUnattendedRun() override;

    // Whether the parameters ask for a search that ends by itself and shows
    // nothing: the options form with "-exit" and without "-showsearch".
    static bool Unattended(const QStringList& aParams);

    // The whole run; the process exit status (Linux's 8 bits).
    int Execute();

    // A termination request: a running search stops, nothing is exported and
    // the run ends as failed.
    void RequestClose();

    TSearchSession& Session() { return FSession; }

private:
    // TSearchDescriber: the sentence computed from the record.
    QString DescribeSearch() override;

    void LoadSettings();
    bool SaveSettings();
    void RunCommandLine();
    void Close();
    // One error line for a termination request that nothing else reported.
    void SayStopped(const QString& aWhat);

    QStringList FParams;
    TConsoleMessages FMessages;
    TSearchSettings FSearchSettings;
    TFileKindList FFileKindList;
    TSearchSession FSession;

    QString FSettingsFilename;
    TProgramSettings FValues; // as read; the run changes what the window would
    TStringList FHistories[5];
    TColumnLayout FColumns;
    bool FCloseRequested = false;
    bool FStopSaid = false;
    // The save right after loading failed (and was said).
    bool FSettingsNotSaved = false;
};

} // namespace trawlex
