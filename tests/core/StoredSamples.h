/*
 * Supplies the stored-format tests with vectors of samples, each pairing a fixture file name with
 * the values that should produce it. Settings and search samples each cover the defaults, a fully
 * set case and an extreme case; the kinds samples cover an empty list, one custom kind and a
 * changed copy of the defaults. Search samples start from FixedSearch, so they share its sorted
 * extension lists, fixed dates and root path. NotUtf8 puts a file-name byte that is not UTF-8 into
 * paths and extension text.
 */
#pragma once
// Value sets of the program's stored files (settings, saved searches, kinds),
// with the names of the fixture files that hold the bytes each set was
// written as. Every set is built from fixed values only (no drives, no
// "today"), so the bytes are the same on any machine.

#include <climits>
#include <cstdint>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include "core/FileKinds.h"
#include "core/ProgramSettings.h"
#include "core/SearchSettings.h"
#include "platform/FileTimes.h"

namespace trawlex::test {

// A name byte that is not UTF-8 (0xFF), as the file-name codec holds it.
inline const QString NotUtf8 = QString(QChar(0xDCFF));

// File is the fixture name, looked up in the golden folder; Values is what saving must turn into
// that file's bytes.
struct TSettingsSample {
    const char* File;
    TProgramSettings Values;
};

inline std::vector<TSettingsSample> SettingsSamples() {
    std::vector<TSettingsSample> samples;
    // Default-constructed settings give the baseline file.
    samples.push_back({"defaults.tvx", TProgramSettings()});

    TProgramSettings typical;
    typical.MainLeft = 10;
    typical.MainTop = 20;
    typical.MainWidth = 1024;
    typical.MainHeight = 768;
    typical.MainWindowState = 2;
    // Column settings are stored as plain comma text strings, not as parsed lists.
    typical.ColumnVisibility = "-1,0,0,-1,-1,-1,-1,0,0,0,0,0,0,0,0,0,0,0,-1";
    typical.ColumnWidths = "300,50,80";
    typical.ColumnPositions = "0,2,1";
    typical.SortColumn = 3;
    typical.SortDescending = true;
    typical.HideFileIcons = true;
    typical.ShortcutFolder = "/home/user/My Searches/";
    typical.EasyMode = false;
    // Window positions may be negative, as on a screen to the left of the primary one.
    typical.SearchLeft = -5;
    typical.SearchTop = 7;
    typical.SearchHeight = 600;
    typical.SearchWidth = 800;
    typical.ClearHistoryOnExit = true;
    typical.RememberLastSearch = true;
    typical.SplitterPosition = 123;
    samples.push_back({"typical.tvx", typical});

    // Integers sit at INT_MIN and INT_MAX so that their text form is checked at both ends.
    TProgramSettings high;
    high.MainLeft = INT_MAX;
    high.MainTop = INT_MIN;
    high.MainWidth = 0;
    high.MainHeight = INT_MAX;
    high.MainWindowState = 255;
    // The value carries quotes, doubled quotes and empty items; as a string it must be stored byte
    // for byte.
    high.ColumnVisibility = "\"a b\",\"\"\"\",,";
    // A 300-character run of nines makes a long value.
    high.ColumnWidths = QString(300, u'9');
    // Non-ASCII text, including a character outside the BMP, which UTF-16 holds as a surrogate
    // pair.
    high.ColumnPositions = QString::fromUtf16(u"\u00e4\u00f6\u00fc \u4e2d \U0001F600");
    high.SortColumn = INT_MIN;
    high.SortDescending = false;
    high.HideFileIcons = false;
    // The path mixes a non-UTF-8 byte with a tab.
    high.ShortcutFolder = "/tmp/" + NotUtf8 + "x\t/";
    high.EasyMode = true;
    high.SearchLeft = INT_MIN;
    high.SearchTop = INT_MAX;
    high.SearchHeight = -1;
    high.SearchWidth = INT_MIN;
    high.ClearHistoryOnExit = false;
    high.RememberLastSearch = true;
    high.SplitterPosition = INT_MAX;
    samples.push_back({"extremes.tvx", high});
    return samples;
}

struct TSearchSample {
    const char* File;
    TSearchSettings Settings;
};

// The extension lists are made sorted, so strings added to them go in sorted order. The dates are
// fixed days, so no sample depends on today's date.
inline TSearchSettings FixedSearch() {
    TSearchSettings s;
    s.ExtInc = TStringList::SortedList();
    s.ExtExc = TStringList::SortedList();
    s.TotalExtInc = TStringList::SortedList();
    s.TotalExtExc = TStringList::SortedList();
    s.MinMDate = s.MinCDate = EncodeTDate(QDate(1980, 1, 1));
    s.MaxMDate = s.MaxCDate = EncodeTDate(QDate(2024, 5, 17));
    s.SearchPath = {"/"};
    return s;
}

// Sets every field a saved search stores away from its default value.
inline void SetEveryStoredField(TSearchSettings& s) {
    s.SearchPath = {"/data/", "/home/user/My Files/", "::Version4::x"};
    s.SearchPathIsRegEx = true;
    s.RegExDrives = "CDE";
    s.FilenameFilter = "*.txt;report?";
    s.PathFilter = "\\bsrc\\b";
    s.SlowSearch = true;
    s.DrivesAB = true;
    // More than 32 bits can hold, with the maximum at INT64 max.
    s.MinSizeBytes = 5000000000LL;
    s.MaxSizeBytes = 9223372036854775807LL;
    s.HaveMinSize = true;
    s.HaveMaxSize = true;
    // Times carry milliseconds, so the stored form must keep sub-second parts.
    s.MinMDate = EncodeTDate(QDate(1901, 2, 3), QTime(4, 5, 6, 7));
    s.MaxMDate = EncodeTDate(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    s.HaveMinMDate = true;
    s.HaveMaxMDate = true;
    // The minimum creation date falls on a leap day.
    s.MinCDate = EncodeTDate(QDate(2000, 2, 29), QTime(12, 0));
    s.MaxCDate = EncodeTDate(QDate(2024, 10, 27), QTime(2, 30, 0, 1));
    s.HaveMinCDate = true;
    s.HaveMaxCDate = true;
    s.ScanAllFileKinds = true;
    // The list is sorted, so .doc ends up before .txt.
    s.ExtInc.AddStrings(QStringList{".txt", ".doc"});
    s.ExtExc.AddStrings(QStringList{".bak"});
    s.ShowFileKinds = {"Music", "Video"};
    s.DontShowFileKinds = {"Programs"};
    s.HashType = EHT_SHA2;
    s.OnlyDupes = true;
    // Sets a bit above bit 31, so the attributes need 64-bit storage.
    s.Attribs = 0x1'0000'0021LL;
    s.AttribsChoice = EAttrsNotExact;
    s.SearchString = "needle \u00e4\u00f6\u00fc";
    s.IsRegEx = true;
    s.IsDeepSearch = true;
    s.CaseSensitive = true;
    s.GetVersion = true;
    s.GetMp3 = true;
    s.IgnoreFolders = true;
    s.IgnoreFiles = true;
    s.TotalExtInc.AddStrings(QStringList{".a", ".b"});
    s.TotalExtExc.AddStrings(QStringList{".c"});
}

inline std::vector<TSearchSample> SearchSamples() {
    std::vector<TSearchSample> samples;
    samples.push_back({"defaults.srch", FixedSearch()});

    TSearchSettings s = FixedSearch();
    SetEveryStoredField(s);
    samples.push_back({"everything.srch", s});

    TSearchSettings e = FixedSearch();
    // Empty path items, a non-UTF-8 byte, and CJK text with an emoji.
    e.SearchPath = {"", "/x/" + NotUtf8 + "/", "", "\u4e2d\U0001F600"};
    e.MinSizeBytes = INT64_MIN;
    e.MaxSizeBytes = 0;
    e.MinMDate = EncodeTDate(QDate(1, 1, 1));
    e.MaxMDate = EncodeTDate(QDate(1899, 12, 29), QTime(23, 59, 59, 999));
    // Set as a raw 0.0 rather than through EncodeTDate, next to encoded times at the low end of
    // the range.
    e.MinCDate = 0.0;
    e.MaxCDate = EncodeTDate(QDate(1899, 12, 30), QTime(0, 0, 0, 1));
    e.HashType = EHT_MD5;
    e.Attribs = INT64_MAX;
    e.AttribsChoice = EAttrsMustHaveAllOf;
    // Blanks at both ends must be kept, not trimmed.
    e.SearchString = " blanks around ";
    e.FilenameFilter = "\t";
    e.ShowFileKinds = {"", ""};
    e.DontShowFileKinds = {"::ShowFileKinds::"};
    // An empty extension, and two that differ in case.
    e.ExtExc.AddStrings(QStringList{"", ".Z", ".a"});
    e.RegExDrives = "";
    samples.push_back({"extremes.srch", e});
    return samples;
}

struct TKindsSample {
    const char* File;
    TFileKindList Kinds;
};

inline std::vector<TKindsSample> KindsSamples() {
    std::vector<TKindsSample> samples;
    // An empty list; the kinds test expects it to read back as DefaultFileKinds().
    samples.push_back({"empty.fk", TFileKindList()});

    TFileKindList mine;
    mine.AddNew("Mine", ".m1,.m2");
    samples.push_back({"one.fk", mine});

    // Works on Clone() of the defaults and then changes one kind's extensions.
    TFileKindList changed = DefaultFileKinds().Clone();
    changed[4]->SetExt(".bat,.cmd,.com,.dll,.exe,.js,.wsf,.wsh");
    // A kind with an empty name and no extensions.
    changed.AddNew("", "");
    // Extension text with a quoted item containing a space, a wildcard and a non-UTF-8 byte.
    changed.AddNew(QString::fromUtf16(u"B\u00fccher \U0001F4DA"), "\".a b\",.x*," + NotUtf8);
    samples.push_back({"changed.fk", changed});
    return samples;
}

} // namespace trawlex::test
