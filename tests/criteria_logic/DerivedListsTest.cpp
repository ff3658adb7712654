// The derived lists of a search description: masks from filter texts, and
// the total extension lists from typed extensions and chosen kinds.
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "criteria/logic/DerivedLists.h"

using namespace trawlex;

namespace {

TEST(TokenizeFilter, MasksOfAFilterText) {
    const struct {
        const char* Filter;
        QStringList Masks;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"report", {"*report*"}},
        {"*.txt *.doc", {"*.txt", "*.doc"}},
        {"a OR b", {"*a*", "*b*"}},
        {"OR", {}},
        {"ORb or", {"*ORb*", "*or*"}},
        {"\"my file\" x?", {"*my file*", "x?"}},
        {"'exact name' 'a*'", {"exact name", "a*"}},
        {"\"open", {"*open*"}},
        {"\"\"", {"**"}},
        {"''", {""}},
        {"a  b ", {"*a*", "*b*"}},
        {"\ttab", {"*\ttab*"}}, // a blank is the space character only
    };
    for (const auto& c : cases) {
        TStringList list;
        list.Add("stale");
        TokenizeFilter(QString::fromUtf8(c.Filter), list);
        EXPECT_EQ(list.ToQStringList(), c.Masks) << c.Filter;
    }
}

TEST(PostProcessSearchSettings, ExpertAndEasyLayouts) {
    TFileKindList kinds;
    kinds.AddNew("Documents", ".doc,.txt");
    kinds.AddNew("Pictures", ".JPG,.png");
    TSearchSettings s;
    ResetSearchSettings(s);
    s.FilenameFilter = "a b";
    s.PathFilter = "src";
    s.ExtInc.SetCommaText(".txt,.md");
    s.ShowFileKinds = QStringList{"pictures", "missing"};
    s.ExtExc.SetCommaText(".bak");
    s.DontShowFileKinds = QStringList{"Documents"};

    PostProcessSearchSettings(s, false, kinds);
    EXPECT_EQ(s.FilenameFilters.ToQStringList(), (QStringList{"*a*", "*b*"}));
    EXPECT_EQ(s.PathFilters.ToQStringList(), QStringList{"*src*"});
    // The union, sorted without regard to case; a kind with no extensions adds an empty item.
    EXPECT_EQ(s.TotalExtInc.ToQStringList(), (QStringList{"", ".JPG", ".md", ".png", ".txt"}));
    EXPECT_EQ(s.TotalExtExc.ToQStringList(), (QStringList{".bak", ".doc", ".txt"}));

    // Easy layout: only the documents' extensions, and only for a text search.
    DocumentsKindName(); // the name of the first default kind
    TFileKindList defaults = DefaultFileKinds();
    s.PathFilters.Clear();
    PostProcessSearchSettings(s, true, defaults);
    EXPECT_TRUE(s.TotalExtInc.IsEmpty());
    EXPECT_TRUE(s.TotalExtExc.IsEmpty());
    EXPECT_TRUE(s.PathFilters.IsEmpty());
    s.SearchString = "x";
    PostProcessSearchSettings(s, true, defaults);
    TStringList expected = TStringList::SortedList(false);
    expected.SetCommaText(defaults.GetExtByName(DocumentsKindName()));
    EXPECT_FALSE(s.TotalExtInc.IsEmpty());
    EXPECT_TRUE(s.TotalExtInc.SameStrings(expected));
}

} // namespace
