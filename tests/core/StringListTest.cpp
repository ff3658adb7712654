/*
 * Tests TStringList, a list with optional sorting, a case rule, a duplicate policy and an int
 * object per item, together with the comma-text and line-text helpers. Sorted lists must place
 * items and handle duplicates the same way whether items are added one by one or in bulk.
 */
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "core/StringList.h"

using namespace trawlex;

namespace {

QStringList Items(const TStringList& l) {
    return l.ToQStringList();
}

} // namespace

// On a case-blind sorted list, adding "TXT" finds "txt" and returns its index, 2. It adds nothing,
// and the object stays 1.
TEST(StringList, SortedCaseBlindIgnoresDuplicatesAndReturnsExistingIndex) {
    TStringList list = TStringList::SortedList(false);
    list.AddObject("txt", 1);
    list.AddObject("DOC", 2);
    list.AddObject("b", 3);
    EXPECT_EQ(list.AddObject("TXT", 9), 2);
    EXPECT_EQ(Items(list), QStringList({"b", "DOC", "txt"}));
    EXPECT_EQ(list.Objects(2), 1) << "the first entry stays, with its object";
    EXPECT_EQ(list.IndexOf("doc"), 1);
    EXPECT_EQ(list.IndexOf("pdf"), -1);
}

// On a case-sensitive list "abc" and "ABC" are kept apart; the repeated "abc" is ignored, leaving
// 2 items.
TEST(StringList, SortedCaseSensitiveKeepsBothCases) {
    TStringList list = TStringList::SortedList(true);
    list.Add("abc");
    list.Add("ABC");
    list.Add("abc");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf("ABC") >= 0, true);
    // Lookups match case exactly, so "Abc" is not found.
    EXPECT_EQ(list.IndexOf("Abc"), -1);
}

// SortedList() treats "a" and "A" as duplicates here. dupAccept keeps both; dupError returns -1
// and adds nothing.
TEST(StringList, DuplicateRulesOnSortedLists) {
    TStringList accept = TStringList::SortedList();
    accept.SetDuplicates(TDuplicates::dupAccept);
    accept.Add("a");
    accept.Add("A");
    EXPECT_EQ(accept.Count(), 2);

    TStringList refuse = TStringList::SortedList();
    refuse.SetDuplicates(TDuplicates::dupError);
    EXPECT_EQ(refuse.Add("a"), 0);
    EXPECT_EQ(refuse.Add("A"), -1);
    EXPECT_EQ(refuse.Count(), 1);
}

// An unsorted list appends and keeps duplicates. IndexOf is case-blind and returns the first
// match, so "Z" finds index 0.
TEST(StringList, UnsortedListKeepsOrderAndDuplicates) {
    TStringList list;
    list.Add("z");
    list.Add("a");
    list.Add("z");
    EXPECT_EQ(Items(list), QStringList({"z", "a", "z"}));
    EXPECT_EQ(list.IndexOf("Z"), 0);
    list.SetSorted(true);
    EXPECT_EQ(Items(list), QStringList({"a", "z"})) << "sorting drops ignored duplicates";
}

// Equality must not come from locale collation, which may match a ligature or a soft hyphen with
// the plain letters.
TEST(StringList, DistinctNamesThatCollateEquallyAreNotDuplicates) {
    // Names that a locale collation may treat as equal must still be kept apart.
    TStringList list = TStringList::SortedList(false);
    list.Add(QString::fromUtf8("\xef\xac\x81le")); // ligature fi
    list.Add("file");
    list.Add(QString::fromUtf8("a\xc2\xad")); // soft hyphen
    list.Add("a");
    EXPECT_EQ(list.Count(), 4);
}

// The comparator returns size(b) minus size(a), so longer items come first: for "ccc" and "a" it
// gives 1 − 3 = −2, placing "ccc" first. After CustomSort the list is no longer sorted and Add
// simply appends.
TEST(StringList, CustomSortSwitchesSortingOff) {
    TStringList list = TStringList::SortedList();
    list.Add("bb");
    list.Add("a");
    list.Add("ccc");
    list.CustomSort([](const TStringList& l, int a, int b) { return int(l[b].size() - l[a].size()); });
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(Items(list), QStringList({"ccc", "bb", "a"}));
    list.Add("dddd");
    EXPECT_EQ(list[3], "dddd") << "no longer sorted on add";
}

struct TCommaCase {
    const char* Text;
    QStringList Items;
};

// Commas, spaces and tabs separate items, and blanks around items are trimmed. Quotes group, and a
// doubled quote inside them gives one quote. An empty item between or after commas is kept, and
// text after a closing quote starts a new item. An unterminated quote takes the rest of the text.
// Semicolons do not separate, and empty text yields no items.
TEST(StringList, CommaTextParsing) {
    const TCommaCase cases[] = {
        {"", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a ,  b  ", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"a\"b", {"a", "b"}},
        {"\"unterminated", {"unterminated"}},
        {"\"\"", {""}},
        {"*.txt;*.doc", {"*.txt;*.doc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaText(QString::fromUtf8(c.Text)), c.Items) << c.Text;
}

TEST(StringList, CommaTextWritingRoundTrips) {
    const QStringList samples[] = {
        {"a", "b"}, {"a b", "c,d", "e\"f"}, {""}, {"", "x"}, {"tab\there", "π", "x y"},
    };
    for (const QStringList& items : samples) {
        // JoinCommaText quotes any item with blanks, commas or quotes, as well as an empty item,
        // so splitting the result gives the same items back.
        const QString text = JoinCommaText(items);
        EXPECT_EQ(SplitCommaText(text), items) << qPrintable(text);
    }
    EXPECT_EQ(JoinCommaText({"a b", "c"}), "\"a b\",c");
    // A single empty item is written as "", which keeps it apart from an empty list, which yields
    // empty text.
    EXPECT_EQ(JoinCommaText({""}), "\"\"");
}

TEST(StringList, TextSplitsEveryLineEndAndWritesCrLf) {
    TStringList list;
    // CR LF, LF and a bare CR each end a line; a line end at the very end adds no empty item.
    list.SetText("one\r\ntwo\nthree\rfour\r\n");
    EXPECT_EQ(Items(list), QStringList({"one", "two", "three", "four"}));
    // Text writes CR LF after every item, the last one included.
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
    list.SetText("a\n\nb");
    EXPECT_EQ(Items(list), QStringList({"a", "", "b"}));
}

TEST(StringList, SetStringOnSortedListKeepsOrder) {
    TStringList list = TStringList::SortedList();
    list.AddObject("b", 2);
    list.AddObject("c", 3);
    // On a sorted list the changed item moves to its sorted place with its object: "z" goes to
    // index 1 and keeps object 2.
    list.SetString(0, "z");
    EXPECT_EQ(Items(list), QStringList({"c", "z"}));
    EXPECT_EQ(list.Objects(1), 2);
}

TEST(StringList, AddingManyAtOnceGivesWhatAddingOneByOneGives) {
    // Many texts in every order, with case variants and exact repeats.
    QStringList texts;
    // Since 7919 and 97 share no factor, the values 0 to 96 come in scattered order with repeats:
    // i = 1 gives 7919 % 97 = 62, so "item62". Every third text is upper-cased, so case variants
    // of the same base appear.
    for (int i = 0; i < 300; ++i) {
        const QString base = QString("item%1").arg((i * 7919) % 97);
        texts << (i % 3 == 0 ? base.toUpper() : base);
    }
    texts << ""
          << "Zulu"
          << "alpha"
          << "ALPHA"
          << "\u00e4pfel";
    const TDuplicates modes[] = {TDuplicates::dupIgnore, TDuplicates::dupAccept, TDuplicates::dupError};
    for (bool caseSensitive : {false, true})
        for (TDuplicates mode : modes) {
            TStringList bulk = TStringList::SortedList(caseSensitive);
            bulk.SetDuplicates(mode);
            // Seeds a duplicate target, so the test also checks that an item already in the list
            // keeps its object, 77.
            bulk.AddObject("item5", 77); // an item already there
            // Copied before either list changes, so both start with the same contents and
            // settings.
            TStringList single = bulk;
            bulk.AddStrings(texts);
            for (const QString& t : texts)
                single.Add(t);
            EXPECT_EQ(bulk.ToQStringList(), single.ToQStringList()) << caseSensitive << int(mode);
            ASSERT_EQ(bulk.Count(), single.Count());
            for (int i = 0; i < bulk.Count(); ++i)
                EXPECT_EQ(bulk.Objects(i), single.Objects(i)) << i;
            // From another list, into an empty one.
            TStringList fromList = TStringList::SortedList(caseSensitive);
            fromList.SetDuplicates(mode);
            TStringList oneByOne = fromList;
            TStringList plain;
            plain.AddStrings(texts);
            fromList.AddStrings(plain);
            for (const QString& t : texts)
                oneByOne.Add(t);
            EXPECT_EQ(fromList.ToQStringList(), oneByOne.ToQStringList()) << caseSensitive << int(mode);
        }
}
