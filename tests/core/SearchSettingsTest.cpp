#include <gtest/gtest.h>

#include <QDate>

#include "common/Printers.h"
#include "core/DriveUtils.h"
#include "core/SearchSettings.h"
#include "platform/FileTimes.h"

using namespace trawlex;

TEST(SearchSettings, ResetGivesEveryDefault) {
    // Every one of the 40 fields away from its default first.
    TSearchSettings s;
    s.SearchPath = {"/x/"};
    s.SearchPathIsRegEx = true;
    s.RegExDrives = "CD";
    s.FilenameFilter = "*.txt";
    s.PathFilter = "src";
    s.SlowSearch = true;
    s.DrivesAB = !HasRealDrivesAB();
    s.MinSizeBytes = 7;
    s.MaxSizeBytes = 9;
    s.HaveMinSize = true;
    s.HaveMaxSize = true;
    s.MinMDate = s.MaxMDate = s.MinCDate = s.MaxCDate = 12345.5;
    s.HaveMinMDate = s.HaveMaxMDate = s.HaveMinCDate = s.HaveMaxCDate = true;
    s.ScanAllFileKinds = true;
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
    // The day may turn while the record is reset: today is either side of it.
    const TDate dayBefore = EncodeTDate(QDate::currentDate());
    ResetSearchSettings(s);
    const TDate dayAfter = EncodeTDate(QDate::currentDate());

    TStringList drives;
    for (QChar letter : GetDriveLetters(false))
        drives.Add(DriveRootOfLetter(letter));
    EXPECT_EQ(s.SearchPath, drives.ToQStringList());
    EXPECT_FALSE(s.SearchPathIsRegEx);
    EXPECT_TRUE(s.RegExDrives.isEmpty());
    EXPECT_TRUE(s.FilenameFilter.isEmpty());
    EXPECT_TRUE(s.PathFilter.isEmpty());
    EXPECT_FALSE(s.SlowSearch);
    EXPECT_EQ(s.DrivesAB, HasRealDrivesAB());
    EXPECT_EQ(s.MinSizeBytes, -1);
    EXPECT_EQ(s.MaxSizeBytes, -1);
    EXPECT_FALSE(s.HaveMinSize);
    EXPECT_FALSE(s.HaveMaxSize);
    EXPECT_EQ(s.MinMDate, EncodeTDate(QDate(1980, 1, 1)));
    EXPECT_TRUE(s.MaxMDate == dayBefore || s.MaxMDate == dayAfter) << "today, without a time of day";
    EXPECT_EQ(s.MinCDate, EncodeTDate(QDate(1980, 1, 1)));
    EXPECT_EQ(s.MaxCDate, s.MaxMDate);
    EXPECT_FALSE(s.HaveMinMDate || s.HaveMaxMDate || s.HaveMinCDate || s.HaveMaxCDate);
    EXPECT_FALSE(s.ScanAllFileKinds);
    EXPECT_TRUE(s.ShowFileKinds.isEmpty());
    EXPECT_TRUE(s.DontShowFileKinds.isEmpty());
    EXPECT_EQ(s.HashType, EHT_None);
    EXPECT_FALSE(s.OnlyDupes);
    EXPECT_EQ(s.Attribs, 0);
    EXPECT_EQ(s.AttribsChoice, EAttrsDoNotCare);
    EXPECT_TRUE(s.SearchString.isEmpty());
    EXPECT_FALSE(s.IsRegEx || s.IsDeepSearch || s.CaseSensitive || s.GetVersion || s.GetMp3);
    EXPECT_FALSE(s.IgnoreFolders || s.IgnoreFiles);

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
    for (TStringList* l : {&s.FilenameFilters, &s.PathFilters}) {
        EXPECT_EQ(l->Count(), 0);
        EXPECT_FALSE(l->Sorted());
        l->Add("*b*");
        l->Add("*a*");
        l->Add("*B*");
        EXPECT_EQ(l->ToQStringList(), QStringList({"*b*", "*a*", "*B*"}));
    }
}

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
    b.ExtInc.Add("doc");
    EXPECT_EQ(a.ExtInc.Count(), 1);
    EXPECT_EQ(b.ExtInc.Count(), 2);
}
