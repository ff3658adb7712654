// The main window's commands on result rows: the list's menu pmFiles with
// its enabling rule, the clipboard and drags, the long right press with the
// file menu of a row, and the actions that hand their work to the row
// commands' engine.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "core/ShellOpen.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellDialogs.h"
#include "platform/DesktopApps.h"
#include "platform/FileClipboard.h"
#include "platform/ScopeExit.h"
#include "search/HashPass.h"
#include "search/PostFiltering.h"
#include "search/ResultRows.h"
#include "search/RowCommands.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"

namespace trawlex {

// Expects pmFiles, tbBar, pProgress, vtFiles, aSearch, aRefresh, aExport, mExportSelected and
// aAbout to exist already, since it dereferences all of them; it gives the session its source of
// selected rows, creates the row actions, fills pmFiles and hooks the pop-up and long-press paths.
void TfrmMain::CreateRowCommands() {
    // The session asks for the selection through this lambda, which returns row numbers in
    // ascending order whatever order the selection model lists them in: rows 5 then 2 selected
    // give {2, 5}.
    Session().SetSelectedRows([this] {
        std::vector<int> rows;
        for (const QModelIndex& index : vtFiles->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    });

    // Each action is owned by the window. One with a key gets a window-wide shortcut and is added
    // to the window itself, so Ctrl+C or Delete fire while pmFiles is closed; one without a key is
    // reached only through a menu.
    const auto action = [this](const QString& aText, void (TfrmMain::*aSlot)(), const QKeySequence& aKey = {}) {
        auto* created = new QAction(aText, this);
        if (!aKey.isEmpty()) {
            created->setShortcut(aKey);
            created->setShortcutContext(Qt::WindowShortcut);
            addAction(created); // the key works without the menu open
        }
        connect(created, &QAction::triggered, this, aSlot);
        return created;
    };
    aCopy = action(QStringLiteral("Copy"), &TfrmMain::aCopyExecute, QKeySequence(Qt::CTRL | Qt::Key_C));
    aCut = action(QStringLiteral("Cut"), &TfrmMain::aCutExecute, QKeySequence(Qt::CTRL | Qt::Key_X));
    aDelete = action(QStringLiteral("Delete Selected Files/Empty Folders"), &TfrmMain::aDeleteExecute,
                     QKeySequence(Qt::Key_Delete));
    aStats = action(QStringLiteral("S&tats"), &TfrmMain::aStatsExecute);
    aStats->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    aStats->setToolTip(QStringLiteral("Statistics"));
    // The hash entries call the session's hash pass directly with the hash type, so they are built
    // without the action helper, which only connects member slots.
    mCalcHashMD5 = new QAction(QStringLiteral("Calculate Hash Value (MD5)"), this);
    connect(mCalcHashMD5, &QAction::triggered, this, [this] { Session().Hashes().HashSelectedRows(EHT_MD5); });
    mCalcHashSHA2 = new QAction(QStringLiteral("Calculate Hash Value (SHA2)"), this);
    connect(mCalcHashSHA2, &QAction::triggered, this, [this] { Session().Hashes().HashSelectedRows(EHT_SHA2); });
    mCopyHash = new QAction(QStringLiteral("Copy Hash Values To Clipboard"), this);
    connect(mCopyHash, &QAction::triggered, this, [this] {
        // While a job runs the click does nothing, so the clipboard never gets hash values from a
        // pass still in progress.
        if (!Run().IsBusy())
            QGuiApplication::clipboard()->setText(Session().Hashes().SelectedHashValuesText());
    });
    mCopyFilenames = action(QStringLiteral("Copy Filenames To Clipboard"), &TfrmMain::mCopyFilenamesClick);
    mGetVersion = action(QStringLiteral("Get Version"), &TfrmMain::mGetVersionClick);
    mGetMP3 = action(QStringLiteral("Get MP3 ID3V1 Information"), &TfrmMain::mGetMP3Click);
    mNotepadOpen = action(QStringLiteral("Open In Notepad"), &TfrmMain::mNotepadOpenClick);
    mOpenWith = action(QStringLiteral("Open With..."), &TfrmMain::mOpenWithClick);
    mOpenFolder = action(QStringLiteral("Open Folder"), &TfrmMain::mOpenFolderClick);

    // pmFiles groups search and refresh, the row information commands, the clipboard, the open
    // commands, delete and About, with separators between the groups.
    pmFiles->addAction(aSearch);
    pmFiles->addAction(aRefresh);
    pmFiles->addSeparator();
    for (QAction* entry : {mCalcHashMD5, mCalcHashSHA2, mCopyHash, mCopyFilenames, mGetVersion, mGetMP3,
                           mExportSelected})
        pmFiles->addAction(entry);
    pmFiles->addSeparator();
    pmFiles->addAction(aCopy);
    pmFiles->addAction(aCut);
    pmFiles->addSeparator();
    pmFiles->addAction(mNotepadOpen);
    pmFiles->addAction(mOpenWith);
    pmFiles->addAction(mOpenFolder);
    pmFiles->addSeparator();
    pmFiles->addAction(aDelete);
    pmFiles->addSeparator();
    pmFiles->addAction(aAbout);
    // The enabling rule runs each time pmFiles is about to show, so entries follow the row
    // commands' state at that moment.
    connect(pmFiles, &QMenu::aboutToShow, this, &TfrmMain::pmFilesPopup);

    // Statistics sit on the tool bar after Refresh.
    tbBar->insertAction(aExport, aStats);
    // The Stats button is given the Search button's minimum width; if the bar did not make a
    // QToolButton for it, the width is left alone.
    if (auto* button = qobject_cast<QToolButton*>(tbBar->widgetForAction(aStats)))
        button->setMinimumWidth(tbBar->widgetForAction(aSearch)->minimumWidth());

    // The same menu is the pop-up menu of the progress bar, status bar and tool bar.
    for (QWidget* widget : {static_cast<QWidget*>(pProgress), static_cast<QWidget*>(statusBar()),
                            static_cast<QWidget*>(tbBar)}) {
        // Right clicks on these widgets go through FFilesMenuShower at call time, so a test's
        // replacement shower also receives them.
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](const QPoint& aPoint) { FFilesMenuShower(widget->mapToGlobal(aPoint)); });
    }
    // Default showers; a shower set through the setters before this call is overwritten here, so
    // replacements must come afterwards.
    FFilesMenuShower = [this](const QPoint& aPoint) { pmFiles->popup(aPoint); };
    // Shows the file's context menu with the default actions for its search base and returns the
    // verb the menu reported, which ShowRowFileMenu checks.
    FFileMenuShower = [this](const QString& aFileName, const QPoint& aPoint) {
        QString verb;
        ShowFileContextMenu(vtFiles, aPoint, aFileName, false, verb, true,
                            DefaultFileMenuActions(this, RowCommands().SearchBaseOf(aFileName)));
        return verb;
    };
    // When the view's context timer fires, the right button has been held long enough to open a
    // row's file menu instead of pmFiles.
    connect(vtFiles->ContextTimer(), &QTimer::timeout, this, &TfrmMain::ContextTimerTimer);

    // Back from another program: selected rows whose files went there leave the list.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState aState) {
        // Only when the application becomes active again and no unattended run is going on, so no
        // rows are removed during scripted work.
        if (aState == Qt::ApplicationActive && !FBoxes.Unattended())
            RemoveVanishedRows();
    });
}

void TfrmMain::pmFilesPopup() {
    // pmFiles appearing means the press was short, so the pending long-press menu is cancelled.
    vtFiles->ContextTimer()->stop(); // a short right click: no file menu follows
    // Every listed entry shares one flag; aSearch and aAbout are not in the list and stay enabled.
    const bool enabled = RowCommands().CommandsEnabled();
    for (QAction* entry : {mCalcHashMD5, mCalcHashSHA2, mCopyHash, mCopyFilenames, mGetVersion, mGetMP3,
                           mExportSelected, mOpenFolder, mNotepadOpen, mOpenWith, aRefresh, aCopy, aCut, aDelete})
        entry->setEnabled(enabled);
}

void TfrmMain::aDeleteExecute() {
    RowCommands().DeleteSelected();
}

void TfrmMain::aCopyExecute() {
    FilesToClipboard(false);
}

void TfrmMain::aCutExecute() {
    FilesToClipboard(true);
}

void TfrmMain::FilesToClipboard(bool Cut) {
    // The clipboard takes ownership of the released data; Cut is passed on to
    // MakeFileListMimeData, which is where copy and cut differ.
    QGuiApplication::clipboard()->setMimeData(MakeFileListMimeData(RowCommands().ClipboardFiles(), Cut).release());
}

bool TfrmMain::FilesMouseMove(Qt::MouseButtons aButtons, Qt::KeyboardModifiers aModifiers, const QPoint& aPos) {
    // Returns true, consuming the move, only when DragStarts accepts the gesture from the view's
    // drag point to aPos and at least one row is selected.
    if (!DragStarts(aButtons, aModifiers, vtFiles->DragPoint(), aPos) || RowCommands().SelectedRows().empty())
        return false;
    // Stopping the timer keeps a right-button drag from opening a file menu afterwards.
    vtFiles->ContextTimer()->stop();
    auto* drag = new QDrag(vtFiles);
    drag->setMimeData(MakeFileListMimeData(RowCommands().ClipboardFiles(), false).release());
    // exec offers copy or move, copy being the default, and returns when the drop ends.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return true;
}

void TfrmMain::FilesMouseUp(Qt::MouseButton aButton, Qt::KeyboardModifiers aModifiers, const QPoint& aPos) {
    (void)aModifiers;
    // Left releases and releases while a long-press file menu is up never open pmFiles here.
    if (aButton != Qt::RightButton || FPopupDetached)
        return;
    // Released before the long press fired, or it opened nothing: the list's own menu.
    const bool shortPress = vtFiles->ContextTimer()->isActive();
    // std::exchange clears FMenuAtRelease, so a long press that opened nothing shows pmFiles once:
    // timer fired with FMenuAtRelease true gives pmFiles here; timer fired and a file menu opened
    // gives nothing.
    if (shortPress || std::exchange(FMenuAtRelease, false))
        FFilesMenuShower(vtFiles->viewport()->mapToGlobal(aPos));
}

void TfrmMain::FilesContextKey() {
    // The context key opens the same file menu as a long press, for the row LongPressRow returns;
    // without one nothing is shown.
    TTreeData* data = RowCommands().LongPressRow();
    if (!data)
        return;
    const QModelIndex current = vtFiles->currentIndex();
    const QRect place = current.isValid() ? vtFiles->visualRect(current) : QRect();
    // The menu sits at the bottom-left of the current row, or at the viewport's top-left corner
    // when there is no current row.
    ShowRowFileMenu(data, vtFiles->viewport()->mapToGlobal(place.isValid() ? place.bottomLeft() : QPoint()));
}

void TfrmMain::ContextTimerTimer() {
    vtFiles->ContextTimer()->stop();
    const QPoint press = vtFiles->ScreenPoint();
    const QPoint now = QCursor::pos();
    TTreeData* data = RowCommands().LongPressRow();
    // The pointer moved on, or no single row: the ordinary menu stays in charge.
    FMenuAtRelease = std::abs(now.x() - press.x()) > DragThreshold ||
                     std::abs(now.y() - press.y()) > DragThreshold || !data;
    if (!FMenuAtRelease)
        ShowRowFileMenu(data, press);
}

void TfrmMain::ShowRowFileMenu(TTreeData* aData, const QPoint& aPoint) {
    // While the file menu is up, pmFiles stays away and no row is taken
    // from under it.
    FPopupDetached = true;
    RowCommands().SetHolding(true);
    // Both flags are reset whenever the function is left, so a failing shower cannot leave pmFiles
    // blocked or rows held.
    const TScopeExit restore([this] {
        FPopupDetached = false;
        RowCommands().SetHolding(false);
    });
    // The shower returns only after its menu has closed, so the removal below sees the outcome of
    // the chosen verb.
    const QString verb = FFileMenuShower(aData->Filename, aPoint);
    // Our own paste, trash or delete may have taken files of other rows
    // (what a folder held, a file cut elsewhere).
    if (verb == VerbPaste || verb == VerbTrash || verb == VerbDelete)
        RowCommands().RemoveGoneRows();
    else
        RowCommands().RemoveRowIfGone(aData);
}

void TfrmMain::mOpenFolderClick() {
    RowCommands().OpenFolders();
}

void TfrmMain::mOpenWithClick() {
    RowCommands().OpenWith();
}

void TfrmMain::mNotepadOpenClick() {
    RowCommands().OpenInEditor();
}

void TfrmMain::mCopyFilenamesClick() {
    QString text;
    if (RowCommands().FilenamesText(text))
        QGuiApplication::clipboard()->setText(text);
}

void TfrmMain::aStatsExecute() {
    RowCommands().ShowStats();
}

void TfrmMain::mGetMP3Click() {
    RowCommands().GetMP3();
}

void TfrmMain::mGetVersionClick() {
    RowCommands().GetVersion();
}

// The result view's quick refresh, as host, is handed to the row commands like the menu actions
// above.
void TfrmMain::QuickRefresh() {
    RowCommands().QuickRefresh();
}

void TfrmMain::RemoveVanishedRows() {
    RowCommands().RemoveVanishedRows();
}

} // namespace trawlex
