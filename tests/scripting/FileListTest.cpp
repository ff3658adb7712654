/*
 * Checks TFileList, a list of names with integer values in which a name matches any other spelling
 * of it that differs only in case. The tests cover how adding counts and sets values, how removal
 * by value filters entries, how one saved line is split into a name and a value, and how saving
 * and loading round-trip through a file. Each test builds its own lists on the shared ListClass.
 * Results are compared as name=value texts in list order, built by Entries.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "common/TempTree.h"
#include "scripting/ScriptClasses.h"

using namespace trawlex;

namespace {

// Every list the tests build is made with this one class object.
TScriptClass ListClass(QStringLiteral("TFileList"), nullptr);

// Renders each entry as name=value in list order, so one comparison checks names, values and their
// order; a list holding a with 2 and b with 1 gives a=2, b=1.
QStringList Entries(const TFileList& aList) {
    QStringList e;
    for (int i = 0; i < aList.Count(); ++i)
        e << QStringLiteral("%1=%2").arg(aList.Filename(i)).arg(aList.Value(i));
    return e;
}

TEST(FileList, AddingCountsAndSetsValues) {
    TFileList list(&ListClass, EFLT_FullPath);
    // Add returns the entry's index and ignores case, so B finds b at 0 and the value stays 1;
    // AddInc below counts every addition, so a then A gives a=2.
    EXPECT_EQ(list.Add(QStringLiteral("b")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("B")), 0);
    EXPECT_EQ(list.Value(0), 1);
    EXPECT_EQ(list.Filename(0), QStringLiteral("b")); // keeps the letters it was first added with
    list.AddInc(QStringLiteral("a"));
    list.AddInc(QStringLiteral("A"));
    // Entries are kept sorted by name: a, added after b, is listed first.
    EXPECT_EQ(Entries(list), (QStringList{QStringLiteral("a=2"), QStringLiteral("b=1")}));
    // AddWithValue overwrites the value of a name already present and accepts negatives.
    list.AddWithValue(QStringLiteral("b"), 7);
    list.AddWithValue(QStringLiteral("c"), -5);
    EXPECT_EQ(Entries(list),
              (QStringList{QStringLiteral("a=2"), QStringLiteral("b=7"), QStringLiteral("c=-5")}));
    int value = 99;
    // C finds c at index 2 and its value is written out; an absent name returns -1 and sets the
    // out value to 0 instead of leaving 99.
    EXPECT_EQ(list.ExistsGetValue(QStringLiteral("C"), value), 2);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(list.ExistsGetValue(QStringLiteral("d"), value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(list.Highest(), 7);
    EXPECT_EQ(list.Lowest(), -5);
    // Remove ignores case and does nothing for an absent name, so only a goes and two entries
    // remain.
    list.Remove(QStringLiteral("A"));
    list.Remove(QStringLiteral("zz"));
    EXPECT_EQ(list.Count(), 2);
    // With two entries, index 2 is one past the end; a bad index raises TScriptError whose message
    // names the index.
    EXPECT_THROW(list.Delete(2), TScriptError);
    try {
        list.Value(-1);
        FAIL();
    } catch (const TScriptError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("List index out of bounds (-1)"));
    }
}

TEST(FileList, HighestAndLowestOfEmptyAndNegativeLists) {
    TFileList list(&ListClass, EFLT_None);
    // An empty list gives -1 and the largest int; Highest does not go below -1 even when every
    // value is lower, while Lowest follows the values down to -5.
    EXPECT_EQ(list.Highest(), -1);
    EXPECT_EQ(list.Lowest(), 2147483647);
    list.AddWithValue(QStringLiteral("x"), -5);
    list.AddWithValue(QStringLiteral("y"), -5);
    EXPECT_EQ(list.Highest(), -1);
    EXPECT_EQ(list.Lowest(), -5);
}

// Each removal runs on a fresh list a=1, b=1, c=2, d=1, where equal values sit side by side and at
// the end, so every entry must still be tested once while others are removed.
TEST(FileList, RemovalsTestEveryEntryOnce) {
    struct TCase {
        void (TFileList::*Remove)(int);
        int Value;
        const char* Left;
    };
    // RemoveLowerThan 2 keeps c, and RemoveHigherThan 1 keeps a, b and d, so both bounds are
    // strict.
    const TCase cases[] = {
        {&TFileList::RemoveValue, 1, "c"},
        {&TFileList::RemoveNotValue, 1, "a b d"},
        {&TFileList::RemoveLowerThan, 2, "c"},
        {&TFileList::RemoveHigherThan, 1, "a b d"},
    };
    for (const TCase& c : cases) {
        TFileList list(&ListClass, EFLT_None);
        list.AddWithValue(QStringLiteral("a"), 1);
        list.AddWithValue(QStringLiteral("b"), 1);
        list.AddWithValue(QStringLiteral("c"), 2);
        list.AddWithValue(QStringLiteral("d"), 1);
        (list.*c.Remove)(c.Value);
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Filename(i);
        EXPECT_EQ(names.join(u' '), QLatin1String(c.Left));
    }
}

TEST(FileList, LineRules) {
    struct TCase {
        const char* Line;
        const char* Name;
        int Value;
        bool HasValue;
    };
    // A quoted name, a comma, then a value; text that is not a number gives 0 but still counts as
    // a value; a quoted name alone gives 1 without one; unquoted lines, an empty quoted name and
    // an unclosed quote are taken whole; outer spaces and tabs are trimmed; a doubled quote inside
    // the name stands for one quote.
    const TCase cases[] = {
        {"\"a,b\",3", "a,b", 3, true},          {"\"name\",abc", "name", 0, true},
        {"\"name\"", "name", 1, false},         {"plain,5", "plain,5", 1, false},
        {"\"\",1", "\"\",1", 1, false},         {"", "", 1, false},
        {"  \t\"x y\",12 \t", "x y", 12, true}, {"\"na,me\"", "na,me", 1, false},
        {"\"open,7", "\"open,7", 1, false},     {"\"q\"\",-4", "q\"", -4, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        QString name;
        int value = 0;
        // The outputs start as 0 and true, so each case shows the parser writes all three,
        // including the value 1 when none is given.
        bool hasValue = true;
        ParseFileListLine(QString::fromLatin1(c.Line), name, value, hasValue);
        EXPECT_EQ(name, QLatin1String(c.Name));
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(hasValue, c.HasValue);
    }
}

TEST(FileList, SaveAndLoadRoundTrip) {
    test::TTempTree tree;
    const QString file = tree.Path(QStringLiteral("list.txt"));
    TFileList list(&ListClass, EFLT_FullPath);
    list.AddWithValue(QStringLiteral("/tmp/Zeta \"quoted\", with comma"), -3);
    list.AddWithValue(QStringLiteral("/tmp/alpha \u00e4"), 2147483647);
    list.Add(QStringLiteral("b"));
    list.SaveToFile(file);
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // Each line is the quoted UTF-8 name, a comma, the value and CRLF, in sorted order ignoring
    // case: alpha comes before Zeta, and b, added with Add, ends the file with 1.
    EXPECT_TRUE(bytes.startsWith("\"/tmp/alpha \xc3\xa4\",2147483647\r\n"));
    EXPECT_TRUE(bytes.endsWith("\"b\",1\r\n"));

    TFileList loaded(&ListClass, EFLT_None);
    // LoadFromFile replaces the contents, so this stale entry must not survive.
    loaded.Add(QStringLiteral("stale"));
    loaded.LoadFromFile(file);
    EXPECT_EQ(Entries(loaded), Entries(list));

    // A later line without value leaves the value of an earlier one.
    tree.CreateFile(QStringLiteral("dupes.txt"), "\"xyz\",5\r\n\"XYZ\"\n\r\n");
    loaded.LoadFromFile(tree.Path(QStringLiteral("dupes.txt")));
    // XYZ matches xyz, and its line has no value, so the 5 stays; the empty last line loads as an
    // entry with an empty name and value 1, sorted first.
    EXPECT_EQ(Entries(loaded), (QStringList{QStringLiteral("=1"), QStringLiteral("xyz=5")}));

    // A missing file raises and leaves the list empty.
    EXPECT_THROW(loaded.LoadFromFile(tree.Path(QStringLiteral("missing.txt"))), TScriptError);
    // A failed load still clears what was there.
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_THROW(list.SaveToFile(tree.Path(QStringLiteral("no/such/folder/x.txt"))), TScriptError);

    // An empty list gives an empty file.
    TFileList empty(&ListClass, EFLT_None);
    empty.SaveToFile(file);
    EXPECT_EQ(QFile(file).size(), 0);
}

} // namespace
