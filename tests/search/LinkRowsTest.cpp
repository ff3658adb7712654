// Symbolic links among the rows: their targets may lie anywhere (outside the
// searched tree too), so no pass reads through one.

#include "PassFixture.h"
#include "common/Printers.h"
#include "core/ID3v1Tags.h"
#include "core/Messages.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

class LinkRowsTest : public TPassTest {
protected:
    LinkRowsTest() {
        QByteArray tag(128, '\0');
        tag.replace(0, 3, "TAG");
        tag.replace(3, 6, "Secret");
        Song = "needle " + QByteArray(200, 'm') + tag;
        Outside.CreateFile(QStringLiteral("secret.mp3"), Song);
        Outside.CreateFile(QStringLiteral("copy.mp3"), Song);
    }
    // A row for a link as the walk lists it: the link's own attributes, size 0.
    TTreeData* AddLink(const QString& aRelative, const QString& aTarget) {
        return AddRow(Tree.CreateSymlink(aRelative, aTarget), 0, FILE_ATTRIBUTE_REPARSE_POINT);
    }

    TTempTree Outside;
    QByteArray Song;
};

TEST_F(LinkRowsTest, LinksAreNeverHashedAndNeverDuplicates) {
    TTreeData* empty = AddFile(QStringLiteral("empty"));
    TTreeData* copy = AddFile(QStringLiteral("copy.mp3"), Song);
    const std::vector<TTreeData*> links = {
        AddLink(QStringLiteral("to-secret.mp3"), Outside.Path("secret.mp3")),
        AddLink(QStringLiteral("again.mp3"), Outside.Path("secret.mp3")),
        AddLink(QStringLiteral("to-copy.mp3"), copy->Filename),
        AddLink(QStringLiteral("dangling"), Outside.Path("missing")),
    };
    for (const int threads : {1, 4})
        for (const bool onlyDupes : {false, true}) {
            Run.HashValues().Clear();
            Hashes.SetHashThreads(threads);
            Hashes.CalcHashes(false, EHT_MD5, onlyDupes, onlyDupes);
            for (const TTreeData* link : links) {
                EXPECT_EQ(link->Hash, SNotAvailable) << link->Filename.toStdString() << " " << threads;
                EXPECT_EQ(link->CachedIsDupe, EDupe_No) << link->Filename.toStdString();
            }
            // The empty file has no twin of its size: links are no empty files.
            if (onlyDupes) {
                EXPECT_EQ(empty->Hash, SNotAvailable);
                EXPECT_EQ(copy->Hash, SNotAvailable) << "no other file of its size";
            } else {
                EXPECT_EQ(Count(copy->Hash), 1) << "its link is no second copy";
                EXPECT_NE(copy->CachedIsDupe, EDupe_Yes);
            }
        }
    // Named directly, a link is not read either.
    EXPECT_EQ(Hashes.HashFile(EHT_MD5, links[0]->Filename), QString());

    // Duplicates only: the file stays out, and so do the links to it.
    Settings.HashType = EHT_MD5;
    Settings.OnlyDupes = true;
    Run.HashValues().Clear();
    Filtering.PostFilter();
    EXPECT_EQ(Names(), QStringList());
}

TEST_F(LinkRowsTest, LinksAreNeitherSearchedNorReportedAsUnsearchable) {
    AddFile(QStringLiteral("match.txt"), "a needle");
    AddLink(QStringLiteral("to-secret.mp3"), Outside.Path("secret.mp3"));
    AddLink(QStringLiteral("dangling"), Outside.Path("missing"));
    Settings.SearchString = QStringLiteral("needle");
    Filtering.PostFilter();
    EXPECT_EQ(Names(), QStringList{"match.txt"});
    EXPECT_EQ(Messages.Warnings, QStringList()) << "a link is no file that could not be searched";

    // Named directly, the content search does not read through one either.
    QString error;
    EXPECT_FALSE(GrepFile.SearchFile(Tree.Path(QStringLiteral("to-secret.mp3")), nullptr, error));
}

TEST_F(LinkRowsTest, LinksHaveNoTagsAndNoVersion) {
    TTreeData* link = AddLink(QStringLiteral("to-secret.mp3"), Outside.Path("secret.mp3"));
    // A row whose attributes were read before the file became a link.
    TTreeData* replaced = AddRow(Tree.CreateSymlink(QStringLiteral("late.mp3"), Outside.Path("copy.mp3")), 0);
    Settings.GetMp3 = true;
    Settings.GetVersion = true;
    Filtering.PostFilter();
    for (const TTreeData* data : {link, replaced}) {
        EXPECT_FALSE(data->MP3) << data->Filename.toStdString();
        EXPECT_EQ(data->Version, SNotAvailable);
    }
    EXPECT_FALSE(ReadID3v1Tag(replaced->Filename));
}

} // namespace
