#pragma once
// Opening a file, folder or URL with the desktop's application for it, or
// starting a program with parameters, with the shell's error codes and texts.

#include <functional>

#include <QString>
#include <QStringList>

namespace trawlex {

struct TDesktopEntry;

// Shows an error text to the user; core has no windows, so the window layer
// installs one. The default writes the text to standard error.
using TShellErrorBox = std::function<void(const QString& text)>;
void SetShellErrorBox(TShellErrorBox box); // an empty function restores the default

// Starts a program detached; 0 or an errno value. Tests install a fake.
using TProgramStarter = std::function<int(const QString& program, const QStringList& arguments)>;
void SetProgramStarter(TProgramStarter starter); // an empty function restores the default

// The shell's text for an error code below 33; empty for codes it has no text for.
QString ShellErrorText(int code);

// Opens FileName with its application (Parameters empty) or starts the
// program FileName with Parameters. "notepad.exe" stands for the user's text
// editor. The result is above 32 on success, else a shell error code.
int ShellExecuteOpen(const QString& fileName, const QString& parameters);

// ShellExecuteOpen; a code below 33 is shown in an error box. False for an
// empty FileName and for every failure.
bool ShellOpen(const QString& fileName, const QString& parameters = QString());

// Starts the application of a desktop entry on Target (a full name or a URL):
// its Exec line expanded by the field codes into an argument vector, never
// through a shell; entries that count as deleted (Hidden, a missing TryExec
// program) are refused. Above 32 on success, else a shell error code.
int ShellOpenWithEntry(const TDesktopEntry& aEntry, const QString& aTarget);

// Opens a web address or a file with its default program; an empty Url does
// nothing and failures are ignored. The window layer installs the desktop's
// opener; until then our own opener serves.
using TUrlOpener = std::function<bool(const QString& url)>;
void SetUrlOpener(TUrlOpener opener); // an empty function restores the default
void OpenUrl(const QString& Url);

// The Open With dialog for one file or folder, not waited for; failures are
// ignored. The window layer installs it; without it nothing opens.
using TOpenWithShower = std::function<void(const QString& fileName)>;
void SetOpenWithDialog(TOpenWithShower dialog);
void ShowOpenWithDialog(const QString& FileName);

// The window layer's error box, Open With dialog and URL opener, installed
// for as long as the scope lives; the ones before come back when it goes, so
// no hook outlives the window it calls.
class TShellHookScope {
public:
    TShellHookScope(TShellErrorBox aErrorBox, TOpenWithShower aOpenWith, TUrlOpener aUrlOpener);
    ~TShellHookScope();
    TShellHookScope(const TShellHookScope&) = delete;
    TShellHookScope& operator=(const TShellHookScope&) = delete;

private:
    TShellErrorBox FErrorBox;
    TOpenWithShower FOpenWith;
    TUrlOpener FUrlOpener;
};

} // namespace trawlex
