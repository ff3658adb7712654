// Pictures of the main window's dialogs: DialogShots <folder>.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QPixmap>

#include "core/FileKinds.h"
#include "criteria/FileKindsDialog.h"
#include "mainwindow/AboutForm.h"
#include "mainwindow/ColumnsDialog.h"
#include "mainwindow/Help.h"
#include "mainwindow/MessageBoxes.h"
#include "mainwindow/SavedSearchSettings.h"
#include "search/ResultRows.h"

using namespace trawlex;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    const auto shoot = [&](QWidget* aWidget, const char* aName) {
        aWidget->show();
        QApplication::processEvents();
        aWidget->grab().save(folder + u'/' + QString::fromLatin1(aName) + QStringLiteral(".png"));
        aWidget->hide();
    };
    TMessageBoxes boxes;
    TfFileKindProperties editor(boxes, {});
    TfFileKinds kinds(editor, boxes, {});
    kinds.SetFileKindList(DefaultFileKinds());
    shoot(&kinds, "file-kinds");
    editor.eTitle->setText(DefaultFileKinds()[0]->Name());
    editor.eExtentions->setText(DefaultFileKinds()[0]->Ext());
    shoot(&editor, "file-kind-properties");
    TResultRows rows;
    TfrmColumns columns(rows, {});
    columns.FormShow();
    shoot(&columns, "columns");
    TfrmAbout about({});
    shoot(&about, "about");
    TfSavedSearchSettings saved({});
    saved.SetSettingsFileName(QDir::tempPath() + QStringLiteral("/shots/settings.tvx"));
    shoot(&saved, "saved-search-settings");
    THelpWindow help(QString::fromUtf8(argc > 2 ? argv[2] : "help/"));
    help.ShowPage(QStringLiteral("options.html"));
    shoot(&help, "help");
    return 0;
}
