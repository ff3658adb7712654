// Saves pictures of the commands on result rows: the list's menu, the file
// menu of a row with its Open With submenu, the Open With dialog, the
// properties window, the statistics box and the delete question, each on the
// whole screen so that their place shows: row_command_shots <folder> [prefix]
// (scripts/screenshots.sh runs it under Xvfb at two screen sizes and scales).
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "Pictures.h"
#include "Settle.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OpenWithDialog.h"
#include "mainwindow/ResultView.h"
#include "mainwindow/ShellDialogs.h"
#include "search/ResultRows.h"

namespace trawlex {
namespace {

// Shared by Run and the timer callbacks of ShotOfNextBox. main opens it before Run starts.
tools::TPictures FPictures;

using tools::SettleOnScreen;

// Takes the picture of the modal box a command is about to show, then closes it.
void ShotOfNextBox(const QString& aName) {
    // Call this before the command that opens a box: the box runs its own modal loop, and the
    // timer fires inside it 400 ms later. The whole screen is grabbed, then a message box is
    // rejected and any other box closed. With no modal widget the picture is still taken.
    QTimer::singleShot(400, [aName] {
        QWidget* box = QApplication::activeModalWidget();
        FPictures.Screen(aName);
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->reject();
        else if (box)
            box->close();
    });
}

void WriteFile(const QString& aName, const QByteArray& aContent) {
    // Creates the parent folder, taken as everything before the last slash. A file that cannot be
    // opened is skipped without notice.
    QDir().mkpath(aName.left(aName.lastIndexOf(u'/')));
    QFile file(aName);
    if (file.open(QIODevice::WriteOnly))
        file.write(aContent);
}

// Writes a desktop entry under <data>/applications that claims the given MIME types and runs
// /bin/true, so Open With has entries to list.
void AddApplication(const QString& aData, const char* aId, const char* aName, const char* aTypes) {
    WriteFile(aData + QStringLiteral("/applications/") + QLatin1String(aId),
              QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=") + aName +
                  "\nExec=/bin/true %f\nIcon=text-x-generic\nMimeType=" + aTypes + "\n");
}

int Run() {
    // HOME and the XDG folders point into this temporary folder, so the menus and dialogs see only
    // the applications and defaults written below. The folder is removed when Run returns.
    QTemporaryDir home;
    const QString root = home.path();
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/.local/share")));
    const QString data = root + QStringLiteral("/.local/share");
    AddApplication(data, "editor.desktop", "Text Editor", "text/plain;");
    AddApplication(data, "viewer.desktop", "Document Viewer", "text/plain;application/pdf;");
    AddApplication(data, "office.desktop", "Office Writer", "application/msword;");
    AddApplication(data, "files.desktop", "Files", "inode/directory;");
    WriteFile(root + QStringLiteral("/.config/mimeapps.list"),
              "[Default Applications]\ntext/plain=editor.desktop\n");

    TfrmMain window{QStringList()};
    // Stopped so the start-up timer does not fire while the shots are taken. The rows come from
    // the loop below.
    window.StartUpTimer().stop();
    const QString docs = root + QStringLiteral("/Documents/");
    const QStringList names{QStringLiteral("2025/annual report.txt"), QStringLiteral("2025/notes.txt"),
                            QStringLiteral("letters/to the bank.txt"), QStringLiteral("old/")};
    // A name ending in a slash becomes a folder row with the directory attribute; each other name
    // becomes a 1536-byte file whose cached size matches.
    for (const QString& name : names) {
        auto row = std::make_unique<TTreeData>();
        row->Filename = docs + name;
        if (name.endsWith(u'/')) {
            QDir().mkpath(docs + name);
            row->Attr = FILE_ATTRIBUTE_DIRECTORY;
        } else {
            WriteFile(docs + name, QByteArray(1536, 'x'));
            row->CachedSize = 1536;
        }
        window.Rows().AddRow(std::move(row));
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // At most 1100 by 640, and smaller on a smaller screen.
    window.resize(std::min(screen.width() - 40, 1100), std::min(screen.height() - 60, 640));
    window.move(screen.topLeft() + QPoint(10, 10));
    window.show();
    SettleOnScreen(&window);
    TResultView* list = window.ResultList();
    // Selecting the first row and making it current gives the row commands their target.
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setCurrentIndex(list->model()->index(0, 0));
    QApplication::processEvents();
    // The centre of the first row in screen coordinates, where each menu pops up.
    const QPoint rowPoint =
        list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 0)).center());

    window.FilesMenu()->popup(rowPoint);
    SettleOnScreen(window.FilesMenu());
    FPictures.Screen(QStringLiteral("row-menu"));
    window.FilesMenu()->hide();

    QMenu fileMenu(list);
    BuildFileMenu(fileMenu, docs + names[0], true, DefaultFileMenuActions(&window, docs));
    fileMenu.popup(rowPoint);
    SettleOnScreen(&fileMenu);
    // The Open With submenu, found by its object name, opens at the file menu's right edge so both
    // show in one picture. If it is absent, the file menu is pictured alone.
    if (QMenu* with = fileMenu.findChild<QMenu*>(QStringLiteral("mOpenWithApps"))) {
        fileMenu.setActiveAction(with->menuAction());
        with->popup(fileMenu.mapToGlobal(fileMenu.actionGeometry(with->menuAction()).topRight()));
        SettleOnScreen(with);
    }
    FPictures.Screen(QStringLiteral("file-menu"));
    fileMenu.hide();

    QMenu folderMenu(list);
    // The same menu built for the folder row "old/".
    BuildFileMenu(folderMenu, docs + names[3], true, DefaultFileMenuActions(&window, docs));
    folderMenu.popup(rowPoint);
    SettleOnScreen(&folderMenu);
    FPictures.Screen(QStringLiteral("folder-menu"));
    folderMenu.hide();

    TOpenWithDialog openWith(docs + names[0], &window);
    openWith.show();
    SettleOnScreen(&openWith);
    FPictures.Screen(QStringLiteral("open-with"));
    openWith.hide();

    TPropertiesDialog properties(docs + names[0], &window);
    properties.show();
    SettleOnScreen(&properties);
    FPictures.Screen(QStringLiteral("properties"));
    properties.hide();

    // Each timer is set just before its command. The delete timer is only started once the
    // statistics box has closed and aStatsExecute has returned.
    ShotOfNextBox(QStringLiteral("statistics"));
    window.aStatsExecute();
    ShotOfNextBox(QStringLiteral("delete-question"));
    window.aDeleteExecute();
    window.hide();
    std::printf("pictures in %s\n", FPictures.Folder().toUtf8().constData());
    return FPictures.Failures() == 0 ? 0 : 1;
}

} // namespace
} // namespace trawlex

// Without a picture folder it prints the usage and exits with 2. The prefix is optional.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [prefix]\n", argv[0]);
        return 2;
    }
    trawlex::FPictures.Open(QString::fromLocal8Bit(argv[1]),
                            argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    return trawlex::Run();
}
