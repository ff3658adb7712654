// The stored files must keep their bytes: each value set of StoredSamples.h
// is written and compared with the file an earlier version wrote for it, and
// that file reads back as the same values.

#include <gtest/gtest.h>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/FileBytes.h"
#include "core/FileKinds.h"
#include "core/LineFiles.h"
#include "core/ProgramSettings.h"
#include "core/SavedSearch.h"
#include "core/StoredSamples.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

QString Golden(const char* file) {
    return QStringLiteral(TRAWLEX_GOLDEN_DIR) + QString::fromUtf8(file);
}

} // namespace

TEST(StoredFormats, SettingsFileKeepsItsBytes) {
    TTempTree tree;
    for (const TSettingsSample& sample : SettingsSamples()) {
        const QString name = tree.Path(sample.File);
        TSearchSettings lastSearch = FixedSearch();
        ASSERT_TRUE(SaveProgramSettings(name, sample.Values, {}, lastSearch, false)) << sample.File;
        EXPECT_EQ(ReadBytes(name), ReadBytes(Golden(sample.File))) << sample.File;

        // Read from a copy, so that the missing companions are looked for there.
        QString copy = tree.CreateFile(QString("read/") + sample.File, ReadBytes(Golden(sample.File)));
        TProgramSettings values;
        values.SortDescending = !sample.Values.SortDescending;
        ASSERT_TRUE(LoadProgramSettings(copy, values, {}, lastSearch)) << sample.File;
        EXPECT_TRUE(values == sample.Values) << sample.File;
    }
}

TEST(StoredFormats, SavedSearchKeepsItsBytes) {
    TTempTree tree;
    for (const TSearchSample& sample : SearchSamples()) {
        const QString name = tree.Path(sample.File);
        ASSERT_TRUE(SaveSearchSettings(name, sample.Settings)) << sample.File;
        EXPECT_EQ(ReadBytes(name), ReadBytes(Golden(sample.File))) << sample.File;

        TSearchSettings read = FixedSearch();
        read.SearchPath = {"replaced"};
        ASSERT_TRUE(LoadSearchSettings(Golden(sample.File), read)) << sample.File;
        EXPECT_TRUE(read == sample.Settings) << sample.File;
    }
}

TEST(StoredFormats, KindsFileKeepsItsBytes) {
    TTempTree tree;
    for (const TKindsSample& sample : KindsSamples()) {
        const QString name = tree.Path(sample.File);
        ASSERT_TRUE(SaveFileKinds(name, &sample.Kinds)) << sample.File;
        EXPECT_EQ(ReadBytes(name), ReadBytes(Golden(sample.File))) << sample.File;

        TFileKindList read;
        ASSERT_TRUE(LoadFileKinds(Golden(sample.File), &read)) << sample.File;
        // An empty kinds file reads as the defaults.
        const TFileKindList& expected = sample.Kinds.IsEmpty() ? DefaultFileKinds() : sample.Kinds;
        ASSERT_EQ(read.Count(), expected.Count()) << sample.File;
        for (int i = 0; i < read.Count(); ++i) {
            EXPECT_EQ(read[i]->Name(), expected[i]->Name()) << sample.File << " " << i;
            EXPECT_EQ(read[i]->Ext(), expected[i]->Ext()) << sample.File << " " << i;
        }
    }
}
