/*
 * Tests the named file kinds, each a display name with a comma-separated extension list, and the
 * list that owns them. It checks the six shipped defaults, ASCII case-insensitive equality in
 * which order matters, deep cloning, and lookup by name. It also covers loading and saving, where
 * name/extension line pairs fall back to the defaults when the file is missing or empty and the
 * file is deleted when the list equals the defaults. Unreadable files are renamed aside, and
 * NormalizeExtensionList sorts, deduplicates and dots the extension lists.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/FileBytes.h"
#include "core/FileKinds.h"
#include "core/LineFiles.h"
#include "core/StringList.h"

using namespace trawlex;
using trawlex::test::ReadBytes;
using trawlex::test::TTempTree;

namespace {

// Collects each kind's name in list order for whole-list comparisons.
QStringList Names(const TFileKindList& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list[i]->Name());
    return names;
}

} // namespace

TEST(FileKinds, SixDefaultsInOrderWithTheirItemCounts) {
    const TFileKindList& defaults = DefaultFileKinds();
    EXPECT_EQ(Names(defaults), QStringList({"Documents (Word Processing, Spreadsheets, etc.)", "Music",
                                            "Pictures and Photos", "Video", "Programs", "Web Documents"}));
    // The expected number of comma-separated items for each default kind, in list order; every
    // item must start with a dot, be longer than the dot alone, and hold no space.
    const int counts[] = {215, 57, 86, 36, 15, 15};
    ASSERT_EQ(defaults.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        const QStringList items = defaults[i]->Ext().split(u',');
        EXPECT_EQ(items.size(), counts[i]) << defaults[i]->Name().toStdString();
        for (const QString& item : items)
            EXPECT_TRUE(item.size() > 1 && item.startsWith(u'.') && !item.contains(u' '))
                << item.toStdString();
    }
    EXPECT_EQ(DocumentsKindName(), "Documents (Word Processing, Spreadsheets, etc.)");
    EXPECT_EQ(defaults[4]->Ext(), ".bat,.com,.dll,.exe,.js,.cmd,.wsh,.wsf,.sh,.AppImage,.desktop,.run,.bin,.py,.pl")
        << "kept unsorted, as shipped";
    EXPECT_TRUE(defaults[2]->Ext().contains(",.b&w,"));
    EXPECT_TRUE(defaults[0]->Ext().contains(",.xl*,"));
    EXPECT_TRUE(defaults[0]->Ext().startsWith(".123,.3ds,"));
    EXPECT_TRUE(defaults[0]->Ext().contains(",.xy3,.xyw,.odt,"));
    EXPECT_TRUE(defaults[0]->Ext().endsWith(",.diff,.patch"));
    EXPECT_TRUE(defaults[1]->Ext().endsWith(",.xm,.xmi,.xpl"));
    EXPECT_TRUE(defaults[3]->Ext().startsWith(".3g2,.3gp,"));
    EXPECT_EQ(defaults[5]->Ext(),
              ".htm,.html,.shtm,.shtml,.css,.xml,.xsl,.xslt,.asp,.cfm,.cfml,.php,.phtml,.js,.vbs");
}

TEST(FileKinds, OrdinaryLinuxTextFilesAreDocuments) {
    // Comparing the list's size with the size of its set proves that no extension appears twice
    // among the documents.
    const QStringList documents = DefaultFileKinds()[0]->Ext().split(u',');
    EXPECT_EQ(documents.size(), QSet<QString>(documents.begin(), documents.end()).size()) << "no item twice";
    for (const char* ext : {".txt", ".md", ".py", ".sh", ".conf", ".log", ".csv", ".json", ".yaml", ".yml",
                            ".c", ".h", ".cpp", ".hpp", ".ini", ".toml", ".rst", ".odt"})
        EXPECT_TRUE(documents.contains(QString::fromLatin1(ext))) << ext;
}

TEST(FileKinds, EqualityIgnoresAsciiCaseOnlyAndOrderMatters) {
    const TFileKind a("Music", ".mp3,.wav");
    EXPECT_TRUE(a.Equal(TFileKind("MUSIC", ".MP3,.WAV")));
    EXPECT_FALSE(a.Equal(TFileKind("Music", ".mp3")));
    EXPECT_FALSE(TFileKind("\u00c4rger", "").Equal(TFileKind("\u00e4rger", ""))) << "only A to Z fold";

    TFileKindList list = DefaultFileKinds().Clone();
    EXPECT_TRUE(list.Equal(DefaultFileKinds()));
    list[1]->SetName("music");
    EXPECT_TRUE(list.Equal(DefaultFileKinds()));
    // The first kind is cloned before it is deleted and then re-added at the end, which gives the
    // same six kinds in a rotated order.
    std::unique_ptr<TFileKind> moved = list[0]->Clone();
    list.Delete(0);
    list.AddNew(moved->Name(), moved->Ext());
    EXPECT_FALSE(list.Equal(DefaultFileKinds())) << "same kinds, other order";
    list.Delete(5);
    EXPECT_FALSE(list.Equal(DefaultFileKinds()));
}

TEST(FileKinds, ListOwnsCopiesAndLooksUpByName) {
    TFileKindList list;
    list.AddNew("Music", ".mp3");
    list.AddNew("music", ".other");
    TFileKindList copy = list.Clone();
    copy[0]->SetExt(".changed");
    EXPECT_EQ(list[0]->Ext(), ".mp3") << "a clone is deep";
    EXPECT_EQ(list.GetExtByName("MUSIC"), ".mp3") << "the first match";
    EXPECT_EQ(list.GetExtByName("Video"), "");
    // Deleting at index 2 or -1 is out of range and must return false, leaving both kinds in
    // place.
    EXPECT_FALSE(list.Delete(2));
    EXPECT_FALSE(list.Delete(-1));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Delete(0));
    EXPECT_EQ(list.GetExtByName("music"), ".other");
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(FileKinds, LoadAppendsPairsAndDropsALoneName) {
    TTempTree tree;
    TFileKindList list;
    list.AddNew("Existing", ".e");
    // Lines pair as a name followed by its extensions; the trailing name B has no extension line
    // and is dropped, and A is appended after the existing kind.
    EXPECT_TRUE(LoadFileKinds(tree.CreateFile("k.fk", "A\r\n.a\r\nB\r\n"), &list));
    EXPECT_EQ(Names(list), QStringList({"Existing", "A"}));
    EXPECT_EQ(list[1]->Ext(), ".a");
}

TEST(FileKinds, MissingOrEmptyFileGivesTheDefaults) {
    TTempTree tree;
    // Both a missing file and a zero-byte file load successfully and give the defaults.
    for (const QString& name : {tree.Path("missing.fk"), tree.CreateFile("empty.fk", "")}) {
        TFileKindList list;
        EXPECT_TRUE(LoadFileKinds(name, &list));
        EXPECT_TRUE(list.Equal(DefaultFileKinds())) << name.toStdString();
    }
}

TEST(FileKinds, LoadReadsMarkedAndForeignLineEnds) {
    TTempTree tree;
    // The length 16 is given explicitly because the literal contains NUL bytes: a little-endian
    // UTF-16 byte-order mark, then Namé, a line feed and .x.
    const QByteArray utf16("\xFF\xFE"
                           "N\0a\0m\0\xE9\0\n\0.\0x\0",
                           16);
    TFileKindList list;
    EXPECT_TRUE(LoadFileKinds(tree.CreateFile("u16.fk", utf16), &list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Name(), "Nam\u00e9");
    EXPECT_EQ(list[0]->Ext(), ".x");

    TFileKindList cr;
    // A UTF-8 byte-order mark followed by CR-only and LF line ends must still split into two
    // name/extension pairs.
    EXPECT_TRUE(LoadFileKinds(tree.CreateFile("cr.fk", "\xEF\xBB\xBFP\r.p\rQ\n.q"), &cr));
    EXPECT_EQ(Names(cr), QStringList({"P", "Q"}));
}

TEST(FileKinds, UnreadableFileIsKeptAsideAndGivesTheDefaults) {
    TTempTree tree;
    // Present but not readable (here: too large): it is kept under another
    // name, so that no save replaces it by what was read (nothing), and the
    // defaults stand in.
    const QString big = tree.CreateFile("big.fk", "x");
    // truncate extends the file to one byte over MaxLineFileSize without writing any data, which
    // is enough to make it unreadable to the loader.
    ASSERT_EQ(truncate(QFile::encodeName(big).constData(), MaxLineFileSize + 1), 0);
    TFileKindList list;
    QString kept;
    EXPECT_TRUE(LoadFileKinds(big, &list, &kept));
    EXPECT_TRUE(list.Equal(DefaultFileKinds()));
    EXPECT_TRUE(kept.startsWith(big + ".unreadable-")) << kept.toStdString();
    // The kept file has the oversized length, and nothing remains under the original name.
    EXPECT_EQ(QFileInfo(kept).size(), MaxLineFileSize + 1);
    EXPECT_FALSE(QFileInfo::exists(big));
}

TEST(FileKinds, ResetReplacesTheListWithTheDefaults) {
    TFileKindList list;
    list.AddNew("Mine", ".m");
    EXPECT_TRUE(ResetFileKinds(&list));
    EXPECT_TRUE(list.Equal(DefaultFileKinds()));
    // Changing the reset list must leave the shared defaults untouched.
    list[0]->SetExt(".changed");
    EXPECT_NE(DefaultFileKinds()[0]->Ext(), ".changed") << "a copy, not the defaults themselves";
}

TEST(FileKinds, SaveWritesPairsAndDeletesForDefaults) {
    TTempTree tree;
    const QString name = tree.Path("settings.tvx.fk");
    TFileKindList list;
    list.AddNew("A", ".a,.b");
    // A kind with an empty name and no extensions is written as two empty CR LF lines and still
    // loads back as a kind.
    list.AddNew("", "");
    ASSERT_TRUE(SaveFileKinds(name, &list));
    EXPECT_EQ(ReadBytes(name), QByteArray("A\r\n.a,.b\r\n\r\n\r\n"));
    TFileKindList back;
    ASSERT_TRUE(LoadFileKinds(name, &back));
    EXPECT_TRUE(back.Equal(list));

    TFileKindList defaults = DefaultFileKinds().Clone();
    // The new name differs from Video only in ASCII case, so the list still equals the defaults
    // and saving it removes the file.
    defaults[3]->SetName("VIDEO");
    EXPECT_TRUE(SaveFileKinds(name, &defaults));
    EXPECT_FALSE(FileExists(name)) << "no kinds file means the defaults";
    EXPECT_TRUE(SaveFileKinds(name, &defaults)) << "and nothing to delete is fine";
    EXPECT_FALSE(FileExists(name));
}

TEST(FileKinds, EmptiedListComesBackAsTheDefaults) {
    TTempTree tree;
    const QString name = tree.Path("k.fk");
    TFileKindList empty;
    // An empty list writes a zero-byte file, which loads back as the defaults; saving a null list
    // also creates a file.
    ASSERT_TRUE(SaveFileKinds(name, &empty));
    EXPECT_EQ(ReadBytes(name), QByteArray());
    ASSERT_TRUE(SaveFileKinds(tree.Path("nil.fk"), nullptr));
    EXPECT_TRUE(FileExists(tree.Path("nil.fk")));
    TFileKindList loaded;
    ASSERT_TRUE(LoadFileKinds(name, &loaded));
    EXPECT_TRUE(loaded.Equal(DefaultFileKinds()));
}

TEST(FileKinds, NormalisedDefaultIsNoLongerADefault) {
    TTempTree tree;
    const QString name = tree.Path("k.fk");
    TFileKindList list = DefaultFileKinds().Clone();
    // Normalising the Programs kind sorts it ignoring case, so .AppImage comes first; the changed
    // order makes the list unequal to the defaults, so it is saved to a file.
    list[4]->SetExt(NormalizeExtensionList(list[4]->Ext()));
    EXPECT_EQ(list[4]->Ext(), ".AppImage,.bat,.bin,.cmd,.com,.desktop,.dll,.exe,.js,.pl,.py,.run,.sh,.wsf,.wsh");
    EXPECT_FALSE(list.Equal(DefaultFileKinds()));
    ASSERT_TRUE(SaveFileKinds(name, &list));
    EXPECT_TRUE(FileExists(name));
}

TEST(FileKinds, SaveFailureIsReportedAndKeepsTheOldFile) {
    TTempTree tree;
    TFileKindList list;
    list.AddNew("A", ".a");
    EXPECT_FALSE(SaveFileKinds(tree.Path("no/folder/k.fk"), &list));
    // CreateDir returns the folder path with a trailing slash, and chopped(1) turns it into the
    // name of an existing directory, where the file cannot be written.
    const QString folder = tree.CreateDir("k.fk");
    EXPECT_FALSE(SaveFileKinds(folder.chopped(1), &list));
}

TEST(FileKinds, NormalizeExtensionList) {
    // Commas and spaces both separate items, and empty items vanish; a dot is added where missing,
    // and items equal ignoring case are kept once. The result is sorted ignoring case, and a
    // quoted item keeps its inner comma or space, with the dot placed inside the quote.
    const struct {
        const char* Value;
        const char* Expected;
    } cases[] = {
        {"txt, .TXT doc", ".doc,.TXT"},
        {"", ""},
        {",,.a", ".a"},
        {"a b", ".a,.b"},
        {"B,a,A,b", ".a,.B"},
        {"\"my ext\",x", "\".my ext\",.x"},
        {".xl*,xl*", ".xl*"},
        {"  ,  ,  ", ""},
        {".a,a,.A", ".a"},
        {"zz,.Y,x", ".x,.Y,.zz"},
        {"\"a,b\"", "\".a,b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeExtensionList(c.Value), c.Expected) << c.Value;
}

TEST(FileKinds, NormalizeIsStable) {
    // Normalising each default list twice must give the same text as normalising it once, and
    // never more items than the list had before.
    for (int i = 0; i < DefaultFileKinds().Count(); ++i) {
        const QString once = NormalizeExtensionList(DefaultFileKinds()[i]->Ext());
        EXPECT_EQ(NormalizeExtensionList(once), once);
        EXPECT_LE(once.split(u',').size(), DefaultFileKinds()[i]->Ext().split(u',').size());
    }
}
