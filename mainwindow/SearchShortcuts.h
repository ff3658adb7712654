#pragma once
// Search shortcuts: desktop entries that start the program with a search.
// One saved in the default shortcut folder only names a saved-search file in
// the data folder beside the settings file ("-data"); one saved elsewhere
// carries the whole search as options. Also the data files' clean-up and the
// move of the shortcuts to a new default folder.

#include <QString>
#include <QStringList>

#include "core/SearchSettings.h"
#include "mainwindow/unattended/ProgramStart.h"

namespace trawlex {

inline const QString SDefaultShortcutName = QStringLiteral("Trawlex Shortcut.desktop");
inline const QString SShortcutDescription = QStringLiteral("Shortcut to %1");
inline const QString SShortcutNotCreated = QStringLiteral("The shortcut could not be created.");
inline const QString SMoveShortcutsQuestion =
    QStringLiteral("Location of default shortcuts folder has changed from \"%1\" to \"%2\". Would you like to "
                   "move all shortcuts to the new location?");
inline const QString SMoveShortcutsFailed = QStringLiteral("Failed to copy files: %1 - to folder \"%2\".");
inline const QString ShortcutDataSuffix = QStringLiteral(".data");
// Command lines this long go to the default folder by preference.
inline constexpr int LongShortcutCommandLine = 260;

// Only a data shortcut keeps the filter script, and only the default folder
// keeps data shortcuts.
inline const QString SShortcutScriptQuestion =
    QStringLiteral("The search uses a filter script, which only a shortcut in the default shortcut folder "
                   "keeps; shortcut \"%1\" saved here would search without it. Would you like to save it in "
                   "the default shortcut folder?");
inline const QString SShortcutFolderUnusable =
    QStringLiteral("The folder \"%1\" cannot be used for search shortcuts: %2");
inline const QString SShortcutFolderNotFull = QStringLiteral("It is not a full path.");

// Makes aFolder (a full path), with its missing parents, for shortcuts to be
// written in; empty when it is a folder that can be written, else why not.
QString MakeShortcutFolder(const QString& aFolder);

// aFolder with a trailing delimiter (empty stays empty).
QString WithTrailingDelimiter(const QString& aFolder);

// aFileName when no file of that name exists, else the first of the name
// without its extension followed by 0, 1, 2, ... and the extension.
QString FreeShortcutName(const QString& aFileName);

// Deletes every file of the data folder whose shortcut (its name without the
// last five characters) is not in aShortcutFolder.
void PurgeOrphanShortcutData(const QString& aDataFolder, const QString& aShortcutFolder);

// Writes the shortcut aShortcutFolder + aLinkName that runs aProgram with
// "-data" and the data file's name (and "-showsearch" when asked), and the
// data file with aSettings and aScript, the ticked filter script (null when
// none). False, with neither file left behind, when either cannot be written.
bool CreateDataShortcut(const QString& aProgram, const QString& aShortcutFolder, const QString& aDataFolder,
                        const QString& aLinkName, const QString& aDescription, bool aShowSearch,
                        const TSearchSettings& aSettings, const QString& aScript = QString());

// The shortcut entries of aFolder: desktop entries that start a program
// named as aProgram is.
QStringList ShortcutFilesIn(const QString& aFolder, const QString& aProgram);

// Moves the shortcut entries (ShortcutFilesIn) from aOldFolder to aNewFolder;
// nothing else of the folder is touched and no file is overwritten. The full
// names of the files that could not be moved.
QStringList MoveShortcuts(const QString& aOldFolder, const QString& aNewFolder, const QString& aProgram);

} // namespace trawlex
