#pragma once
// What every start of the program shares, with or without a window: its
// title, the self-test and settings texts, the choice of the settings file,
// the default folder of saved searches, the command line's complaints and
// the one line a run nobody watches writes on standard error.

#include <QString>
#include <QStringList>

#include "core/CommandLine.h"

namespace trawlex {

class TConsoleMessages;

inline const QString SProgramTitle = QStringLiteral("Trawlex");
inline const QString SSettingsNotSaved = QStringLiteral("The program settings could not be saved to:");
inline const QString SCaselessSelfTest =
    QStringLiteral("Internal Error: Caseless regular expression test failed!");
inline const QString SCaseSelfTest =
    QStringLiteral("Internal Error: Case sensitive regular expression test failed!");
inline const QString SClosing = QStringLiteral("Closing");
// Why a start without a display ends at once.
inline const QString SNoDisplayForWindow =
    QStringLiteral("there is no display to show the window on; add -exit to a command line search to end after it");
inline const QString SNoDisplayForSearchWindow =
    QStringLiteral("-showsearch needs a display to show the search window on");
inline const QString SNoDisplayToWaitOn =
    QStringLiteral("there is no display to show the window on; add -exit to end after the search");
// The folder of saved searches that shortcuts name, beside the settings file.
inline const QString ShortcutDataSubfolder = QStringLiteral("ShortcutData/");

// The settings file of this start: the automatic choice, and when the program
// runs from a removable drive, the per-user file copied beside it once.
QString ChooseStartSettingsFile();

// The folder of saved searches beside aSettingsFile, made when missing.
QString DefaultSearchSaveFolder(const QString& aSettingsFile);

// The folder part of a file name, ending with the delimiter.
QString FolderOf(const QString& aFileName);

// The data folder beside the settings file.
QString ShortcutDataFolder(const QString& aSettingsFileName);

// The command line's complaints, in order: one after "-exit" turns unattended
// mode on first.
void ReportParseMessages(const TCommandLineResult& aResult, TConsoleMessages& aMessages);

// Whether a read command line asks for a search that ends by itself and
// shows nothing: "-exit" without "-showsearch", in either form.
bool EndsByItself(const TCommandLineResult& aResult, const TCommandLineValues& aValues);

// Reads the command line on its own, before anything else is done, and
// reports its complaints; True when there were any: such a command line runs
// nothing it asks for. aExits (when given): whether it asks to end when done;
// aEndsByItself (when given): whether it is a search that ends by itself and
// shows nothing (TProgramRun::Unattended).
bool ReportCommandLineComplaints(const QStringList& aParams, TConsoleMessages& aMessages,
                                 bool* aExits = nullptr, bool* aEndsByItself = nullptr);

// Why a start without a display ends at once: the search window asked for,
// or a start that waits for a user.
QString NoDisplayReason(const QStringList& aParams);

// "Trawlex: <text>" on standard error.
void WriteProgramLine(const QString& aText);

// The program's self-tests of its name matcher, each failure an error.
void RunSelfTests(TConsoleMessages& aMessages);

} // namespace trawlex
