#include <gtest/gtest.h>

#include <QDate>

#include "common/Printers.h"
#include "core/DriveUtils.h"
#include "core/SearchSettings.h"
#include "platform/FileTimes.h"

using namespace trawlex;

TEST(SearchSettings, ResetGivesEveryDefault) {
    TSearchSettings s;
    s.FilenameFilter = "*.txt";
    s.MinSizeBytes = 7;
    s.HaveMaxMDate = true;
    s.ExtInc.Add("txt");
    s.FilenameFilters.Add("x");
    s.ShowFileKinds = {"Documents"};
    s.AttribsChoice = EAttrsExact;
    s.HashType = EHT_SHA2;
    ResetSearchSettings(s);

    EXPECT_TRUE(s.FilenameFilter.isEmpty());
    EXPECT_EQ(s.MinSizeBytes, -1);
    EXPECT_EQ(s.MaxSizeBytes, -1);
    EXPECT_FALSE(s.HaveMaxMDate);
    EXPECT_EQ(s.AttribsChoice, EAttrsDoNotCare);
    EXPECT_EQ(s.HashType, EHT_None);
    EXPECT_TRUE(s.ShowFileKinds.isEmpty());
    EXPECT_EQ(s.MinMDate, EncodeTDate(QDate(1980, 1, 1)));
    EXPECT_EQ(s.MinCDate, s.MinMDate);
    const TDate today = EncodeTDate(QDate::currentDate());
    EXPECT_EQ(s.MaxMDate, today) << "today, without a time of day";
    EXPECT_EQ(s.MaxCDate, today);
    EXPECT_EQ(s.DrivesAB, HasRealDrivesAB());

    EXPECT_EQ(s.ExtInc.Count(), 0);
    for (const TStringList* l : {&s.ExtInc, &s.ExtExc, &s.TotalExtInc, &s.TotalExtExc}) {
        EXPECT_TRUE(l->Sorted());
        EXPECT_FALSE(l->CaseSensitive());
        EXPECT_EQ(l->Duplicates(), TDuplicates::dupIgnore);
    }
    for (const TStringList* l : {&s.FilenameFilters, &s.PathFilters}) {
        EXPECT_FALSE(l->Sorted());
        EXPECT_EQ(l->Count(), 0);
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
