#pragma once
// The settings file "settings.tvx" and its companion files (file kinds, the
// search window's five input histories and the last search), named by the
// settings file's full name plus a suffix.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"

namespace trawlex {

inline const QString SettingsFileTitle = QStringLiteral("settings.tvx");
// Below the local application-data folder.
inline const QString UserSettingsSubfolder = QStringLiteral("Vantorel/Trawlex/");

inline const QString FileKindsSuffix = QStringLiteral(".fk");
inline const QString FilenameHistorySuffix = QStringLiteral(".fn.hist");
inline const QString ContentsHistorySuffix = QStringLiteral(".cont.hist");
inline const QString PathHistorySuffix = QStringLiteral(".path.hist");
inline const QString ExtIncHistorySuffix = QStringLiteral(".extinc.hist");
inline const QString ExtExcHistorySuffix = QStringLiteral(".extexc.hist");
inline const QString LastSearchSuffix = QStringLiteral(".srch");

// Beside the executable.
QString PortableSettingsFilename();
// In the user's local application-data folder.
QString UserSettingsFilename();

// 1: the portable name; 2: the per-user name; anything else: the automatic
// choice (the existing portable file, else the existing per-user file, else
// the portable name on a removable drive, else the per-user name once its
// folder exists, falling back to the portable name when it cannot be made).
QString GetSettingsFilename(std::uint8_t mode);
// The automatic choice over given names.
QString ChooseSettingsFilename(const QString& portableName, const QString& userName,
                               bool programOnRemovableDrive);

// The values of the settings file, one per line from line 5 on (the layout
// itself is described once, in ProgramSettings.cpp). The defaults are the
// values a line that is missing gives; the lines marked "caller's" keep
// whatever the record held before reading.
struct TProgramSettings {
    int MainLeft = -1;                // line 5
    int MainTop = -1;                 // line 6
    int MainWidth = -1;               // line 7
    int MainHeight = -1;              // line 8
    std::uint8_t MainWindowState = 0; // line 9: 0 normal, 1 minimised, 2 maximised
    QString ColumnVisibility;         // line 10, comma text
    QString ColumnWidths;             // line 11, comma text
    QString ColumnPositions;          // line 12, comma text
    int SortColumn = -1;              // line 13
    bool SortDescending = false;      // line 14, caller's
    // Lines 15 to 17 are reserved: written as "0" whatever the fields hold and
    // used by nothing, but read (a reserved flag that does not parse still
    // ends the reading, as lines 14 and 18 do).
    bool ReservedFlag1 = false;      // line 15, caller's
    bool ReservedFlag2 = false;      // line 16, caller's
    int ReservedNumber = 0;          // line 17, caller's
    bool HideFileIcons = false;      // line 18, caller's
    QString ShortcutFolder;          // line 19
    bool EasyMode = true;            // line 20
    int SearchLeft = 0;              // line 21
    int SearchTop = 0;               // line 22
    int SearchHeight = 0;            // line 23, 96-dpi units
    int SearchWidth = 0;             // line 24, 96-dpi units
    bool ClearHistoryOnExit = false; // line 25
    bool RememberLastSearch = false; // line 26
    int SplitterPosition = 0;        // line 27

    bool operator==(const TProgramSettings& other) const = default;
};

// The lists kept in the companion files; any may be nil.
struct TSettingsCompanions {
    TFileKindList* FileKinds = nullptr;
    TStringList* FilenameHistory = nullptr;
    TStringList* ContentsHistory = nullptr;
    TStringList* PathHistory = nullptr;
    TStringList* ExtIncHistory = nullptr;
    TStringList* ExtExcHistory = nullptr;

    // The five histories in the order of their files: names, contents, paths,
    // included and excluded extensions.
    static TSettingsCompanions Of(TFileKindList& kinds, TStringList (&histories)[5]) {
        return {&kinds, &histories[0], &histories[1], &histories[2], &histories[3], &histories[4]};
    }
};

// What a load says of each file it kept aside (the kept file's name is %1).
inline const QString SSettingsKeptAside =
    QStringLiteral("The settings file could not be read; it was kept as \"%1\" and the defaults are used");
inline const QString SSettingsDamagedKeptAside =
    QStringLiteral("The settings file is damaged; it was kept as \"%1\" and the values that could not be read "
                   "take their defaults");
inline const QString SFileKindsKeptAside =
    QStringLiteral("The file kinds could not be read; they were kept as \"%1\" and the default file kinds are used");
inline const QString SHistoryKeptAside =
    QStringLiteral("An input history could not be read; it was kept as \"%1\" and starts empty");

// Reads the settings file into Values and the companion files into their
// lists: the kinds only into an empty kind list, the last search into
// LastSearch only when the settings remember it. An empty FileName is first
// set to the automatic choice; a missing settings file is created empty.
// False when the settings file cannot be read or holds a bad Boolean on
// line 14, 15, 16 or 18 (the lines after it then keep their values), or when
// a companion file is missing or unreadable. Every companion file is read
// whatever happened before it, since the settings are written back right
// after loading and a list left unread would replace the user's file.
// Every file of these that is there but does not read as the program's own
// (the settings file also when a line does not hold what the program writes
// there, as after lines have shifted) is kept beside it under a new name
// before anything replaces it (see ReadOwnLineFile); KeptAside (when given)
// receives one sentence for each.
bool LoadProgramSettings(QString& fileName, TProgramSettings& values, const TSettingsCompanions& companions,
                         TSearchSettings& lastSearch, QStringList* keptAside = nullptr);

// Writes the settings file, then the kinds file and the five histories while
// each write succeeds, then the last search when it is remembered and
// MayWriteLastSearch is set. Each file is replaced only by a complete new one.
bool SaveProgramSettings(const QString& fileName, const TProgramSettings& values,
                         const TSettingsCompanions& companions, const TSearchSettings& lastSearch,
                         bool mayWriteLastSearch);

} // namespace trawlex
