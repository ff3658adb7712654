// Pictures of the main window's dialogs, the help window and the tray icon's
// menu: dialog_shots <folder> [prefix] [help folder] (scripts/screenshots.sh
// runs it under Xvfb at two screen sizes and scales).
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include "core/FileKinds.h"
#include "criteria/FileKindsDialog.h"
#include "mainwindow/AboutForm.h"
#include "mainwindow/ColumnsDialog.h"
#include "mainwindow/Help.h"
#include "mainwindow/MessageBoxes.h"
#include "mainwindow/SavedSearchSettings.h"
#include "mainwindow/tray/TrayMenu.h"
#include "search/ResultRows.h"
#include "Pictures.h"
#include "Settle.h"

using namespace trawlex;

// Arguments are the picture folder (default "."), a name prefix and the help folder (default
// "help/").
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    tools::TPictures pictures;
    pictures.Open(folder, prefix);
    // Each picture is the widget's own painting, saved as <folder>/<prefix><name>.png. A write
    // failure is counted, and the widget is hidden again afterwards.
    const auto shoot = [&](QWidget* aWidget, const char* aName) {
        aWidget->show();
        tools::SettleOnScreen(aWidget);
        pictures.Widget(aWidget, QString::fromLatin1(aName));
        aWidget->hide();
    };
    // The kinds dialog takes the properties editor, so the editor is built first.
    TMessageBoxes boxes;
    TfFileKindProperties editor(boxes, {});
    TfFileKinds kinds(editor, boxes, {});
    kinds.SetFileKindList(DefaultFileKinds());
    shoot(&kinds, "file-kinds");
    // The editor is filled with the first default kind so its picture shows real values.
    editor.eTitle->setText(DefaultFileKinds()[0]->Name());
    editor.eExtentions->setText(DefaultFileKinds()[0]->Ext());
    shoot(&editor, "file-kind-properties");
    TResultRows rows;
    // The columns dialog works over an empty row set, and FormShow prepares it before the shot.
    TfrmColumns columns(rows, {});
    columns.FormShow();
    shoot(&columns, "columns");
    TfrmAbout about({});
    shoot(&about, "about");
    TfSavedSearchSettings saved({});
    saved.SetSettingsFileName(QDir::tempPath() + QStringLiteral("/shots/settings.tvx"));
    shoot(&saved, "saved-search-settings");
    THelpWindow help(QString::fromUtf8(argc > 3 ? argv[3] : "help/"));
    help.ShowPage(QStringLiteral("options.html"));
    shoot(&help, "help");
    QMenu tray;
    // Both callbacks do nothing, since the menu is only pictured. The popup at the screen's centre
    // makes it visible before the grab.
    FillTrayMenu(
        tray, [] {}, [] {});
    tray.popup(QGuiApplication::primaryScreen()->availableGeometry().center());
    shoot(&tray, "tray-menu");
    // Exits with 1 if any picture could not be written.
    return pictures.Failures() == 0 ? 0 : 1;
}
