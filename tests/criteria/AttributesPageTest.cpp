// The Attributes page: the rule greys or frees the eleven boxes, the mask
// goes both ways, the "hidden or system" link and the folders/files pair.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>

#include "CriteriaTestHost.h"
#include "criteria/AttributesPage.h"
#include "criteria/FindControl.h"
#include "criteria/LinkLabel.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// Each test gets a fresh counting host and a page with no parent. FPage is declared after FHost,
// so it is destroyed first and never outlives the host it refers to.
class AttributesPageTest : public testing::Test {
protected:
    TCriteriaTestHost FHost;
    TAttributesPage FPage{FHost, nullptr};

    // The eleven attribute boxes in page order.
    QList<QCheckBox*> Boxes() const {
        // CaptionsAndBits checks this order against the caption list, so the other helpers can
        // compare whole caption lists directly.
        return FPage.findChildren<QCheckBox*>(QRegularExpression(QStringLiteral("^cbAttr")));
    }
    // Returns the captions of checked boxes, ampersands included, in page order; tests compare
    // whole lists, so the order matters.
    QStringList Ticked() const {
        QStringList names;
        for (const QCheckBox* box : Boxes())
            if (box->isChecked())
                names.append(box->text());
        return names;
    }
    // Counts enabled boxes: the tests expect either 0 or all 11, depending on the rule chosen in
    // the combo.
    int EnabledBoxes() const {
        int count = 0;
        for (const QCheckBox* box : Boxes())
            count += box->isEnabled() ? 1 : 0;
        return count;
    }
};

TEST_F(AttributesPageTest, CaptionsAndBits) {
    const QStringList captions = {"&Archive",
                                  "&Hidden",
                                  "&Read Only",
                                  "S&ystem",
                                  "Co&mpressed (NTFS)",
                                  "&Encrypted (NTFS)",
                                  "&Not Indexed (NTFS)",
                                  "&Offline (NTFS)",
                                  "Re&parse Point (NTFS)",
                                  "Sparse Fi&le (NTFS)",
                                  "Temporary (NT&FS)"};
    // The attribute bit for each caption, in the same order; these are the standard Windows file
    // attribute values.
    const std::uint32_t bits[] = {0x20, 0x2, 0x1, 0x4, 0x800, 0x4000, 0x2000, 0x1000, 0x400, 0x200, 0x100};
    ASSERT_EQ(Boxes().size(), 11);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(Boxes()[qsizetype(i)]->text(), captions[qsizetype(i)]);
        // Each bit ticks its own box, and that box alone gives the bit back.
        FPage.SetAttributeBoxes(bits[i]);
        EXPECT_EQ(Ticked(), QStringList{captions[qsizetype(i)]});
        // GetAttributeMask returns a 64-bit value, so the expected bit is widened to match.
        EXPECT_EQ(FPage.GetAttributeMask(), std::int64_t(bits[i]));
    }
    EXPECT_EQ(Control<QCheckBox>(&FPage, "cbAttrNotIndexed")->toolTip(),
              "Note: most files have this attribute");
    // Seven rules; index 0 means no attribute rule, which is why the boxes start greyed.
    ASSERT_EQ(Control<QComboBox>(&FPage, "cbAttrChoice")->count(), 7);
    EXPECT_EQ(Control<QComboBox>(&FPage, "cbAttrChoice")->itemText(0), "[all items]");
    EXPECT_EQ(Control<QComboBox>(&FPage, "cbAttrChoice")->itemText(2),
              "do not have one or more of the following attributes");
    EXPECT_EQ(Control<QComboBox>(&FPage, "cbAttrChoice")->itemText(6),
              "do not have exactly the following attributes");
    // The buddy lets the label's accelerator move the focus to the combo.
    EXPECT_EQ(Control<QLabel>(&FPage, "lAttrChoice")->buddy(), Control<QComboBox>(&FPage, "cbAttrChoice"));
}

TEST_F(AttributesPageTest, MaskTicksBoxesAndReadsBack) {
    // Each row sets a mask, then checks the ticked captions and the mask read back. ReadBack
    // differs from Mask only by bits that have no box: -1 has every bit set, so all eleven boxes
    // tick and read back as their sum 0x27 + 0x7F00 = 0x7F27.
    const struct {
        std::int64_t Mask;
        QStringList Ticked;
        std::int64_t ReadBack;
    } cases[] = {
        {0, {}, 0},
        {0x6, {"&Hidden", "S&ystem"}, 0x6},
        {0x2000 | 0x20, {"&Archive", "&Not Indexed (NTFS)"}, 0x2020},
        {0x7F27,
         {"&Archive", "&Hidden", "&Read Only", "S&ystem", "Co&mpressed (NTFS)", "&Encrypted (NTFS)",
          "&Not Indexed (NTFS)", "&Offline (NTFS)", "Re&parse Point (NTFS)", "Sparse Fi&le (NTFS)",
          "Temporary (NT&FS)"},
         0x7F27},
        // Bits without a box, and bits above the low 32, tick nothing.
        {0x10 | 0x80, {}, 0},
        {(std::int64_t(1) << 40) | 0x1, {"&Read Only"}, 0x1},
        {-1,
         {"&Archive", "&Hidden", "&Read Only", "S&ystem", "Co&mpressed (NTFS)", "&Encrypted (NTFS)",
          "&Not Indexed (NTFS)", "&Offline (NTFS)", "Re&parse Point (NTFS)", "Sparse Fi&le (NTFS)",
          "Temporary (NT&FS)"},
         0x7F27},
    };
    // One page serves every row, so each row also shows that SetAttributeBoxes clears ticks left
    // by the previous row; for example 0x10 | 0x80 after 0x7F27 ticks nothing.
    for (const auto& c : cases) {
        FPage.SetAttributeBoxes(c.Mask);
        EXPECT_EQ(Ticked(), c.Ticked) << c.Mask;
        EXPECT_EQ(FPage.GetAttributeMask(), c.ReadBack) << c.Mask;
    }
}

TEST_F(AttributesPageTest, RuleGreysTheBoxesButKeepsTheirTicks) {
    EXPECT_EQ(EnabledBoxes(), 0); // "[all items]" at the start
    FPage.SetAttributeBoxes(0x6);
    // Indices 1 to 6 are all real rules, and each must free all eleven boxes.
    for (int choice = 1; choice < 7; ++choice) {
        // Counts are reset for each index, so each change is seen to ask for exactly one
        // description.
        FHost.ResetCounts();
        Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(choice);
        EXPECT_EQ(EnabledBoxes(), 11) << choice;
        EXPECT_EQ(FHost.Descriptions, 1) << choice;
    }
    // Back to index 0 the boxes grey again, but their ticks and the mask survive, so choosing a
    // rule later brings the same selection back.
    Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(0);
    EXPECT_EQ(EnabledBoxes(), 0);
    EXPECT_EQ(Ticked(), (QStringList{"&Hidden", "S&ystem"}));
    EXPECT_EQ(FPage.GetAttributeMask(), 0x6);
}

TEST_F(AttributesPageTest, HiddenOrSystemLink) {
    // Starts from another rule and other ticks, so the link's effect on both can be seen.
    Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(5);
    FPage.SetAttributeBoxes(0x20 | 0x1 | 0x2000);
    Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(0);
    FHost.ResetCounts();
    // The link replaces the ticks with exactly Hidden and System (0x2 | 0x4 = 0x6), dropping
    // Archive, Read Only and Not Indexed, and selects rule 2, which frees the boxes.
    Q_EMIT Control<TLinkLabel>(&FPage, "cbNoHiddenSystem")->clicked();
    EXPECT_EQ(Control<QComboBox>(&FPage, "cbAttrChoice")->currentIndex(), 2);
    EXPECT_EQ(FPage.AttrChoice(), 2);
    EXPECT_EQ(Ticked(), (QStringList{"&Hidden", "S&ystem"}));
    EXPECT_EQ(FPage.GetAttributeMask(), 0x6);
    EXPECT_EQ(EnabledBoxes(), 11);
    // At least one: the link changes both the rule and the boxes, and each change may ask for a
    // description.
    EXPECT_GE(FHost.Descriptions, 1);
    EXPECT_EQ(Control<TLinkLabel>(&FPage, "cbNoHiddenSystem")->Caption(),
              "Clic&k here to not show hidden or system files");
}

TEST_F(AttributesPageTest, FoldersAndFilesCannotBothBeLeftOut) {
    // Ticking one box greys the other, so both can never be ticked together. Row 1 ticks folders
    // and files greys; row 2 clears it and both are free; row 3 ticks files and folders greys; row
    // 4 frees both again.
    const struct {
        bool Folders;
        bool Files;
        bool FoldersEnabled;
        bool FilesEnabled;
    } cases[] = {
        {true, false, true, false},
        {false, false, true, true},
        {false, true, false, true},
        {false, false, true, true},
    };
    for (const auto& c : cases) {
        FHost.ResetCounts();
        Control<QCheckBox>(&FPage, "cbIgnoreFolders")->setChecked(c.Folders);
        Control<QCheckBox>(&FPage, "cbIgnoreFiles")->setChecked(c.Files);
        EXPECT_EQ(Control<QCheckBox>(&FPage, "cbIgnoreFolders")->isEnabled(), c.FoldersEnabled);
        EXPECT_EQ(Control<QCheckBox>(&FPage, "cbIgnoreFiles")->isEnabled(), c.FilesEnabled);
        EXPECT_EQ(FHost.Descriptions, 1); // one box changed per row
    }
}

TEST_F(AttributesPageTest, AttributeBoxTickDescribes) {
    // Rule 1 frees the boxes first; ticking Sparse then gives mask 0x200 and exactly one
    // description.
    Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(1);
    FHost.ResetCounts();
    Control<QCheckBox>(&FPage, "cbAttrSparse")->setChecked(true);
    EXPECT_EQ(FHost.Descriptions, 1);
    EXPECT_EQ(FPage.GetAttributeMask(), 0x200);
}

// A stored rule the list does not offer is kept as given and shows as
// "[all items]" (the search treats it as no rule), until the user chooses.
TEST_F(AttributesPageTest, RuleOutsideTheListIsKeptUntilChanged) {
    // Starts from the valid rule 3, so the out-of-range values can be seen replacing it.
    Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(3);
    for (int stored : {7, 200, -3}) {
        // 7, 200 and -3 all lie outside 0 to 6. AttrChoice returns each one unchanged, while the
        // combo shows index 0 and the boxes stay greyed.
        FPage.SetAttrChoice(stored);
        EXPECT_EQ(FPage.AttrChoice(), stored);
        EXPECT_EQ(Control<QComboBox>(&FPage, "cbAttrChoice")->currentIndex(), 0);
        EXPECT_EQ(EnabledBoxes(), 0);
    }
    Control<QComboBox>(&FPage, "cbAttrChoice")->setCurrentIndex(4); // the user's choice
    EXPECT_EQ(FPage.AttrChoice(), 4);
    EXPECT_EQ(EnabledBoxes(), 11);

    // A later in-range stored value, 5, replaces the out-of-range 9.
    FPage.SetAttrChoice(9);
    FPage.SetAttrChoice(5);
    EXPECT_EQ(FPage.AttrChoice(), 5);
    FPage.SetAttrChoice(9);
    // The combo already shows index 0, so currentIndexChanged would not fire. Only activated,
    // which fires even when the index stays the same, can carry this choice, and AttrChoice then
    // drops the stored 9.
    Q_EMIT Control<QComboBox>(&FPage, "cbAttrChoice")->activated(0); // "[all items]" picked again
    EXPECT_EQ(FPage.AttrChoice(), 0);
    FPage.SetAttrChoice(9);
    Q_EMIT Control<TLinkLabel>(&FPage, "cbNoHiddenSystem")->clicked();
    EXPECT_EQ(FPage.AttrChoice(), 2);
}

} // namespace
