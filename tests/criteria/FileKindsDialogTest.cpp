// The file-kind manager and its editor: adding refuses a title that is
// there in any letter case and stores the normalised extensions, a default
// kind keeps its title and gets its extensions back, Delete and Cancel leave
// the held list alone, Reset returns to the last given or restored list, and
// Save writes the kinds file (or removes it for the defaults).
#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/FileKinds.h"
#include "core/LineFiles.h"
#include "criteria/DriveFormFakes.h"
#include "criteria/FileKindsDialog.h"

namespace trawlex {
namespace {

using test::TFakeMessages;

struct TDialogs {
    TFakeMessages Boxes;
    QList<int> Help;
    TfFileKindProperties Editor{Boxes, [this](int aContext) { Help.append(aContext); }};
    TfFileKinds Manager{Editor, Boxes, [this](int aContext) { Help.append(aContext); }};

    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Manager.lvFileKinds->topLevelItemCount(); ++i)
            rows.append(Manager.lvFileKinds->topLevelItem(i)->text(0) + u'=' +
                        Manager.lvFileKinds->topLevelItem(i)->text(1));
        return rows;
    }
    void Select(int aRow) { Manager.lvFileKinds->setCurrentItem(Manager.lvFileKinds->topLevelItem(aRow)); }
    // Runs aCommand; aInEditor acts while the editor is shown.
    void WithEditor(const std::function<void()>& aCommand, const std::function<void(TfFileKindProperties&)>& aInEditor) {
        bool shown = false;
        QTimer::singleShot(0, &Editor, [&] {
            shown = Editor.isVisible();
            aInEditor(Editor);
            if (Editor.isVisible())
                Editor.reject();
        });
        aCommand();
        EXPECT_TRUE(shown);
    }
};

TFileKindList Kinds(std::initializer_list<std::pair<const char*, const char*>> aKinds) {
    TFileKindList list;
    for (const auto& [name, ext] : aKinds)
        list.AddNew(QString::fromUtf8(name), QString::fromUtf8(ext));
    return list;
}

TEST(FileKindsDialog, AddRefusesATitleThatIsThereAndNormalisesExtensions) {
    TDialogs d;
    d.Manager.SetFileKindList(Kinds({{"new FILE kind", ".a"}}));
    d.WithEditor([&] { d.Manager.bAddClick(); },
                 [&](TfFileKindProperties& aEditor) {
                     EXPECT_EQ(aEditor.eTitle->text(), SNewFileKind);
                     EXPECT_TRUE(aEditor.eTitle->isEnabled());
                     EXPECT_FALSE(aEditor.bDefaults->isEnabled());
                     EXPECT_FALSE(aEditor.bSave->isEnabled()); // no extensions yet
                     // "txt" gives way to the dotted ".TXT" already there; ".Txt" repeats it.
                     aEditor.eExtentions->setText(QStringLiteral(" txt, .TXT,,doc, .Txt "));
                     EXPECT_TRUE(aEditor.bSave->isEnabled());
                     aEditor.bSave->click();
                     EXPECT_TRUE(aEditor.isVisible()); // refused
                     aEditor.eTitle->setText(QStringLiteral("  Notes  "));
                     aEditor.bSave->click();
                 });
    EXPECT_EQ(d.Boxes.Questions, QStringList{SFileKindExists.arg(SNewFileKind)});
    EXPECT_EQ(d.Rows(), (QStringList{"new FILE kind=.a", "Notes=.doc,.TXT"}));
    // The held list changes only on Save.
    EXPECT_EQ(d.Manager.FileKindList().Count(), 1);
}

TEST(FileKindsDialog, ModifyKeepsADefaultTitleAndRestoresItsExtensions) {
    TDialogs d;
    const TFileKindList& defaults = DefaultFileKinds();
    TFileKindList list = Kinds({{"Mine", ".m"}});
    list.AddNew(defaults[0]->Name().toUpper(), QStringLiteral(".x"));
    d.Manager.SetFileKindList(list);
    d.Select(1);
    EXPECT_TRUE(d.Manager.bModify->isEnabled());
    d.WithEditor([&] { d.Manager.bModifyClick(); },
                 [&](TfFileKindProperties& aEditor) {
                     EXPECT_TRUE(aEditor.IsDefault());
                     EXPECT_FALSE(aEditor.eTitle->isEnabled());
                     EXPECT_EQ(aEditor.bDefaults->toolTip(), QStringLiteral("Reset to default value"));
                     aEditor.bDefaults->click();
                     EXPECT_EQ(aEditor.eExtentions->text(), defaults[0]->Ext());
                     aEditor.bSave->click();
                 });
    EXPECT_EQ(d.Rows().value(1), defaults[0]->Name().toUpper() + u'=' + NormalizeExtensionList(defaults[0]->Ext()));
    // Modify makes no title check: a kind may take another one's title.
    d.Select(0);
    d.WithEditor([&] { d.Manager.bModifyClick(); },
                 [&](TfFileKindProperties& aEditor) {
                     EXPECT_FALSE(aEditor.IsDefault());
                     aEditor.eTitle->setText(defaults[0]->Name());
                     aEditor.bSave->click();
                 });
    EXPECT_TRUE(d.Boxes.Questions.isEmpty());
    EXPECT_EQ(d.Rows().value(0).section(u'=', 0, 0), defaults[0]->Name());
}

TEST(FileKindsDialog, DeleteResetAndRestoreDefaults) {
    TDialogs d;
    const TFileKindList given = Kinds({{"A", ".a"}, {"B", ".b"}});
    d.Manager.SetFileKindList(given);
    EXPECT_FALSE(d.Manager.bDelete->isEnabled());
    d.Manager.bDeleteClick(); // no current row: nothing
    EXPECT_EQ(d.Rows().size(), 2);
    d.Select(0);
    d.Manager.bDelete->click();
    EXPECT_EQ(d.Rows(), QStringList{"B=.b"});
    EXPECT_TRUE(d.Manager.FileKindList().Equal(given)); // Cancel would discard the deletion

    d.Boxes.Answer = mrNo;
    d.Manager.bReset->click();
    EXPECT_EQ(d.Rows(), QStringList{"B=.b"});
    d.Boxes.Answer = mrYes;
    d.Manager.bReset->click();
    EXPECT_EQ(d.Rows(), (QStringList{"A=.a", "B=.b"}));

    d.Manager.bDefaults->click();
    EXPECT_TRUE(d.Manager.FileKindList().Equal(DefaultFileKinds()));
    d.Select(0);
    d.Manager.bDelete->click();
    d.Manager.bReset->click(); // back to the defaults, not to the list given
    EXPECT_EQ(d.Rows().size(), DefaultFileKinds().Count());
    EXPECT_EQ(d.Boxes.Questions,
              (QStringList{SFileKindsResetQuestion, SFileKindsResetQuestion, SFileKindsDefaultsQuestion,
                           SFileKindsResetQuestion}));
}

TEST(FileKindsDialog, SaveWritesTheKindsFileAndTheDefaultsRemoveIt) {
    test::TTempTree tree;
    TDialogs d;
    const QString file = tree.Path(QStringLiteral("settings.tvx.fk"));
    d.Manager.SetFileKindsSettingsFilename(file);
    d.Manager.SetFileKindList(Kinds({{"A", ".a"}}));
    d.Manager.bSave->click();
    EXPECT_EQ(d.Manager.result(), QDialog::Accepted);
    TFileKindList read;
    ASSERT_TRUE(LoadFileKinds(file, &read));
    EXPECT_TRUE(read.Equal(Kinds({{"A", ".a"}})));

    d.Manager.SetFileKindList(DefaultFileKinds());
    d.Manager.bSave->click();
    EXPECT_FALSE(FileExists(file));
    d.Manager.bHelp->click();
    d.Editor.bHelp->click();
    EXPECT_EQ(d.Help, (QList<int>{360, 360}));
}

} // namespace
} // namespace trawlex
