#pragma once
// The saved-search file: a whole search description as lines. The same format
// serves as the last-search file, as a search shortcut's data file and as the
// file the command line names with "-data".

#include <QString>

#include "core/SearchSettings.h"

namespace trawlex {

// The format number written on line 0.
inline constexpr int SavedSearchFormat = 5;

// Writes the file, replacing it as a whole; False when that fails.
bool SaveSearchSettings(const QString& fileName, const TSearchSettings& settings);

// Reads the file over Settings: only the fields the file holds are set, so
// callers reset the record first where they want defaults. False, with the
// record unchanged, when the file is missing, unreadable or has no line.
// An attribute rule outside 0 to 6 reads as EAttrsDoNotCare, and a hash type
// outside 0 to 2 as EHT_None.
bool LoadSearchSettings(const QString& fileName, TSearchSettings& settings);

} // namespace trawlex
