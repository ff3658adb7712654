#pragma once
// The complete description of one search.

#include <QString>
#include <QStringList>

#include "core/StringList.h"
#include "core/TreeData.h"
#include "platform/WinTypes.h"

namespace trawlex {

enum THashTypes : int {
    EHT_None = 0,
    EHT_MD5 = 1,
    EHT_SHA2 = 2,
};

// Lists are held by value: a copy of the record is a full copy.
struct TSearchSettings {
    QStringList SearchPath;
    bool SearchPathIsRegEx = false;
    QString RegExDrives;
    QString FilenameFilter;
    QString PathFilter;
    bool SlowSearch = false;
    bool DrivesAB = false;
    std::int64_t MinSizeBytes = -1;
    std::int64_t MaxSizeBytes = -1;
    bool HaveMinSize = false;
    bool HaveMaxSize = false;
    TDate MinMDate = 0;
    TDate MaxMDate = 0;
    bool HaveMinMDate = false;
    bool HaveMaxMDate = false;
    TDate MinCDate = 0;
    TDate MaxCDate = 0;
    bool HaveMinCDate = false;
    bool HaveMaxCDate = false;
    bool ScanAllFileKinds = false;
    TStringList ExtInc;
    TStringList ExtExc;
    QStringList ShowFileKinds;
    QStringList DontShowFileKinds;
    THashTypes HashType = EHT_None;
    bool OnlyDupes = false;
    std::int64_t Attribs = 0;
    EAttribsChoice AttribsChoice = EAttrsDoNotCare;
    QString SearchString;
    bool IsRegEx = false;
    bool IsDeepSearch = false;
    bool CaseSensitive = false;
    bool GetVersion = false;
    bool GetMp3 = false;
    bool IgnoreFolders = false;
    bool IgnoreFiles = false;
    TStringList TotalExtInc;
    TStringList TotalExtExc;
    TStringList FilenameFilters;
    TStringList PathFilters;

    // Field by field (list options included).
    bool operator==(const TSearchSettings& other) const = default;
};

// Gives every field its default.
void ResetSearchSettings(TSearchSettings& settings);

// The default of MinMDate and MinCDate.
TDate DefaultMinDate();

} // namespace trawlex
