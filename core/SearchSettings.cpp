/*
 * Resets a search record to what a new search starts with, and gives the default lower date bound.
 * Both date ranges start unticked, from 1 January 1980 to today. The search paths start as every
 * drive root. The extension lists are replaced by new sorted lists, so list options held before
 * are not kept.
 */
#include "core/SearchSettings.h"

#include <QDate>

#include "core/DriveUtils.h"
#include "platform/FileTimes.h"

namespace trawlex {

// 1 January 1980, encoded as a date value. It serves as the lower bound of both date ranges.
TDate DefaultMinDate() { return EncodeTDate(QDate(1980, 1, 1)); }

void ResetSearchSettings(TSearchSettings& s) {
    s.SearchPath.clear();
    // One root per drive letter reported with the argument false, in the order they are returned.
    for (QChar letter : GetDriveLetters(false))
        s.SearchPath.append(DriveRootOfLetter(letter));

    s.SearchPathIsRegEx = false;
    s.RegExDrives.clear();
    s.FilenameFilter.clear();
    s.PathFilter.clear();

    s.HaveMinSize = false;
    s.MinSizeBytes = -1;
    s.HaveMaxSize = false;
    s.MaxSizeBytes = -1;
    s.Attribs = 0;
    s.AttribsChoice = EAttrsDoNotCare;

    // Read once, so both upper bounds get the same date even if the day changes during the reset.
    // The value holds only the date, with no time of day.
    const TDate today = EncodeTDate(QDate::currentDate());
    s.MinMDate = DefaultMinDate();
    s.HaveMinMDate = false;
    s.MaxMDate = today;
    s.HaveMaxMDate = false;
    s.MinCDate = DefaultMinDate();
    s.HaveMinCDate = false;
    s.MaxCDate = today;
    s.HaveMaxCDate = false;

    // New sorted lists rather than cleared ones, so any duplicate or sort settings held before are
    // dropped.
    s.ExtInc = TStringList::SortedList();
    s.ExtExc = TStringList::SortedList();

    s.HashType = EHT_None;
    s.OnlyDupes = false;
    s.SearchString.clear();
    s.IsRegEx = false;
    s.IsDeepSearch = false;
    s.CaseSensitive = false;
    s.GetVersion = false;
    s.GetMp3 = false;
    s.SlowSearch = false;
    s.DrivesAB = HasRealDrivesAB();
    s.IgnoreFolders = false;
    s.IgnoreFiles = false;
    s.ScanAllFileKinds = false;

    s.ShowFileKinds.clear();
    s.DontShowFileKinds.clear();

    s.TotalExtInc = TStringList::SortedList();
    s.TotalExtExc = TStringList::SortedList();
    s.FilenameFilters = TStringList();
    s.PathFilters = TStringList();
}

} // namespace trawlex
