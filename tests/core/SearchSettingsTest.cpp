/*
 * Checks that ResetSearchSettings turns a used record into the same record a fresh reset gives. It
 * also checks the inactive date bounds, the options of the new string lists, the default search
 * path built from drive letters, and that copies do not share lists.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "common/Printers.h"
#include "core/DriveUtils.h"
#include "core/SearchSettings.h"
#include "platform/FileTimes.h"

using namespace trawlex;

TEST(SearchSettings, ResetLeavesNothingOfTheOldRecord) {
    // Every field away from its default first.
    TSearchSettings s;
    s.SearchPath = {"/x/"};
    s.SearchPathIsRegEx = true;
    s.RegExDrives = "CD";
    s.FilenameFilter = "*.txt";
    s.PathFilter = "src";
    s.SlowSearch = true;
    // Negating HasRealDrivesAB's answer moves DrivesAB away from what the reset sets.
    s.DrivesAB = !HasRealDrivesAB();
    s.MinSizeBytes = 7;
    s.MaxSizeBytes = 9;
    s.HaveMinSize = true;
    s.HaveMaxSize = true;
    s.MinMDate = s.MaxMDate = s.MinCDate = s.MaxCDate = 12345.5;
    s.HaveMinMDate = s.HaveMaxMDate = s.HaveMinCDate = s.HaveMaxCDate = true;
    s.ScanAllFileKinds = true;
    // Changing the list options as well as the contents makes the reset rebuild the lists, not
    // only empty them.
    for (TStringList* l :
         {&s.ExtInc, &s.ExtExc, &s.TotalExtInc, &s.TotalExtExc, &s.FilenameFilters, &s.PathFilters}) {
        l->SetSorted(false);
        l->SetCaseSensitive(true);
        l->Add("x");
    }
    s.ShowFileKinds = {"Documents"};
    s.DontShowFileKinds = {"Programs"};
    s.HashType = EHT_SHA2;
    s.OnlyDupes = true;
    s.Attribs = 0x21;
    s.AttribsChoice = EAttrsExact;
    s.SearchString = "needle";
    s.IsRegEx = s.IsDeepSearch = s.CaseSensitive = s.GetVersion = s.GetMp3 = true;
    s.IgnoreFolders = s.IgnoreFiles = true;

    // A used record, once reset, is the record a fresh reset gives (the day
    // taken before and after, in case midnight passes in between).
    TSearchSettings fresh;
    QDate day;
    // If the date changes while the two resets run, they might store different "today" bounds, so
    // the loop repeats until one day covers both resets and `day`.
    do {
        day = QDate::currentDate();
        ResetSearchSettings(s);
        ResetSearchSettings(fresh);
    } while (day != QDate::currentDate());
    EXPECT_TRUE(s == fresh);

    // The date bounds, inactive, span 1980 to today (no time of day).
    EXPECT_FALSE(s.HaveMinMDate || s.HaveMaxMDate || s.HaveMinCDate || s.HaveMaxCDate);
    EXPECT_EQ(s.MinMDate, EncodeTDate(QDate(1980, 1, 1)));
    EXPECT_EQ(s.MaxCDate, EncodeTDate(day));

    // New lists: the extension lists sorted, case-blind, ignoring duplicates;
    // the filter lists plain, keeping duplicates in the order added.
    for (TStringList* l : {&s.ExtInc, &s.ExtExc, &s.TotalExtInc, &s.TotalExtExc}) {
        EXPECT_EQ(l->Count(), 0);
        EXPECT_TRUE(l->Sorted());
        EXPECT_FALSE(l->CaseSensitive());
        l->Add("txt");
        l->Add("TXT");
        l->Add("doc");
        EXPECT_EQ(l->ToQStringList(), QStringList({"doc", "txt"}));
    }
    // "*B*" is kept next to "*b*", and insertion order stays.
    for (TStringList* l : {&s.FilenameFilters, &s.PathFilters}) {
        EXPECT_EQ(l->Count(), 0);
        EXPECT_FALSE(l->Sorted());
        l->Add("*b*");
        l->Add("*a*");
        l->Add("*B*");
        EXPECT_EQ(l->ToQStringList(), QStringList({"*b*", "*a*", "*B*"}));
    }
}

// There is one root per letter from GetDriveLetters(false), in the same order, with A and B never
// among them. The first root is "/".
TEST(SearchSettings, DefaultSearchPathIsTheDriveRootsWithoutAB) {
    TSearchSettings s;
    ResetSearchSettings(s);
    const QString letters = GetDriveLetters(false);
    ASSERT_EQ(s.SearchPath.size(), letters.size());
    ASSERT_FALSE(s.SearchPath.isEmpty()) << "the root file system is always a drive";
    EXPECT_EQ(s.SearchPath.first(), "/");
    for (qsizetype i = 0; i < letters.size(); ++i) {
        EXPECT_NE(letters[i], u'A');
        EXPECT_NE(letters[i], u'B');
        EXPECT_EQ(s.SearchPath[i], DriveRootOfLetter(letters[i]));
    }
}

TEST(SearchSettings, CopiesAreIndependent) {
    TSearchSettings a;
    ResetSearchSettings(a);
    a.ExtInc.Add("txt");
    TSearchSettings b = a;
    // Adding to the copy leaves the original's count at 1, so the copy holds its own list.
    b.ExtInc.Add("doc");
    EXPECT_EQ(a.ExtInc.Count(), 1);
    EXPECT_EQ(b.ExtInc.Count(), 2);
}
