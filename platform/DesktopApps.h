#pragma once
// The desktop's applications: their entry files, which of them opens a MIME
// type, and the command line that opens a file with one of them.

#include <QList>
#include <QString>
#include <QStringList>

namespace trawlex {

struct TDesktopEntry {
    QString Id; // e.g. "org.gnome.TextEditor.desktop"
    QString FileName;
    QString Name;
    QString Icon;
    QString Exec;
    QString TryExec;
    QStringList MimeTypes;
    bool Terminal = false;
    bool NoDisplay = false;
    bool Hidden = false; // the entry counts as deleted
};

// True when Target begins with a URL scheme and "://".
bool IsUrl(const QString& target);

// The folders that hold application entries, most important first:
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
QStringList ApplicationFolders();

// The folders of the mimeapps.list files, most important first:
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then the application folders.
QStringList MimeAppsFolders();

// Reads the [Desktop Entry] group of an application entry; False when the
// file cannot be read or is no application.
bool ReadDesktopEntry(const QString& fileName, TDesktopEntry& entry);

// The installed entry with that id (a hidden entry, or one whose TryExec
// program is missing, is not installed).
bool FindDesktopEntry(const QString& id, TDesktopEntry& entry);

// The ids of the installed applications for a MIME type, the user's default
// first: the defaults and added associations of the mimeapps.list files, then
// the entries that list the type, without the removed associations. Types the
// given one derives from are not consulted.
QStringList ApplicationsForMimeType(const QString& mimeType);

// Every installed application the user may pick (NoDisplay entries left
// out), by name.
QList<TDesktopEntry> InstalledApplications();

// The installed applications that a mimeapps.list file names as defaults for
// exactly this MIME type, most important first.
QStringList DefaultApplicationIds(const QString& mimeType);

// The default application for a MIME type, or for the nearest type it
// derives from (text/x-csrc falls back to text/plain); False when none.
bool DefaultApplicationFor(const QString& mimeType, TDesktopEntry& entry);

// The terminal emulator that runs a terminal program, with the option its
// command follows: $TERMINAL (the user's choice), x-terminal-emulator (the
// Debian system's), the terminal of the desktop named in XDG_CURRENT_DESKTOP,
// then xterm. Empty when none of them is installed.
QStringList TerminalPrefix();

// The program and arguments that open Target (a local file's full name or a
// URL) with the entry, from its Exec line and field codes. Target is added at
// the end when the line has no field code for it; an entry for a terminal
// runs in the terminal of TerminalPrefix. False for a malformed line, and for
// a terminal entry when there is no terminal.
bool ExpandExec(const TDesktopEntry& entry, const QString& target, QStringList& command);

} // namespace trawlex
