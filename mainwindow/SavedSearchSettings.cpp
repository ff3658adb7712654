/*
 * Implements a dialog that edits the default folder for saved searches. The constructor builds the
 * widgets; Save accepts and Cancel rejects, and the caller reads eDefaultSaveSearchFolder itself.
 * On a show from the program, TntFormShow fills an empty edit with the settings file's folder plus
 * "Searches/" and creates that folder, so SetSettingsFileName has to be called before showing. The
 * folder button asks FChooser, a non-native directory dialog unless SetFolderChooser replaces it.
 */
#include "mainwindow/SavedSearchSettings.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "core/HelpContexts.h"
#include "core/LineFiles.h"

namespace trawlex {

TfSavedSearchSettings::TfSavedSearchSettings(THelpRequest aHelp, QWidget* aParent)
    : QDialog(aParent), FHelp(std::move(aHelp)) {
    setObjectName(QStringLiteral("fSavedSearchSettings"));
    setWindowTitle(QStringLiteral("Saved search settings"));
    auto* group = new QGroupBox(QStringLiteral("Default save search folder:"), this);
    group->setToolTip(QStringLiteral("The search will be saved in this folder by default"));
    eDefaultSaveSearchFolder = new QLineEdit(group);
    eDefaultSaveSearchFolder->setObjectName(QStringLiteral("eDefaultSaveSearchFolder"));
    eDefaultSaveSearchFolder->setToolTip(group->toolTip());
    bSelectFolder = new QPushButton(group);
    bSelectFolder->setObjectName(QStringLiteral("bSelectFolder"));
    bSelectFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    bSelectFolder->setToolTip(SSelectShortcutFolder);
    // Turning off auto-default keeps Enter in the edit from pressing the folder button, so Enter
    // reaches Save, the default button.
    bSelectFolder->setAutoDefault(false);
    auto* row = new QHBoxLayout(group);
    row->addWidget(eDefaultSaveSearchFolder, 1);
    row->addWidget(bSelectFolder);

    bHelp = new QPushButton(QStringLiteral("&Help"), this);
    bSave = new QPushButton(QStringLiteral("&Save"), this);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bHelp->setAutoDefault(false);
    bCancel->setAutoDefault(false);
    bSave->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bHelp);
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(bSelectFolder, &QPushButton::clicked, this, [this] { bSelectFolderClick(); });
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    connect(bSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // F1 anywhere in the dialog does what the Help button does.
    new QShortcut(QKeySequence(Qt::Key_F1), this, this, [this] { bHelpClick(); });
    // Tab goes edit, folder button, Save, Cancel and only then Help, although Help is placed on
    // the left.
    setTabOrder(eDefaultSaveSearchFolder, bSelectFolder);
    setTabOrder(bSelectFolder, bSave);
    setTabOrder(bSave, bCancel);
    setTabOrder(bCancel, bHelp);

    FChooser = [](QWidget* aParent, const QString& aCaption, const QString& aStart) {
        return QFileDialog::getExistingDirectory(aParent, aCaption, aStart,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    setMinimumSize(398, 139);
    // The width is 80 average characters of the dialog font, but never below the 398 minimum; the
    // height comes from the layout.
    resize(std::max(398, fontMetrics().averageCharWidth() * 80), sizeHint().height());
}

void TfSavedSearchSettings::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // Spontaneous shows come from the window system, such as a restore, so the defaults and folder
    // creation are not run again for them.
    if (!aEvent->spontaneous())
        TntFormShow();
}

void TfSavedSearchSettings::TntFormShow() {
    // Example: "/a/b/settings.ini" cuts to "/a/b/" and gives "/a/b/Searches/". A name without '/'
    // gives left(0), so the result is the relative "Searches/".
    if (eDefaultSaveSearchFolder->text().isEmpty())
        eDefaultSaveSearchFolder->setText(FSettingsFileName.left(FSettingsFileName.lastIndexOf(u'/') + 1) +
                                          SearchesSubfolder);
    const QString folder = eDefaultSaveSearchFolder->text();
    // Whatever folder is in the edit, filled in or typed, is created; the result is not checked.
    if (!folder.isEmpty())
        ForceDirectories(folder); // does nothing when it exists

}

void TfSavedSearchSettings::bSelectFolderClick() {
    // Without a chooser, or when the chooser is cancelled, the edit is left unchanged.
    QString chosen = FChooser ? FChooser(this, SSelectShortcutFolder, eDefaultSaveSearchFolder->text()) : QString();
    if (chosen.isEmpty())
        return;
    // The trailing '/' is added so a chosen folder has the same form as the filled-in default.
    if (!chosen.endsWith(u'/'))
        chosen += u'/';
    eDefaultSaveSearchFolder->setText(chosen);
}

void TfSavedSearchSettings::bHelpClick() {
    // Without a help callback, the button and F1 do nothing.
    if (FHelp)
        FHelp(HelpContextSavedSearch);
}

} // namespace trawlex
