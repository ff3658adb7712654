// The file-kind panel with the content search beside it: the two kind lists
// exclude each other, the documents kind follows the search text and "Scan
// all file kinds", and typed extensions take their stored form.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "CriteriaTestHost.h"
#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "criteria/ContentsGroup.h"
#include "criteria/FileKindPanel.h"
#include "criteria/FindControl.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// Matches the name of a default kind, in its own letter case.
const QString Music = QStringLiteral("Music");

// The contents group and the kind panel sit side by side in one widget and are linked both ways.
// This lets the search text and scan-all change the documents kind, and lets the panel's ticks
// change scan-all.
class FileKindPanelTest : public testing::Test {
protected:
    TCriteriaTestHost FHost;
    TPartWindow FWindow;
    QWidget* FParts = new QWidget;
    TContentsGroup* FContents = new TContentsGroup(FHost, FParts);
    TFileKindPanel* FPanel = new TFileKindPanel(FHost, FParts);

    // The two parts are linked before the lists are filled. The window must show the parts before
    // any test runs.
    void SetUp() override {
        auto* layout = new QVBoxLayout(FParts);
        layout->addWidget(FContents);
        layout->addWidget(FPanel);
        FContents->SetFileKindPanel(FPanel);
        FPanel->SetContentsGroup(FContents);
        FPanel->FillFileKindLists(DefaultFileKinds());
        ASSERT_TRUE(FWindow.Show(FParts));
    }

    // Enters the text into the content search box, the control the documents kind follows.
    void Type(const QString& aText) { TypeInto(Control<THistoryComboBox>(FContents, "eRegEx"), aText); }
    // Matches the exact name and case and returns the first hit, or null when there is none.
    // Ticked and Greyed use the result unchecked, so they need a name that is in the list.
    static QListWidgetItem* Item(QListWidget* aList, const QString& aName) {
        const auto found = aList->findItems(aName, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The user ticks or unticks an item (the list reports it as a change).
    static void UserTick(QListWidget* aList, const QString& aName, bool aTicked) {
        QListWidgetItem* item = Item(aList, aName);
        ASSERT_NE(item, nullptr);
        // A greyed item is disabled, and the user could not tick it. The test refuses to do so
        // too.
        ASSERT_TRUE(item->flags() & Qt::ItemIsEnabled);
        item->setCheckState(aTicked ? Qt::Checked : Qt::Unchecked);
    }
    static bool Ticked(QListWidget* aList, const QString& aName) {
        return Item(aList, aName)->checkState() == Qt::Checked;
    }
    static bool Greyed(QListWidget* aList, const QString& aName) {
        return !(Item(aList, aName)->flags() & Qt::ItemIsEnabled);
    }
    // Both lists are found by object name. Control aborts if a name is missing.
    QListWidget* Show() const { return Control<QListWidget>(FPanel, "lbShowFileKinds"); }
    QListWidget* DontShow() const { return Control<QListWidget>(FPanel, "lbDontShowFileKinds"); }
};

TEST_F(FileKindPanelTest, CaptionsAndHints) {
    EXPECT_EQ(Control<QGroupBox>(FPanel, "gbShowFileKinds")->title(),
              "Only show files with these extensions:");
    EXPECT_EQ(Control<QGroupBox>(FPanel, "gbDontShowFileKinds")->title(),
              "Do not show files with these extensions:");
    EXPECT_EQ(Control<THistoryComboBox>(FPanel, "eExtInc")->toolTip(), "For example: .txt, .doc, .html");
    EXPECT_EQ(Control<THistoryComboBox>(FPanel, "eExtExc")->toolTip(), "For example: .tmp, .temp");
    EXPECT_EQ(Control<QLabel>(FPanel, "lShowFileKinds")->text(), "Also show these file kinds:");
    EXPECT_EQ(Control<QLabel>(FPanel, "lDontShowFileKinds")->text(), "Do not show these file kinds:");
    EXPECT_EQ(Show()->toolTip(), "Only the ticked items are searched");
    EXPECT_EQ(DontShow()->toolTip(), "All items are searched except the ticked items");
    // The label's buddy is the show list, so its mnemonic moves focus there.
    EXPECT_EQ(Control<QLabel>(FPanel, "lShowFileKinds")->buddy(), Show());
    EXPECT_TRUE(Control<THistoryComboBox>(FPanel, "eExtInc")->IsSorted());
    EXPECT_TRUE(Control<THistoryComboBox>(FPanel, "eExtExc")->IsSorted());
}

// "archives" sorts first because the order ignores case. Seven rows are the six defaults plus it.
// The ticks made beforehand are cleared, and every item is enabled again.
TEST_F(FileKindPanelTest, FillingSortsAndClearsTicks) {
    const QStringList sorted = {"Documents (Word Processing, Spreadsheets, etc.)",
                                "Music",
                                "Pictures and Photos",
                                "Programs",
                                "Video",
                                "Web Documents"};
    UserTick(Show(), Music, true);
    UserTick(DontShow(), "Video", true);
    TFileKindList kinds = DefaultFileKinds();
    kinds.AddNew("archives", ".zip");
    // Counts are reset just before the fill, so the zero below shows that filling the lists does
    // not ask for a new description.
    FHost.ResetCounts();
    FPanel->FillFileKindLists(kinds);
    for (QListWidget* list : {Show(), DontShow()}) {
        ASSERT_EQ(list->count(), 7);
        EXPECT_EQ(list->item(0)->text(), "archives"); // case-blind order
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list->item(i + 1)->text(), sorted[i]);
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
            EXPECT_TRUE(list->item(i)->flags() & Qt::ItemIsEnabled);
        }
    }
    EXPECT_EQ(FHost.Descriptions, 0);
}

// Ticking a kind in one list disables that kind in the other. Unticking enables it again. This
// works in both directions.
TEST_F(FileKindPanelTest, TickedKindIsGreyedInTheOtherList) {
    UserTick(Show(), Music, true);
    EXPECT_FALSE(Ticked(DontShow(), Music));
    EXPECT_TRUE(Greyed(DontShow(), Music));
    UserTick(Show(), Music, false);
    EXPECT_FALSE(Greyed(DontShow(), Music));

    UserTick(DontShow(), "Video", true);
    EXPECT_TRUE(Greyed(Show(), "Video"));
    UserTick(DontShow(), "Video", false);
    EXPECT_FALSE(Greyed(Show(), "Video"));
}

// The show list decides scan-all: it turns on only when that list holds no tick at all. The
// documents kind counts like any other kind.
TEST_F(FileKindPanelTest, ShowListTicksScanAll) {
    Type("needle");
    // The documents kind came with the text; ticking Music beside it keeps scan-all off.
    ASSERT_TRUE(Ticked(Show(), DocumentsKindName()));
    UserTick(Show(), Music, true);
    EXPECT_FALSE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
    // Unticking the documents kind with Music left changes nothing.
    UserTick(Show(), DocumentsKindName(), false);
    EXPECT_FALSE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
    FHost.ResetCounts();
    // The last ticked kind goes: all kinds are scanned.
    UserTick(Show(), Music, false);
    EXPECT_TRUE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
    EXPECT_FALSE(Ticked(Show(), DocumentsKindName()));
    // At least one new description follows the change.
    EXPECT_GE(FHost.Descriptions, 1);
    // Ticking the documents kind turns it off again.
    UserTick(Show(), DocumentsKindName(), true);
    EXPECT_FALSE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
    EXPECT_TRUE(Greyed(DontShow(), DocumentsKindName()));
}

// Ticks in the don't-show list never change scan-all. After a tick and an untick there, scan-all
// stays checked.
TEST_F(FileKindPanelTest, DontShowListLeavesScanAllAlone) {
    Type("needle");
    Control<QCheckBox>(FContents, "cbScanAll")->setChecked(true);
    UserTick(DontShow(), Music, true);
    UserTick(DontShow(), Music, false);
    EXPECT_TRUE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
}

// Text in the search box ticks the documents kind in the show list and greys it in the other list.
// Scan-all removes that tick, and unchecking scan-all puts it back.
TEST_F(FileKindPanelTest, DocumentsKindFollowsTheSearchText) {
    const QString documents = DocumentsKindName();
    Type("needle");
    EXPECT_TRUE(Ticked(Show(), documents));
    EXPECT_TRUE(Greyed(DontShow(), documents));

    Control<QCheckBox>(FContents, "cbScanAll")->setChecked(true);
    EXPECT_FALSE(Ticked(Show(), documents));
    EXPECT_FALSE(Greyed(DontShow(), documents));

    Control<QCheckBox>(FContents, "cbScanAll")->setChecked(false);
    EXPECT_TRUE(Ticked(Show(), documents));

    // Empty text clears scan-all, disables the case and help controls, and removes the documents
    // tick.
    Type("");
    EXPECT_FALSE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(FContents, "cbCaseSensitive")->isEnabled());
    EXPECT_FALSE(Control<TLinkLabel>(FContents, "lRegExHelp")->isEnabled());
    // The tick the text made goes with it, in the expert layout too.
    EXPECT_FALSE(Ticked(Show(), documents));
}

// Typing text moves the documents kind from hidden to shown. It is unticked in the don't-show
// list, which then greys it, and ticked in the show list.
TEST_F(FileKindPanelTest, DocumentsKindTickedForHidingIsFreedBySelecting) {
    const QString documents = DocumentsKindName();
    UserTick(DontShow(), documents, true);
    ASSERT_TRUE(Greyed(Show(), documents));
    Type("needle");
    EXPECT_FALSE(Ticked(DontShow(), documents));
    EXPECT_TRUE(Greyed(DontShow(), documents));
    EXPECT_TRUE(Ticked(Show(), documents));
    EXPECT_FALSE(Greyed(Show(), documents));
}

// In the easy layout, new text ticks the documents kind again even after scan-all was checked.
// Emptying the text removes the tick and enables the kind in the don't-show list.
TEST_F(FileKindPanelTest, EasyLayoutAlwaysSearchesDocuments) {
    FHost.Easy = true;
    const QString documents = DocumentsKindName();
    Type("n");
    Control<QCheckBox>(FContents, "cbScanAll")->setChecked(true);
    Type("needle");
    EXPECT_TRUE(Ticked(Show(), documents));
    Type("");
    EXPECT_FALSE(Ticked(Show(), documents));
    EXPECT_FALSE(Greyed(DontShow(), documents));
}

// Kinds whose names differ only in case are told apart: ticking one greys
// its own namesake in the other list, not the first case-blind match.
TEST_F(FileKindPanelTest, TickGreysOnlyTheExactNameInTheOtherList) {
    TFileKindList kinds = DefaultFileKinds();
    kinds.AddNew("music", ".mod");
    FPanel->FillFileKindLists(kinds);
    UserTick(Show(), "music", true);
    // MatchFixedString ignores case, so both "Music" and "music" are found. Only the lowercase one
    // may be greyed.
    const auto musics = DontShow()->findItems(Music, Qt::MatchFixedString);
    ASSERT_EQ(musics.size(), 2);
    for (const QListWidgetItem* item : musics)
        EXPECT_EQ(!(item->flags() & Qt::ItemIsEnabled), item->text() == "music")
            << item->text().toStdString();
    UserTick(Show(), "music", false);
    for (const QListWidgetItem* item : musics)
        EXPECT_TRUE(item->flags() & Qt::ItemIsEnabled) << item->text().toStdString();
}

// A stored search may tick a kind in both lists; the next tick the user
// makes in the show list unticks and greys it in the other.
TEST_F(FileKindPanelTest, KindTickedInBothListsIsFreedFromTheOtherByTheNextTick) {
    // The record ticks Music in both lists at once. ShowSettings leaves that pair as it is until
    // the user next ticks in the show list.
    TSearchSettings record;
    ResetSearchSettings(record);
    record.ShowFileKinds = QStringList{Music};
    record.DontShowFileKinds = QStringList{Music};
    FPanel->ShowSettings(record, DefaultFileKinds());
    ASSERT_TRUE(Ticked(DontShow(), Music));
    // Ticking Video, which has nothing to do with Music, is enough to apply the rule to every
    // shown kind, Music included.
    UserTick(Show(), "Video", true);
    EXPECT_FALSE(Ticked(DontShow(), Music));
    EXPECT_TRUE(Greyed(DontShow(), Music));
    EXPECT_TRUE(Ticked(Show(), Music));
    UserTick(Show(), Music, false);
    EXPECT_FALSE(Greyed(DontShow(), Music));
    EXPECT_FALSE(Ticked(DontShow(), Music));
}

// The record's kinds are ticked case-blind without a rule, a name no kind
// has ticks nothing, and they come back in list order with the kinds' own names.
TEST_F(FileKindPanelTest, RecordKindsTickedWithoutRulesAndGrabbedInListOrder) {
    // "VIDEO" and "music" tick Video and Music, and "gone" matches nothing. Reading back gives the
    // kinds' own names in list order. The Music tick in the don't-show list stays and is not
    // greyed, and no description is asked for.
    TSearchSettings record;
    ResetSearchSettings(record);
    record.ShowFileKinds = QStringList{"VIDEO", "music", "gone"};
    record.DontShowFileKinds = QStringList{"Music"};
    FHost.ResetCounts();
    FPanel->ShowSettings(record, DefaultFileKinds());
    TSearchSettings grabbed;
    ResetSearchSettings(grabbed);
    FPanel->GrabSettings(grabbed, false);
    EXPECT_EQ(grabbed.ShowFileKinds, (QStringList{"Music", "Video"}));
    EXPECT_EQ(grabbed.DontShowFileKinds, QStringList{"Music"});
    TDescriptionInput described;
    FPanel->DescribeSettings(described);
    EXPECT_EQ(described.ShowFileKinds, (QStringList{"Music", "Video"}));
    EXPECT_EQ(described.DontShowFileKinds, QStringList{"Music"});
    EXPECT_FALSE(Greyed(DontShow(), Music));
    EXPECT_FALSE(Control<QCheckBox>(FContents, "cbScanAll")->isChecked());
    EXPECT_EQ(FHost.Descriptions, 0);
}

// Leaving the box turns the typed text into the stored form. Items are split on commas and spaces,
// and empty ones are dropped. A dotless item gains its dot, and "txt" merges into the ".TXT"
// already there. The result is sorted without regard to case, so "txt, .TXT doc" becomes
// ".doc,.TXT".
TEST_F(FileKindPanelTest, ExtensionBoxesTakeTheStoredFormWhenLeft) {
    const struct {
        THistoryComboBox* Box;
        const char* Typed;
        const char* Stored;
    } cases[] = {
        {Control<THistoryComboBox>(FPanel, "eExtInc"), "txt, .TXT doc", ".doc,.TXT"},
        {Control<THistoryComboBox>(FPanel, "eExtExc"), ",,.a", ".a"},
        {Control<THistoryComboBox>(FPanel, "eExtExc"), "a b", ".a,.b"},
        {Control<THistoryComboBox>(FPanel, "eExtInc"), "", ""},
    };
    for (const auto& c : cases) {
        c.Box->setFocus(Qt::MouseFocusReason);
        c.Box->setEditText(c.Typed);
        FHost.ResetCounts();
        // Moving focus out of the box triggers the normalising. Each leave asks for exactly one
        // description, even for empty text.
        FWindow.Leave();
        EXPECT_EQ(c.Box->currentText(), c.Stored) << c.Typed;
        EXPECT_EQ(FHost.Descriptions, 1);
    }
}

} // namespace
