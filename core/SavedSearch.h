#pragma once
// The saved-search file: a whole search description as lines. The same format
// serves as the last-search file, as a search shortcut's data file and as the
// file the command line names with "-data".

#include <QString>

#include "core/SearchSettings.h"

namespace trawlex {

// The format number written on line 0.
inline constexpr int SavedSearchFormat = 5;

// A search shortcut's data file may also keep the filter script that was
// ticked for the search: its lines follow this marker after the last block,
// where readers of the plain format stop.
inline const QString SavedScriptMarker = QStringLiteral("::Script::");

// Writes the file, replacing it as a whole; False when that fails. A script
// (not a null text) is kept after the search.
bool SaveSearchSettings(const QString& fileName, const TSearchSettings& settings,
                        const QString& script = QString());

// Reads the file over Settings: only the fields the file holds are set, so
// callers reset the record first where they want defaults. False, with the
// record unchanged, when the file is missing, unreadable or has no line.
// An attribute rule outside 0 to 6 reads as EAttrsDoNotCare, and a hash type
// outside 0 to 2 as EHT_None.
// A kept script goes to *script when asked for (a null text when none).
bool LoadSearchSettings(const QString& fileName, TSearchSettings& settings, QString* script = nullptr);

} // namespace trawlex
