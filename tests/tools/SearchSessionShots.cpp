// Goes through a search as a user would, with the window shown: starts the
// program's window on a folder from the command line, waits for the rows,
// sorts by each column with a click on its header, copies the names of the
// rows, shows the statistics and exports the list through the Export button
// and its save dialog, taking a picture at each step:
//   search_session_shots <picture folder> <prefix> <search path> <export file>
// Each sort's rows are written beside the pictures (<prefix>order-<n>.txt),
// one name a line with its characters escaped, to check the order by eye or
// script; the export is the window's own file.
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Pictures.h"
#include "Settle.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ResultView.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {
namespace {

tools::TPictures FPictures;

using tools::SettleOnScreen;

// Control characters and lone surrogates as \uXXXX, so every name is one line.
QString Escaped(const QString& aText) {
    QString out;
    for (QChar c : aText)
        if (c.unicode() < 0x20 || c.isSurrogate() || c == u'\\')
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    return out;
}

void WriteOrder(TfrmMain& aWindow, int aColumn) {
    QFile file(FPictures.Path(QStringLiteral("order-%1.txt").arg(aColumn)));
    if (!file.open(QIODevice::WriteOnly)) {
        FPictures.Failed(QStringLiteral("cannot write ") + file.fileName());
        return;
    }
    QAbstractItemModel* model = aWindow.ResultList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QString line;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (aWindow.ResultList()->isColumnHidden(column))
                continue;
            line += Escaped(model->index(row, column).data().toString()) + u'\t';
        }
        file.write(line.toUtf8() + '\n');
    }
}

// Answers the next modal box after its picture: a save dialog gets aFileName,
// a question gets No.
void AnswerNextBox(const QString& aName, const QString& aFileName = QString()) {
    QTimer::singleShot(600, [aName, aFileName] {
        QWidget* box = QApplication::activeModalWidget();
        FPictures.Screen(aName);
        if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
            const QFileInfo file(aFileName);
            dialog->setDirectory(file.absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(file.fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* message = qobject_cast<QMessageBox*>(box)) {
            if (QAbstractButton* no = message->button(QMessageBox::No))
                no->click();
            else
                message->reject();
        } else if (box) {
            box->close();
        } else {
            FPictures.Failed(QStringLiteral("no box for ") + aName);
        }
    });
}

int Run(const QString& aSearchPath, const QString& aExportFile) {
    QTemporaryDir home;
    const QString root = home.path();
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/.local/share")));

    TfrmMain window({QStringLiteral("-path"), aSearchPath});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.resize(std::min(screen.width() - 40, 1200), std::min(screen.height() - 60, 700));
    window.move(screen.topLeft() + QPoint(10, 10));
    window.show();
    SettleOnScreen(&window);
    // The start-up timer runs the search of the command line.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600000 &&
           (window.StartUpTimer().isActive() || window.Run().IsBusy() || window.Rows().RowCount() == 0))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    SettleOnScreen(&window);
    std::printf("rows: %d\n", int(window.Rows().RowCount()));
    FPictures.Screen(QStringLiteral("found"));

    TResultView* list = window.ResultList();
    QHeaderView* header = list->header();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        if (x < 0 || x >= header->viewport()->width())
            list->scrollTo(list->model()->index(0, column));
        const int shown = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(shown, header->height() / 2));
        SettleOnScreen(&window);
        WriteOrder(window, column);
        FPictures.Screen(QStringLiteral("sorted-%1").arg(column));
    }

    // All rows selected: copy their names, then the statistics box.
    list->setFocus();
    list->selectAll();
    QApplication::clipboard()->clear();
    window.mCopyFilenamesClick();
    QFile copied(FPictures.Path(QStringLiteral("copied.txt")));
    if (copied.open(QIODevice::WriteOnly))
        copied.write(Escaped(QApplication::clipboard()->text())
                         .replace(QStringLiteral("\\u000d\\u000a"), QStringLiteral("\n"))
                         .toUtf8());
    AnswerNextBox(QStringLiteral("statistics"));
    window.aStatsExecute();

    // The export through the button: the save dialog, then the open question.
    QFile::remove(aExportFile);
    AnswerNextBox(QStringLiteral("export-dialog"), aExportFile);
    QTimer::singleShot(1500, [] { AnswerNextBox(QStringLiteral("export-question")); });
    window.ExportAction()->trigger();
    SettleOnScreen(&window);
    if (!QFile::exists(aExportFile)) {
        FPictures.Failed(QStringLiteral("no export in ") + aExportFile);
    }
    window.hide();
    return FPictures.Failures() == 0 ? 0 : 1;
}

} // namespace
} // namespace trawlex

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <picture folder> <prefix> <search path> <export file>\n", argv[0]);
        return 2;
    }
    trawlex::FPictures.Open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    return trawlex::Run(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
}
