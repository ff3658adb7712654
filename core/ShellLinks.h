#pragma once
// Tying the program into the desktop: the folder verb (an application entry
// for folders that file managers offer under "Open With"), the log-on entry
// of the tray program in the autostart folder, and shell links, which are
// desktop entries here. Every entry is written whole or not at all.

#include <functional>

#include <QString>
#include <QStringList>

namespace trawlex {

// The verb's entry file below $XDG_DATA_HOME/applications.
inline const QString FolderVerbEntryName = QStringLiteral("trawlex-folder-search.desktop");
inline const QString FolderMimeType = QStringLiteral("inode/directory");
// What a link file's name ends with.
inline const QString ShellLinkExtension = QStringLiteral(".desktop");
// The tray program beside this program's executable.
inline const QString TrayProgramName = QStringLiteral("TrawlexTray");

// $XDG_DATA_HOME/applications/trawlex-folder-search.desktop.
QString FolderVerbEntryFile();
// The verb's command: the quoted program, -showsearch, -path and the folder's
// field code.
QString FolderVerbCommand(const QString& aProgram);

// The verb's entry can be read and has a non-empty Exec line.
bool ExplorerVerbExists(const QString& aVerbName);
// Writes the verb's entry: its name is the verb, its command aCommand (an
// Exec line), hidden from menus, offered for folders. The file manager that
// opens folders now is pinned first in the user's own mimeapps.list, so the
// entry never becomes the folder handler; when that cannot be written the
// entry is not written either.
bool AddExplorerVerb(const QString& aVerbName, const QString& aCommand);
// Deletes the verb's entry; True when one was deleted.
bool RemoveExplorerVerb(const QString& aVerbName);

// Unless $XDG_CONFIG_HOME/mimeapps.list names an installed application the
// default for folders, names there the one that opens them now: the default
// of the desktop's own lists or of any mimeapps.list, else the first one
// that opens them (never the verb's own entry). True when a default is set
// afterwards or there is no application to name.
bool PinFolderHandler();

// The log-on entries in the autostart folder ($XDG_CONFIG_HOME/autostart).
bool StartupShortcutExists(const QString& aLinkName);
// True when no such entry is there afterwards.
bool DeleteStartupShortcut(const QString& aLinkName);
// An entry that starts the tray program with aArguments.
bool CreateStartupShortcut(const QString& aLinkName, const QString& aDescription,
                           const QStringList& aArguments);

// Writes aLinkFile as a desktop entry that runs aTarget with aArguments (each
// one argument, quoted as entries quote them), described by aDescription and
// named after the file; replaces a file of that name. The file is made
// executable and marked trusted for file managers that ask before running
// entries. False when it could not be written.
bool CreateShellLink(const QString& aTarget, const QString& aLinkFile, const QString& aDescription,
                     const QStringList& aArguments);

// Marks a written link as trusted; the default asks GIO (where the session
// has one). Tests install a fake; an empty function restores the default.
using TTrustMarker = std::function<void(const QString& aLinkFile)>;
void SetTrustMarker(TTrustMarker aMarker);

} // namespace trawlex
