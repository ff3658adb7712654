/*
 * Two dialogs for editing the list of file kinds: a manager that shows one row per kind (title and
 * extensions), and a properties editor for one row. The manager keeps a cloned list and its tree
 * rows apart. Add, Modify and Delete change only the rows, and the held list is rebuilt from the
 * rows when Save collects them and writes them to the settings file. Before each exec the manager
 * fills the editor's fields, and the editor's show handler then locks the title and enables Reset
 * Defaults when that title names an installation default. For Add only, the manager lends the
 * editor its tree so the editor can refuse a title already listed.
 */
#include "criteria/FileKindsDialog.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/HelpContexts.h"
#include "search/MessageSink.h"

namespace trawlex {

// ---- The editor

TfFileKindProperties::TfFileKindProperties(TMessageSink& aBoxes, THelpRequest aHelp, QWidget* aParent)
    : QDialog(aParent), FBoxes(aBoxes), FHelp(std::move(aHelp)) {
    setObjectName(QStringLiteral("fFileKindProperties"));
    setWindowTitle(QStringLiteral("File Kind Properties"));
    eTitle = new QLineEdit(this);
    eTitle->setObjectName(QStringLiteral("eTitle"));
    eExtentions = new QLineEdit(this);
    eExtentions->setObjectName(QStringLiteral("eExtentions"));
    eExtentions->setToolTip(QStringLiteral("For example: .txt, .doc, .html"));
    auto* lTitle = new QLabel(QStringLiteral("Title:"), this);
    lTitle->setBuddy(eTitle);
    auto* lExtensions = new QLabel(QStringLiteral("Extensions (comma delimited, e.g. .txt, .exe):"), this);
    lExtensions->setBuddy(eExtentions);

    bDefaults = new QPushButton(QStringLiteral("Rese&t Defaults"), this);
    bHelp = new QPushButton(QStringLiteral("&Help"), this);
    bSave = new QPushButton(QStringLiteral("&Save"), this);
    bSave->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Only Save keeps auto-default, so Enter in either line edit presses Save, and no other button
    // becomes the default when it takes the focus.
    for (QPushButton* button : {bDefaults, bHelp, bSave, bCancel})
        button->setAutoDefault(false);
    bSave->setAutoDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lTitle);
    layout->addWidget(eTitle);
    layout->addWidget(lExtensions);
    layout->addWidget(eExtentions);
    // Half a line of space between the fields and the button row.
    layout->addSpacing(fontMetrics().height() / 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bDefaults);
    buttons->addWidget(bHelp);
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);
    // With a fixed size constraint the dialog takes its layout's size hint, so the title field's
    // minimum width of 60 average characters sets the dialog's width; at 7 pixels per character
    // that is 420 pixels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    eTitle->setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    // Both fields share one handler, so Save follows whichever of them changes.
    connect(eTitle, &QLineEdit::textChanged, this, [this] { eTitleChange(); });
    connect(eExtentions, &QLineEdit::textChanged, this, [this] { eTitleChange(); });
    connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bDefaults, &QPushButton::clicked, this, [this] { bDefaultsClick(); });
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    new QShortcut(QKeySequence(Qt::Key_F1), this, this, [this] { bHelpClick(); });
    setTabOrder(eTitle, eExtentions);
    setTabOrder(eExtentions, bSave);
    setTabOrder(bSave, bCancel);
    setTabOrder(bCancel, bDefaults);
    setTabOrder(bDefaults, bHelp);
}

void TfFileKindProperties::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // Spontaneous show events come from the window system, such as a restore from minimised; only
    // a show the program makes, as exec does, resets the form.
    if (!aEvent->spontaneous())
        FormShow();
}

void TfFileKindProperties::FormShow() {
    eTitleChange();
    // Modify fills the extensions, so the focus lands there; Add clears them, so it lands on the
    // title.
    if (!eExtentions->text().isEmpty())
        eExtentions->setFocus();
    else
        eTitle->setFocus();
    // The title is compared case-blind with each installation default and the loop stops at the
    // first match, so a default named Images matches the title images. A default's title is
    // locked, and only then may Reset Defaults fill in its extensions.
    isdefault = false;
    for (int i = 0; !isdefault && i < DefaultFileKinds().Count(); ++i)
        isdefault = DefaultFileKinds()[i]->Name().compare(eTitle->text(), Qt::CaseInsensitive) == 0;
    eTitle->setEnabled(!isdefault);
    bDefaults->setEnabled(isdefault);
    bDefaults->setToolTip(isdefault ? QStringLiteral("Reset to default value") : QString());
}

void TfFileKindProperties::eTitleChange() {
    bSave->setEnabled(!eTitle->text().isEmpty() && !eExtentions->text().isEmpty());
}

bool TfFileKindProperties::TitleExists(const QString& aTitle) const {
    // With no list lent, every title passes.
    if (!FlvFileKinds)
        return false;
    for (int i = 0; i < FlvFileKinds->topLevelItemCount(); ++i)
        if (FlvFileKinds->topLevelItem(i)->text(0).compare(aTitle, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TfFileKindProperties::bSaveClick() {
    // The trimmed title is written back, so the manager reads it trimmed after accept.
    const QString title = eTitle->text().trimmed();
    eTitle->setText(title);
    if (TitleExists(title)) {
        // A repeated title shows an error and keeps the dialog open, with the title selected for
        // retyping.
        FBoxes.AskUser(SFileKindExists.arg(title), mbOK, mrOk, TMsgDlgType::Error, HelpContextNone);
        eTitle->selectAll();
        eTitle->setFocus();
        return;
    }
    accept();
}

void TfFileKindProperties::bDefaultsClick() {
    // Guarded because the button's enabled state is set only when the form is shown.
    if (!isdefault)
        return;
    const TFileKindList& defaults = DefaultFileKinds();
    // Every default whose name matches the title case-blind writes its extensions, so with several
    // matches the last one wins.
    for (int i = 0; i < defaults.Count(); ++i)
        if (defaults[i]->Name().compare(eTitle->text(), Qt::CaseInsensitive) == 0)
            eExtentions->setText(defaults[i]->Ext());
}

void TfFileKindProperties::bHelpClick() {
    // An empty help callback is skipped, since calling an empty std::function throws.
    if (FHelp)
        FHelp(HelpContextFileKinds);
}

// ---- The manager

TfFileKinds::TfFileKinds(TfFileKindProperties& aEditor, TMessageSink& aBoxes, THelpRequest aHelp,
                         QWidget* aParent)
    : QDialog(aParent), FEditor(aEditor), FBoxes(aBoxes), FHelp(std::move(aHelp)) {
    setObjectName(QStringLiteral("fFileKinds"));
    setWindowTitle(QStringLiteral("File kinds"));
    lvFileKinds = new QTreeWidget(this);
    lvFileKinds->setObjectName(QStringLiteral("lvFileKinds"));
    // The list is flat, single-selection and read-only, so rows change only through the editor.
    lvFileKinds->setRootIsDecorated(false);
    lvFileKinds->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFileKinds->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFileKinds->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFileKinds->setHeaderLabels({QStringLiteral("File Kind"), QStringLiteral("Extensions")});
    lvFileKinds->setUniformRowHeights(true);
    // The filter watches focus entering and leaving the list to update Modify and Delete.
    lvFileKinds->installEventFilter(this);

    bAdd = new QPushButton(QStringLiteral("&Add"), this);
    bModify = new QPushButton(QStringLiteral("&Modify"), this);
    bModify->setEnabled(false);
    bDelete = new QPushButton(QStringLiteral("&Delete"), this);
    bDelete->setEnabled(false);
    bReset = new QPushButton(QStringLiteral("Rese&t"), this);
    bDefaults = new QPushButton(QStringLiteral("&Restore Defaults"), this);
    bHelp = new QPushButton(QStringLiteral("&Help"), this);
    bSave = new QPushButton(QStringLiteral("&Save"), this);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* button : {bAdd, bModify, bDelete, bReset, bDefaults, bHelp, bSave, bCancel})
        button->setAutoDefault(false);
    bSave->setDefault(true);
    bSave->setAutoDefault(true);

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {bAdd, bModify, bDelete, bReset, bDefaults})
        side->addWidget(button);
    side->addStretch(1);
    side->addWidget(bHelp);
    auto* top = new QHBoxLayout;
    top->addWidget(lvFileKinds, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(bSave);
    bottom->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    connect(bAdd, &QPushButton::clicked, this, [this] { bAddClick(); });
    connect(bModify, &QPushButton::clicked, this, [this] { bModifyClick(); });
    // A double-click on a row edits it as Modify does.
    connect(lvFileKinds, &QTreeWidget::itemDoubleClicked, this, [this] { bModifyClick(); });
    connect(bDelete, &QPushButton::clicked, this, [this] { bDeleteClick(); });
    connect(bReset, &QPushButton::clicked, this, [this] { bResetClick(); });
    connect(bDefaults, &QPushButton::clicked, this, [this] { bDefaultsClick(); });
    connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    connect(lvFileKinds, &QTreeWidget::itemSelectionChanged, this, [this] { lvFileKindsSelectItem(); });

    new QShortcut(QKeySequence(Qt::Key_F1), this, this, [this] { bHelpClick(); });
    setTabOrder(lvFileKinds, bAdd);
    setTabOrder(bAdd, bModify);
    setTabOrder(bModify, bDelete);
    setTabOrder(bDelete, bReset);
    setTabOrder(bReset, bDefaults);
    setTabOrder(bDefaults, bHelp);
    setTabOrder(bHelp, bSave);
    setTabOrder(bSave, bCancel);

    const int em = fontMetrics().averageCharWidth();
    // The initial size is 90 average characters by 22 line heights; at 7 by 16 pixels that is 630
    // by 352.
    resize(em * 90, fontMetrics().height() * 22);
    // The size it is made with is the smallest it may get.
    setMinimumSize(size());
}

bool TfFileKinds::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == lvFileKinds) {
        if (aEvent->type() == QEvent::FocusIn)
            lvFileKindsEnter();
        else if (aEvent->type() == QEvent::FocusOut)
            lvFileKindsExit();
    }
    // Every event goes on to the base filter, so the list still handles its own focus changes.
    return QDialog::eventFilter(aWatched, aEvent);
}

void TfFileKinds::AddRow(const QString& aName, const QString& aExt) {
    auto* item = new QTreeWidgetItem(lvFileKinds, {aName, aExt});
    // The tooltip shows the whole extensions list when its column is too narrow.
    item->setToolTip(1, aExt);
}

void TfFileKinds::FitColumns() {
    // Only the title column is sized to fit; the header's last section stretches by default and
    // takes the rest.
    lvFileKinds->resizeColumnToContents(0);
}

void TfFileKinds::SetFileKindList(const TFileKindList& aList) {
    // The held list is a clone, so later edits never touch the caller's list.
    FFileKindList = aList.Clone();
    lvFileKinds->clear();
    for (int i = 0; i < FFileKindList.Count(); ++i)
        AddRow(FFileKindList[i]->Name(), FFileKindList[i]->Ext());
    FitColumns();
}

void TfFileKinds::Initialize() {
    lvFileKinds->clear();
    // The rows are emptied and the held list becomes the installation defaults; rows appear again
    // only through a later SetFileKindList.
    ResetFileKinds(&FFileKindList);
}

void TfFileKinds::CollectFileKinds() {
    // The list is rebuilt from scratch, so deleted rows drop out and the kinds follow the row
    // order.
    FFileKindList.Clear();
    for (int i = 0; i < lvFileKinds->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvFileKinds->topLevelItem(i);
        FFileKindList.AddNew(item->text(0), item->text(1));
    }
}

void TfFileKinds::bAddClick() {
    // The fields are set before exec; the editor's show handler then works out the title lock and
    // Reset Defaults from this title.
    FEditor.eTitle->setText(SNewFileKind);
    FEditor.eExtentions->clear();
    FEditor.eTitle->setEnabled(true);
    FEditor.bDefaults->setEnabled(false);
    FEditor.bDefaults->setToolTip(QString());
    FEditor.eTitle->selectAll();
    // The tree is lent only for the span of exec, so the duplicate check sees every current row,
    // including unsaved adds, and the editor holds no pointer afterwards.
    FEditor.SetlvFileKinds(lvFileKinds);
    const int result = FEditor.exec();
    FEditor.SetlvFileKinds(nullptr);
    if (result != QDialog::Accepted)
        return;
    // The editor's Save has already trimmed the title; the extensions are trimmed and passed
    // through NormalizeExtensionList before they form the new row.
    AddRow(FEditor.eTitle->text(), NormalizeExtensionList(FEditor.eExtentions->text().trimmed()));
    FitColumns();
}

void TfFileKinds::bModifyClick() {
    QTreeWidgetItem* item = lvFileKinds->currentItem();
    // Without a current row, as after a delete, nothing is edited.
    if (!item)
        return;
    FEditor.eTitle->setText(item->text(0));
    FEditor.eExtentions->setText(item->text(1));
    FEditor.eExtentions->selectAll();
    // Modify runs no duplicate check, so keeping the row's own title is not refused.
    FEditor.SetlvFileKinds(nullptr);
    if (FEditor.exec() != QDialog::Accepted)
        return;
    const QString ext = NormalizeExtensionList(FEditor.eExtentions->text().trimmed());
    item->setText(0, FEditor.eTitle->text().trimmed());
    item->setText(1, ext);
    // Text and tooltip come from the same normalised string, so they agree.
    item->setToolTip(1, ext);
    FitColumns();
}

void TfFileKinds::bDeleteClick() {
    if (QTreeWidgetItem* item = lvFileKinds->currentItem())
        delete item;
}

void TfFileKinds::bResetClick() {
    // The default answer is No. Reset rebuilds the rows from the held list, which changes only
    // through SetFileKindList, Initialize or Save, so every row edit made since then is dropped.
    if (FBoxes.AskUser(SFileKindsResetQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Warning, HelpContextNone) !=
        mrYes)
        return;
    // A separate copy is passed so SetFileKindList never reads from the list it is replacing.
    const TFileKindList copy = FFileKindList.Clone();
    SetFileKindList(copy);
}

void TfFileKinds::bDefaultsClick() {
    if (FBoxes.AskUser(SFileKindsDefaultsQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Warning,
                       HelpContextNone) != mrYes)
        return;
    TFileKindList defaults;
    // The defaults load into a local list first, so on failure only the error shows and the rows
    // and the held list stay as they were.
    if (!ResetFileKinds(&defaults)) {
        FBoxes.AskUser(SFileKindsDefaultsFailed, mbOK, mrOk, TMsgDlgType::Error, HelpContextNone);
        return;
    }
    // The defaults replace the rows and the held list, but they reach the file only through Save.
    SetFileKindList(defaults);
}

void TfFileKinds::bSaveClick() {
    // The rows are collected first, so the file gets the list as shown, in row order.
    CollectFileKinds();
    SaveFileKinds(FFileKindsSettingsFilename, &FFileKindList);
    accept();
}

void TfFileKinds::bHelpClick() {
    if (FHelp)
        FHelp(HelpContextFileKinds);
}

void TfFileKinds::lvFileKindsEnter() {
    // On focus in, Modify and Delete follow whether the list has a current row.
    const bool current = lvFileKinds->currentItem() != nullptr;
    bModify->setEnabled(current);
    bDelete->setEnabled(current);
}

void TfFileKinds::lvFileKindsExit() {
    // Leaving the list disables them only when no row is current, so the buttons stay usable after
    // tabbing to them.
    if (!lvFileKinds->currentItem()) {
        bModify->setEnabled(false);
        bDelete->setEnabled(false);
    }
}

void TfFileKinds::lvFileKindsSelectItem() {
    // Any selection change enables both buttons; Modify and Delete each return when no row is
    // current.
    bModify->setEnabled(true);
    bDelete->setEnabled(true);
}

} // namespace trawlex
