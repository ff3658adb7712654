/*
 * Runs the search window, a dialog that puts the criteria parts together into tabbed pages with a
 * description line and buttons, and acts as their host. The parts are locations, contents, file
 * kinds, result options, size, date, attributes and script. Data moves through the owner's search
 * settings record. InitDisplay copies the record into the controls with FInit set, so no refresh
 * runs while filling. GrabSettings resets the record and reads the controls back, and
 * UpdateDescription grabs before it describes. A tab acts as the easy/expert switch: easy mode
 * hides the expert pages, fixes the window height and resets the record, keeping a few values.
 * Search checks the script, the locations, the search text and the bounds before it accepts.
 */
#include "criteria/DriveForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/FileKinds.h"
#include "core/HelpContexts.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/MonitorScale.h"
#include "core/ProgramSettings.h"
#include "core/VersionUtils.h"
#include "criteria/AttributesPage.h"
#include "criteria/ContentsGroup.h"
#include "criteria/ControlExit.h"
#include "criteria/DatePage.h"
#include "criteria/DriveFormOwner.h"
#include "criteria/DriveList.h"
#include "criteria/FileKindPanel.h"
#include "criteria/FormHint.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"
#include "criteria/LocationLists.h"
#include "criteria/ResultOptions.h"
#include "criteria/SizePage.h"
#include "criteria/logic/CommandLineWriter.h"
#include "criteria/logic/DerivedLists.h"
#include "criteria/logic/SearchDescription.h"
#include "criteria/logic/SizeUnits.h"
#include "platform/PathCodec.h"
#include "platform/ScopeExit.h"
#include "scripting/editor/ScriptPage.h"

namespace trawlex {

namespace {

const QString SSearchCaption = QStringLiteral("Search");
const QString SFilenameLabel = QStringLiteral("&Filename filter:");
const QString SFilenameHint =
    QStringLiteral("Filenames must contain or match these masks separated by space (e.g. test or *test*.*)");
const QString SPathLabel = QStringLiteral("Path filter:");
const QString SSearchPaths = QStringLiteral("Search paths:");

// The example folder mask in the platform's own delimiter.
QString PathFilterHint() {
    // Every %1 becomes the platform's path delimiter, so the example shows three of them.
    return QStringLiteral("Folder names must match this, e.g. %1folder*%1subfolder%1").arg(PathDelim);
}

// Help contexts of the pages in the expert layout.
constexpr int MainHelpContext = 270;
constexpr int SizeHelpContext = 290;
constexpr int DateHelpContext = 300;
constexpr int AttributesHelpContext = 310;
constexpr int MiscHelpContext = 320;
constexpr int ColumnsHelpContext = 330;

// Lines the description label shows.
constexpr int DescriptionLines = 3;

} // namespace

// The parts are created before the pages because the Main page and the panels place their widgets.
// The contents group and the file-kind panel each get a pointer to the other. Panels must exist
// before SetMainTabOrder, which chains their buttons. TntFormCreate runs last, when every control
// exists, so the sizes it measures are real.
TfrmDrive::TfrmDrive(TDriveFormOwner& aOwner, QWidget* aParent, TDriveSource* aDrives)
    : QDialog(aParent), FOwner(aOwner) {
    setObjectName(QStringLiteral("frmDrive"));
    setWindowTitle(SSearchCaption);
    // System menu only: no minimise, maximise or context-help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    FHint = new TFormHint(this);
    FLocations = new TLocationLists(*this, this, aDrives);
    FContents = new TContentsGroup(*this, this);
    FFileKinds = new TFileKindPanel(*this, this);
    FContents->SetFileKindPanel(FFileKinds);
    FFileKinds->SetContentsGroup(FContents);
    FOptions = new TResultOptions(*this, this);
    connect(FOptions, &TResultOptions::DrivesABClicked, this,
            [this](bool aChecked) { FLocations->cbDrivesABClick(aChecked); });
    connect(FFileKinds, &TFileKindPanel::ManageFileKindsClicked, this, &TfrmDrive::lManageFileKinds1Click);
    // A shortcut is made only when every ticked size and date bound reads. Otherwise CheckBounds
    // shows the error at that bound.
    connect(FOptions, &TResultOptions::CreateShortcutClicked, this, [this] {
        if (CheckBounds())
            FOwner.CreateShortcut();
    });

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setUsesScrollButtons(false);
    CreateMainPage();
    // The tab page and the typed page pointer are the same object. The same holds for the date and
    // attributes pages.
    tsSize = FSizePage = new TSizePage(*this, pcMain);
    tsDateTime = FDatePage = new TDatePage(*this, pcMain);
    tsAttributes = FAttributesPage = new TAttributesPage(*this, pcMain);
    tsMisc = FOptions->MiscPage();
    tsColumns = FOptions->ColumnsPage();
    CreateScriptPage();
    // An empty page whose tab works as the mode switch. Selecting it toggles the mode, and its
    // text names the mode it switches to.
    tsInterfaceSwitch = new QWidget(pcMain);
    pcMain->addTab(tsPath, QStringLiteral("Main"));
    pcMain->addTab(tsSize, QStringLiteral("Size"));
    pcMain->addTab(tsDateTime, QStringLiteral("Date"));
    pcMain->addTab(tsAttributes, QStringLiteral("Attributes"));
    pcMain->addTab(tsMisc, QStringLiteral("Misc."));
    pcMain->addTab(tsColumns, QStringLiteral("Columns"));
    pcMain->addTab(tsScript, QStringLiteral("Script"));
    pcMain->addTab(tsInterfaceSwitch, SEasySearchTab);
    // SelectPage blocks this signal, so pages chosen in code never toggle the mode. Only a tab
    // chosen by the user does.
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { pcMainChange(); });
    // The description follows the text boxes as they are typed in.
    for (THistoryComboBox* box : HistoryBoxes())
        connect(box, &QComboBox::editTextChanged, this, [this] { UpdateDescription(); });

    CreatePanels();
    SetMainTabOrder();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addWidget(pDescribe);
    layout->addWidget(pButtonPanel);

    // The window's key rules see key events of every widget in the application. The filter is
    // removed first thing in the destructor.
    qApp->installEventFilter(this);
    TntFormCreate();
}

// The filter goes first, so no key reaches a window being destroyed. FInit and FDescribing are set
// so that exit handlers fired by focus changes during deletion return at once from
// UpdateDescription and DescribeSearch. Child widgets are deleted here, while the dialog is still
// whole, before QObject deletes what is left.
TfrmDrive::~TfrmDrive() {
    qApp->removeEventFilter(this);
    // The controls go while the window and the parts' own objects are still
    // whole, and their last focus changes refresh nothing.
    FInit = true;
    FDescribing = true;
    // A copy of the list is walked, because each delete removes an entry from children().
    const QObjectList parts = children();
    for (QObject* part : parts)
        if (part->isWidgetType())
            delete part;
}

void TfrmDrive::CreateMainPage() {
    tsPath = new QWidget(pcMain);
    tsPath->setObjectName(QStringLiteral("tsPath"));

    gbEasy = new QGroupBox(tsPath);
    gbEasy->setObjectName(QStringLiteral("gbEasy"));
    lFilenameContain = new QLabel(SFilenameLabel, gbEasy);
    eFilenameContain = new THistoryComboBox(false, gbEasy);
    eFilenameContain->setObjectName(QStringLiteral("eFilenameContain"));
    eFilenameContain->setToolTip(SFilenameHint);
    lFilenameContain->setBuddy(eFilenameContain);
    // The filter is trimmed at three points: when the box is left, when an item is picked from its
    // list, and when Enter is pressed in its line edit.
    ConnectExit(eFilenameContain, [this] { eFilenameContainExit(); });
    connect(eFilenameContain, &QComboBox::activated, this, [this] { eFilenameContainExit(); });
    connect(eFilenameContain->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { eFilenameContainExit(); });

    // The parts' widgets are moved into the group. The parts keep their pointers and their logic.
    QWidget* drives = FLocations->DriveList();
    drives->setParent(gbEasy);
    FOptions->HashBox()->setParent(gbEasy);
    FOptions->OnlyDupesBox()->setParent(gbEasy);
    FContents->setParent(gbEasy);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lFilenameContain);
    nameRow->addWidget(eFilenameContain, 1);
    // The duplicate boxes sit under the drives, so the group is no taller
    // than the search-text group beside them needs.
    auto* left = new QVBoxLayout;
    left->addWidget(drives, 1);
    left->addWidget(FOptions->HashBox());
    left->addWidget(FOptions->OnlyDupesBox());
    auto* right = new QVBoxLayout;
    right->addWidget(FContents);
    right->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 1);
    auto* easy = new QVBoxLayout(gbEasy);
    easy->addLayout(nameRow);
    easy->addLayout(body, 1);

    gbPaths = new QGroupBox(SSearchPaths, tsPath);
    gbPaths->setObjectName(QStringLiteral("gbPaths"));
    FLocations->FolderList()->setParent(gbPaths);
    FLocations->AddPathLink()->setParent(gbPaths);
    lPathContain = new QLabel(SPathLabel, gbPaths);
    ePathContain = new THistoryComboBox(false, gbPaths);
    ePathContain->setObjectName(QStringLiteral("ePathContain"));
    ePathContain->setToolTip(PathFilterHint());
    lPathContain->setBuddy(ePathContain);
    // The path filter is trimmed on exit and on a list pick. Enter in it has no handler of its
    // own.
    ConnectExit(ePathContain, [this] { ePathContainExit(); });
    connect(ePathContain, &QComboBox::activated, this, [this] { ePathContainExit(); });
    // "Add path" shares the path filter's row, so the folder list keeps the room.
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(FLocations->AddPathLink());
    pathRow->addSpacing(16);
    pathRow->addWidget(lPathContain);
    pathRow->addWidget(ePathContain, 1);
    auto* paths = new QVBoxLayout(gbPaths);
    paths->addWidget(FLocations->FolderList(), 1);
    paths->addLayout(pathRow);

    // The criteria above, the file kinds below; the user moves the line between.
    auto* top = new QWidget(tsPath);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(gbEasy);
    topLayout->addWidget(gbPaths, 1);
    // Neither pane can be dragged shut. Equal stretch factors share any extra height evenly
    // between the two panes.
    FSplitter = new QSplitter(Qt::Vertical, tsPath);
    FSplitter->setObjectName(QStringLiteral("FSplitter"));
    FSplitter->setChildrenCollapsible(false);
    FSplitter->addWidget(top);
    FFileKinds->setParent(FSplitter);
    FSplitter->addWidget(FFileKinds);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 1);
    FMainScroll = new QScrollArea(tsPath);
    FMainScroll->setObjectName(QStringLiteral("FMainScroll"));
    FMainScroll->setFrameShape(QFrame::NoFrame);
    // The splitter fills the scroll area and scrolls only when the area is smaller than the
    // splitter's minimum size.
    FMainScroll->setWidgetResizable(true);
    FMainScroll->setWidget(FSplitter);
    auto* page = new QVBoxLayout(tsPath);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(FMainScroll);
}

// Each widget in the list is chained to the next in the tab order. The other pages keep the order
// of their own widgets.
void TfrmDrive::SetMainTabOrder() {
    // Top to bottom, left column before right, as the page reads.
    QList<QWidget*> order{eFilenameContain, FLocations->DriveList(), FOptions->HashBox(),
                          FOptions->OnlyDupesBox()};
    order.append(FContents->FocusChain());
    order.append({FLocations->FolderList(), FLocations->AddPathLink(), ePathContain});
    order.append(FFileKinds->FocusChain());
    order.append({bReset, bHelp, bOK, bCancel});
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TfrmDrive::CreatePanels() {
    pDescribe = new QWidget(this);
    pDescribe->setObjectName(QStringLiteral("pDescribe"));
    lDescribe = new QLabel(pDescribe);
    lDescribe->setObjectName(QStringLiteral("lDescribe"));
    lDescribe->setTextFormat(Qt::PlainText);
    lDescribe->setWordWrap(true);
    lDescribe->setAlignment(Qt::AlignCenter);
    lDescribe->setFrameShape(QFrame::StyledPanel);
    lDescribe->setFrameShadow(QFrame::Sunken);
    // With the width Ignored, a long description wraps instead of widening the window.
    lDescribe->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Three lines of the platform's font, whatever the text.
    const int frame = 2 * lDescribe->frameWidth();
    // For example, with a line spacing of 16 and a frame width of 1, the height is 3*16 + 2 + 4 =
    // 54 pixels.
    lDescribe->setFixedHeight(DescriptionLines * lDescribe->fontMetrics().lineSpacing() + frame + 4);
    auto* describe = new QHBoxLayout(pDescribe);
    describe->setContentsMargins(0, 0, 0, 0);
    describe->addWidget(lDescribe);

    pButtonPanel = new QWidget(this);
    pButtonPanel->setObjectName(QStringLiteral("pButtonPanel"));
    bReset = new QPushButton(QStringLiteral("Rese&t"), pButtonPanel);
    bHelp = new QPushButton(QStringLiteral("H&elp"), pButtonPanel);
    bOK = new QPushButton(QStringLiteral("&Search"), pButtonPanel);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), pButtonPanel);
    bReset->setObjectName(QStringLiteral("bReset"));
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // Enter presses Search, the default button, unless the focus is on
    // another button: then that button takes it, as a keyboard user expects.
    bOK->setDefault(true);
    connect(bReset, &QPushButton::clicked, this, [this] { bResetClick(); });
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    // Cancel goes through done(), so it first stops a running script test.
    connect(bCancel, &QPushButton::clicked, this, [this] { reject(); });

    FOptions->WarningImage()->setParent(pButtonPanel);
    auto* buttons = new QHBoxLayout(pButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(FOptions->WarningImage());
    buttons->addWidget(bReset);
    buttons->addStretch(1);
    buttons->addWidget(bHelp);
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
}

// ---- Life cycle

namespace {

// Room left on the screen for the window's title bar.
constexpr int TitleBarAllowance = 40;

} // namespace

// Refreshes run from here on. The Main page's minimum is raised for a moment to its content plus a
// scroll bar, so that minimumSizeHint covers the whole page. The minimum is then dropped to zero
// so the page can scroll later. The layouts are invalidated around each change so the new minimum
// is seen.
void TfrmDrive::TntFormCreate() {
    FDescribing = false;
    FInit = false;
    // The design size, or what the controls need when that is more; the
    // Main page scrolls only where the screen has no room for that. Its
    // width leaves room for the scroll bar it may need on a low screen, so
    // no control is cut at its right edge.
    const QSize content = FSplitter->minimumSizeHint();
    FMainScroll->setMinimumSize(content.width() + FMainScroll->verticalScrollBar()->sizeHint().width(),
                                content.height());
    InvalidateLayouts();
    const QSize least = minimumSizeHint();
    FMainScroll->setMinimumSize(0, 0);
    InvalidateLayouts();
    // The height is the larger of the scaled design height and the least height, capped at the
    // screen height minus the title allowance, but never below the design height. For example,
    // design 600, least 700 and screen 680 give min(700, max(600, 640)) = 640.
    int startHeight = std::max(ScaleLength(DriveFormDesignHeight), least.height());
    if (const QScreen* monitor = screen())
        startHeight =
            std::min(startHeight, std::max(ScaleLength(DriveFormDesignHeight),
                                           monitor->availableGeometry().height() - TitleBarAllowance));
    int startWidth = std::max(ScaleLength(DriveFormDesignWidth), least.width());
    if (const QScreen* monitor = screen())
        startWidth = std::min(
            startWidth, std::max(ScaleLength(DriveFormDesignWidth), monitor->availableGeometry().width()));
    resize(startWidth, startHeight);
    // The start width becomes the minimum width, so the window never gets narrower than it opened.
    setMinimumWidth(width());
    FEasyMinHeight = DriveFormEasyMinHeight;
    // Heights are kept unscaled, so they can be scaled again for another monitor. The expert
    // height is restored when easy mode is left.
    FExpertMinHeight = UnscaleLength(height());
    FHeightExpert = FExpertMinHeight;
    setMinimumHeight(ScaleLength(FExpertMinHeight));
    // Activating the layout gives the group boxes their real heights before they are read.
    layout()->activate();
    FGBPathsHeighExpert = UnscaleLength(gbPaths->height());
    FGBEasyHeight = UnscaleLength(gbEasy->height());

    int major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionNumbers(QString(), major, minor, release, build);
    setWindowTitle(
        QStringLiteral("%1 V%2.%3.%4.%5").arg(windowTitle()).arg(major).arg(minor).arg(release).arg(build));
}

// A spontaneous show comes from the window system, such as a restore after minimising. Only a show
// made by the program runs TntFormShow.
void TfrmDrive::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    if (!aEvent->spontaneous())
        TntFormShow();
}

// The Script page: the window tells it whether it is shown and refreshes
// what mentions the script when its box changes.
void TfrmDrive::CreateScriptPage() {
    tsScript = FScriptPage = new TScriptPage(FOwner.Scripts(), FOwner.Messages(), pcMain);
    FScriptPage->IsActivePage = [this] { return pcMain->currentWidget() == tsScript; };
    FScriptPage->ActivatePage = [this] { SelectPage(tsScript); };
    FScriptPage->ScriptBoxChanged = [this] {
        UpdateDescription();
        UpdateSlowdownWarning();
    };
    const QString settings = GetSettingsFilename(0);
    // The folder is the part of the settings path up to and including its last '/', plus
    // "Scripts". For example, "/a/b/s.ini" gives "/a/b/Scripts". A path with no '/' gives just
    // "Scripts", because left(0) is empty.
    FScriptPage->SetScriptFolder(settings.left(settings.lastIndexOf(u'/') + 1) + QStringLiteral("Scripts"));
}

bool TfrmDrive::ScriptFiltering() const {
    return FScriptPage && FScriptPage->ScriptFiltering();
}

// Opens on the first visible tab with the filename box focused and its text selected. Drive
// changes are attached again, and FFirstRun is cleared, which InitDisplay checks. The search
// button, the description and the warning are then brought up to date.
void TfrmDrive::TntFormShow() {
    SelectVisibleTab(0);
    FScriptPage->PageShown();
    ApplyPendingFileKindsTop();
    eFilenameContain->setFocus();
    eFilenameContain->lineEdit()->selectAll();
    FLocations->SetDriveChangeAttached(true);
    FFirstRun = false;
    raise();
    activateWindow();
    UpdateSearchButton();
    UpdateDescription();
    UpdateSlowdownWarning();
}

// As with showing, only a hide made by the program detaches the drive checks.
void TfrmDrive::hideEvent(QHideEvent* aEvent) {
    QDialog::hideEvent(aEvent);
    if (!aEvent->spontaneous())
        TntFormHide();
}

void TfrmDrive::TntFormHide() {
    // Drive rows changed while the window is hidden run no checks.
    FLocations->SetDriveChangeAttached(false);
}

void TfrmDrive::done(int aResult) {
    // Esc or Cancel while the script's test runs stops the test, not the window.
    if (FScriptPage && FScriptPage->Testing()) {
        FScriptPage->StopTest();
        return;
    }
    TntFormClose();
    QDialog::done(aResult);
}

void TfrmDrive::TntFormClose() {
    HideHint();
}

// Only key releases are taken, only those that are not auto-repeated, and only for widgets of this
// window. Returning true means the focused control never sees the release of F1, PageUp or
// PageDown.
bool TfrmDrive::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // The window sees its keys before its controls do.
    if (aEvent->type() == QEvent::KeyRelease && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(aWatched);
        auto* key = static_cast<QKeyEvent*>(aEvent);
        if (widget && widget->window() == this && !key->isAutoRepeat() &&
            (key->key() == Qt::Key_F1 || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            TntFormKeyUp(key->key());
            return true;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

// F1 clicks Help, so the help context of the current page applies. PageDown and PageUp step
// through the visible tabs. An index past the last visible tab selects nothing, because
// SelectVisibleTab finds no match for it.
void TfrmDrive::TntFormKeyUp(int aKey) {
    if (aKey == Qt::Key_F1) {
        bHelp->click();
        return;
    }
    // The modified-date pickers and the script editor keep PageUp and PageDown.
    QWidget* focus = QApplication::focusWidget();
    if (FDatePage->KeepsPageKeys(focus) || FScriptPage->KeepsPageKeys(focus))
        return;
    const int index = VisibleTabIndex();
    if (aKey == Qt::Key_PageDown) {
        if (index < pcMain->count())
            SelectVisibleTab(index + 1);
    } else if (aKey == Qt::Key_PageUp) {
        if (index > 0)
            SelectVisibleTab(index - 1);
    }
}

// Counts only the visible tabs before the current one. In easy mode the hidden expert pages do not
// count.
int TfrmDrive::VisibleTabIndex() const {
    int index = 0;
    for (int i = 0; i < pcMain->currentIndex(); ++i)
        if (pcMain->isTabVisible(i))
            ++index;
    return index;
}

// Selects the aIndex-th visible tab. An index with no visible tab selects nothing.
void TfrmDrive::SelectVisibleTab(int aIndex) {
    int index = 0;
    for (int i = 0; i < pcMain->count(); ++i) {
        if (!pcMain->isTabVisible(i))
            continue;
        if (index == aIndex) {
            SelectPage(pcMain->widget(i));
            return;
        }
        ++index;
    }
}

// The change signal is blocked, so pcMainChange does not run. Callers that need the help context
// updated call it themselves.
void TfrmDrive::SelectPage(QWidget* aPage) {
    const QSignalBlocker blocker(pcMain);
    pcMain->setCurrentWidget(aPage);
}

// Choosing the switch tab toggles the mode. SetEasyMode selects the Main page and runs this method
// again. On that run the current page is Main, so it does not toggle a second time. It then picks
// the help context for the current page.
void TfrmDrive::pcMainChange() {
    HideHint();
    if (pcMain->currentWidget() == tsInterfaceSwitch)
        ToggleEasyMode();
    if (EasyMode()) {
        FHelpContext = EasyHelpContext;
        return;
    }
    const QWidget* page = pcMain->currentWidget();
    if (page == tsPath)
        FHelpContext = MainHelpContext;
    else if (page == tsSize)
        FHelpContext = SizeHelpContext;
    else if (page == tsDateTime)
        FHelpContext = DateHelpContext;
    else if (page == tsAttributes)
        FHelpContext = AttributesHelpContext;
    else if (page == tsMisc)
        FHelpContext = MiscHelpContext;
    else if (page == tsColumns)
        FHelpContext = ColumnsHelpContext;
    else if (page == tsScript)
        FHelpContext = HelpContextSearchScript;
}

void TfrmDrive::lManageFileKinds1Click() {
    if (!FOwner.ManageFileKinds())
        return;
    FFileKinds->FillFileKindLists(FOwner.FileKindList());
    UpdateDescription();
}

void TfrmDrive::bHelpClick() {
    FOwner.ShowHelpContext(FHelpContext);
}

// ---- Layouts

int TfrmDrive::PixelsPerInch() const {
    const QScreen* monitor = screen();
    return monitor ? qRound(monitor->logicalDotsPerInch()) : DefaultPixelsPerInch;
}

int TfrmDrive::ScaleLength(int aValue) const {
    return ScaleForMonitor(PixelsPerInch(), aValue);
}

int TfrmDrive::UnscaleLength(int aValue) const {
    return UnscaleForMonitor(PixelsPerInch(), aValue);
}

// The mode is kept in the switch tab's text: in easy mode the tab offers the expert search.
bool TfrmDrive::EasyMode() const {
    return pcMain->tabText(pcMain->indexOf(tsInterfaceSwitch)) == SExpertSearchTab;
}

// The layout changes only when the requested mode differs from the tab's text. Either way, the
// Main page is selected and its help context is set.
void TfrmDrive::SetEasyMode(bool aValue) {
    const int mode = pcMain->indexOf(tsInterfaceSwitch);
    if (aValue && pcMain->tabText(mode) != SExpertSearchTab) {
        pcMain->setTabText(mode, SExpertSearchTab);
        ApplyInterfaceMode();
    } else if (!aValue && pcMain->tabText(mode) == SExpertSearchTab) {
        pcMain->setTabText(mode, SEasySearchTab);
        ApplyInterfaceMode();
    }
    SelectPage(tsPath);
    // The page is chosen quietly; its help context follows the layout.
    pcMainChange();
}

void TfrmDrive::ToggleEasyMode() {
    SetEasyMode(!EasyMode());
}

// Easy mode saves the expert height, the paths group height and the splitter sizes before hiding
// anything. It hides the expert parts, fixes the height and resets the record. Expert mode shows
// the parts again and restores what was saved. Both branches then refresh the regex check, the
// search button and the hash options.
void TfrmDrive::ApplyInterfaceMode() {
    const bool easy = EasyMode();
    const QList<QWidget*> expertPages{tsSize, tsDateTime, tsAttributes, tsMisc, tsColumns, tsScript};
    if (easy) {
        FGBPathsHeighExpert = UnscaleLength(gbPaths->height());
        FHeightExpert = UnscaleLength(height());
        FExpertSplitterSizes = FSplitter->sizes();
        gbPaths->setEnabled(false);
        gbPaths->hide();
        FContents->SetEasyLayout(true);
        FFileKinds->setEnabled(false);
        FFileKinds->hide();
        // Pages without a tab ask for no room, so the easy window stays small.
        // Hiding the current tab selects another: that is no user's choice.
        SelectPage(tsPath);
        // Hiding or disabling tabs can change the current tab. With the signal blocked, that does
        // not run pcMainChange again.
        const QSignalBlocker blocker(pcMain);
        for (QWidget* page : expertPages) {
            const int index = pcMain->indexOf(page);
            pcMain->setTabVisible(index, false);
            // The tab bar's own keys and wheel still reach a hidden tab; they skip a disabled one.
            pcMain->setTabEnabled(index, false);
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }

        // Only the controls of the easy layout: the window cannot grow taller,
        // and its page shows them all without scrolling.
        InvalidateLayouts();
        // Between the two invalidations, the scroll area's minimum becomes the height the easy
        // controls need, so the page never scrolls.
        FMainScroll->setMinimumHeight(FSplitter->minimumSizeHint().height());
        InvalidateLayouts();
        // For example, with a scaled easy minimum of 300 and a window hint of 340, the window is
        // fixed at 340 pixels high.
        const int easyHeight = std::max(ScaleLength(FEasyMinHeight), minimumSizeHint().height());
        setMinimumHeight(easyHeight);
        setMaximumHeight(easyHeight);
        resize(width(), easyHeight);
        layout()->activate();

        // The five values the easy layout keeps across the reset. The hash
        // tag is not kept: the reset shows MD5.
        const QString filename = eFilenameContain->currentText();
        const QString text = FContents->SearchText();
        const QStringList roots = FLocations->CheckedDriveRoots();
        const TResultOptions::TDuplicateBoxes duplicates = FOptions->DuplicateBoxes();
        // Everything else returns to the reset record through InitDisplay. The kept values are
        // then written back.
        ResetSearchSettings(FOwner.SearchSettings());
        InitDisplay();
        eFilenameContain->setEditText(filename);
        FLocations->TickDriveRoots(roots);
        FContents->SetSearchText(text);
        FOptions->SetDuplicateBoxes(duplicates);
    } else {
        FContents->SetEasyLayout(false);
        FFileKinds->setEnabled(true);
        FFileKinds->show();
        const QSignalBlocker blocker(pcMain);
        for (QWidget* page : expertPages) {
            const int index = pcMain->indexOf(page);
            pcMain->setTabEnabled(index, true);
            pcMain->setTabVisible(index, true);
            page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }

        // The height cap is lifted before the minimum and the size are restored, so resize can
        // reach the expert height.
        setMaximumHeight(QWIDGETSIZE_MAX);
        FMainScroll->setMinimumHeight(0);
        InvalidateLayouts();
        setMinimumHeight(std::max(ScaleLength(FExpertMinHeight), minimumSizeHint().height()));
        resize(width(), std::max(ScaleLength(FHeightExpert), minimumHeight()));
        gbPaths->setEnabled(true);
        gbPaths->show();
        layout()->activate();
        // The splitter sizes are restored only when easy mode saved two of them.
        if (FExpertSplitterSizes.size() == 2)
            FSplitter->setSizes(FExpertSplitterSizes);
        ApplyPendingFileKindsTop();

        // A window placed low moves up when it grows, never above the work area.
        if (const QScreen* monitor = screen()) {
            const QRect area = monitor->availableGeometry();
            const QRect frame = frameGeometry();
            // For example, a work area from 0 to 1000 and a frame from 700 to 1200 give a move to
            // y = 500. A frame taller than the area stops at its top.
            if (frame.top() + frame.height() > area.top() + area.height())
                move(x(), std::max(area.top(), area.top() + area.height() - frame.height()));
        }
    }
    FContents->eRegExExit();
    UpdateSearchButton();
    FOptions->cbHashClick();
}

// Every child widget's size hint is marked stale and every layout is invalidated. The next size
// query then sees the current visibility.
void TfrmDrive::InvalidateLayouts() {
    // Controls shown or hidden while the window is hidden leave the layouts'
    // sizes as they were until each is told.
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    for (QWidget* each : widgets)
        each->updateGeometry();
    const QList<QLayout*> layouts = findChildren<QLayout*>();
    for (QLayout* each : layouts)
        each->invalidate();
}

// A top not yet applied wins. Otherwise the top is the file-kind panel's y in the Main page's
// coordinates.
int TfrmDrive::FileKindsTop() const {
    if (FPendingFileKindsTop > 0)
        return FPendingFileKindsTop;
    return FFileKinds->mapTo(tsPath, QPoint(0, 0)).y();
}

void TfrmDrive::SetFileKindsTop(int aTop) {
    // A negative top becomes zero, which means nothing is pending.
    FPendingFileKindsTop = std::max(aTop, 0);
    if (isVisible())
        ApplyPendingFileKindsTop();
}

// Applies only when the panel is visible and Main is the current page, so the splitter has real
// sizes. Otherwise the value waits. The first pane becomes the top minus the splitter's offset
// minus its handle. For example, top 300, offset 10 and handle 5 give a first pane of 285, and a
// total of 500 leaves 215 for the second. The pending value is dropped even when it falls out of
// range.
void TfrmDrive::ApplyPendingFileKindsTop() {
    if (FPendingFileKindsTop <= 0 || !FFileKinds->isVisible() || pcMain->currentWidget() != tsPath)
        return;
    const QList<int> sizes = FSplitter->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    const int first =
        FPendingFileKindsTop - FSplitter->mapTo(tsPath, QPoint(0, 0)).y() - FSplitter->handleWidth();
    FPendingFileKindsTop = 0;
    if (first <= 0 || first >= total)
        return;
    FSplitter->setSizes({first, total - first});
}

// ---- Record and controls

void TfrmDrive::InitDisplay() {
    const TSearchSettings& s = FOwner.SearchSettings();
    {
        // While FInit is set, UpdateDescription returns at once, so each filled control refreshes
        // nothing. The scope exit clears the flag as the block ends, before the first-run steps.
        FInit = true;
        const TScopeExit initialized([this] { FInit = false; });
        FLocations->ShowSettings(s);

        QStringList captions;
        QList<bool> visible;
        for (int i = 0; i < FOwner.ResultColumns(); ++i) {
            captions.append(FOwner.ResultColumnCaption(i));
            visible.append(FOwner.IsResultColumnVisible(i));
        }
        FOptions->FillColumns(captions, visible);

        FSizePage->ShowSettings(s);
        FDatePage->ShowSettings(s);
        FContents->ShowSettings(s);
        FFileKinds->ShowSettings(s, FOwner.FileKindList());
        ePathContain->setEditText(s.PathFilter);
        eFilenameContain->setEditText(s.FilenameFilter);
        FOptions->ShowSettings(s, FIsAdmin, FOwner.ShowFileIcons());
        FAttributesPage->ShowSettings(s);
        SetRememberLastSearchValues(FOwner.RememberLastSearchValues());

        // Both exit handlers run so the loaded filters are trimmed as if the user had left the
        // boxes.
        eFilenameContainExit();
        ePathContainExit();
    }
    if (!FFirstRun)
        return;
    // Only on the first run, and only when last values are remembered, each history box shows its
    // first item.
    if (FRememberLastSearchValues)
        for (THistoryComboBox* box : HistoryBoxes())
            if (box->count() > 0)
                box->setEditText(box->itemText(0));
    FOptions->cbHashClick();
    if (!EasyMode())
        FContents->eRegExExit();
}

void TfrmDrive::GrabSettings() {
    TSearchSettings& s = FOwner.SearchSettings();
    // Starts from a reset record. In easy mode the path filter and the size, date and attributes
    // pages are not read, so they keep their reset values.
    ResetSearchSettings(s);
    const bool easy = EasyMode();
    s.FilenameFilter = eFilenameContain->currentText();
    FOptions->GrabSettings(s, easy);
    FContents->GrabSettings(s, easy);
    FLocations->GrabSettings(s, easy);
    FFileKinds->GrabSettings(s, easy);
    if (!easy) {
        s.PathFilter = ePathContain->currentText();
        FSizePage->GrabSettings(s);
        FDatePage->GrabSettings(s);
        FAttributesPage->GrabSettings(s);
    }
    PostProcessSearchSettings();
}

void TfrmDrive::PostProcessSearchSettings() {
    trawlex::PostProcessSearchSettings(FOwner.SearchSettings(), EasyMode(), FOwner.FileKindList());
}

QString TfrmDrive::DescribeSearch(const QObject* aSender) {
    // A sender other than the window means the record was changed elsewhere, so the controls are
    // refilled from the record first. The re-entrancy guard returns an empty text when a
    // description is already being built.
    const bool other = aSender && aSender != this;
    if (FDescribing)
        return QString();
    FDescribing = true;
    const TScopeExit described([this] { FDescribing = false; });
    if (other)
        InitDisplay();
    // The masks as the search applies them, everything else as shown.
    const TSearchSettings& s = FOwner.SearchSettings();
    TDescriptionInput in;
    in.FilenameFilter = s.FilenameFilter;
    in.FilenameFilters = s.FilenameFilters.ToQStringList();
    in.PathFilter = s.PathFilter;
    in.PathFilters = s.PathFilters.ToQStringList();
    in.SearchPathIsRegEx = s.SearchPathIsRegEx;
    FSizePage->DescribeSettings(in);
    FDatePage->DescribeSettings(in);
    FFileKinds->DescribeSettings(in);
    FAttributesPage->DescribeSettings(in);
    FOptions->DescribeSettings(in);
    FContents->DescribeSettings(in);
    in.Script = ScriptFiltering();
    FLocations->DescribeSettings(in);
    in.Locale = UserLocale();
    return DescribeSearchText(in, other);
}

void TfrmDrive::UpdateDescription() {
    if (FDescribing || FInit)
        return;
    // The record is grabbed and post-processed first, so the masks in the description are the ones
    // the search would use.
    GrabSettings();
    const QString sentence = DescribeSearch(nullptr);
    lDescribe->setToolTip(DescriptionHint(sentence));
    lDescribe->setText(DescriptionCaption(sentence));
}

// The command line is built from the freshly grabbed record.
QString TfrmDrive::CommandLineParams() {
    GrabSettings();
    return CommandLineText(CommandLineArguments(FOwner.SearchSettings(), UserLocale()));
}

QString TfrmDrive::SearchText() const {
    return FContents->SearchText();
}

// ---- Name rules

void TfrmDrive::eFilenameContainExit() {
    // Name masks only: any folder or drive part goes.
    const QString text = eFilenameContain->currentText();
    // The cut is the later of the last delimiter and the last ':'. For a text like C:, a
    // delimiter, dir, a delimiter and *.txt, only *.txt is left. With neither present the cut is
    // -1, and the whole text is kept.
    const qsizetype cut = std::max(text.lastIndexOf(PathDelim), text.lastIndexOf(u':'));
    const QString name = TrimControls(text.mid(cut + 1));
    // The text is written back only when trimming changed it, so an unchanged box emits nothing.
    if (name != text)
        eFilenameContain->setEditText(name);
    UpdateDescription();
}

void TfrmDrive::ePathContainExit() {
    const QString text = ePathContain->currentText();
    const QString trimmed = TrimControls(text);
    if (trimmed != text)
        ePathContain->setEditText(trimmed);
    UpdateDescription();
}

// ---- Buttons and histories

QList<THistoryComboBox*> TfrmDrive::HistoryBoxes() const {
    // The five boxes whose typed text is kept in a history. The constructor, InitDisplay, bOKClick
    // and ClearSearchHistory all use this list.
    return {eFilenameContain, FContents->SearchTextHistory(), ePathContain,
            FFileKinds->IncludedExtensionsHistory(), FFileKinds->ExcludedExtensionsHistory()};
}

// The checks run in this order: the script, the locations, the search text, then the size and date
// bounds. The first one that fails stops the search. Only after all of them pass are the column
// ticks applied, the histories updated and the window accepted.
void TfrmDrive::bOKClick() {
    // A ticked script must compile and pass its test; its errors were shown.
    if (!FScriptPage->ReadyToSearch()) {
        SelectPage(tsScript);
        pcMainChange();
        return;
    }
    // The button is off then; a search of no place is never run.
    if (FLocations->CountCheckedLocations() < 1)
        return;
    // A search text that does not compile is refused here, in the words its
    // box uses, so the search never starts to refuse it again.
    if (const QString error = FContents->SearchTextError(); !error.isEmpty()) {
        SelectPage(tsPath);
        pcMainChange();
        FContents->FocusSearchText();
        ShowErrorMessage(error);
        return;
    }
    if (!CheckBounds())
        return;
    const QList<bool> ticks = FOptions->ColumnTicks();
    // A column's visibility is changed only where its tick differs, and only for indexes that both
    // the owner and the tick list have.
    for (int i = 0; i < FOwner.ResultColumns() && i < ticks.size(); ++i)
        if (ticks[i] != FOwner.IsResultColumnVisible(i))
            FOwner.SetResultColumnVisible(i, ticks[i]);
    for (THistoryComboBox* box : HistoryBoxes())
        box->AddToHistory();
    accept();
}

// Easy mode has no bound pages, so it passes. The size bounds are checked before the date bounds,
// and only the first unreadable bound is shown.
bool TfrmDrive::CheckBounds() {
    if (EasyMode())
        return true;
    QString error;
    if (FSizePage->UnreadableBound(error)) {
        SelectPage(tsSize);
        pcMainChange();
        FSizePage->FocusUnreadableBound();
    } else if (FDatePage->UnreadableBound(error)) {
        SelectPage(tsDateTime);
        pcMainChange();
        FDatePage->FocusUnreadableBound();
    } else {
        return true;
    }
    ShowErrorMessage(error);
    return false;
}

void TfrmDrive::bResetClick() {
    // After a yes, the histories are cleared without a second question, because the sender is
    // null. The record is reset and shown again.
    if (FOwner.Messages().AskUser(SResetQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Confirmation, 0) != mrYes)
        return;
    ClearSearchHistory(nullptr);
    ResetSearchSettings(FOwner.SearchSettings());
    InitDisplay();
    UpdateDescription();
    UpdateSlowdownWarning();
}

void TfrmDrive::ClearSearchHistory(const QObject* aSender) {
    // A non-null sender asks for confirmation first. A null sender clears the histories without
    // asking.
    if (aSender && FOwner.Messages().AskUser(SClearHistoryQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Warning,
                                             0) != mrYes)
        return;
    for (THistoryComboBox* box : HistoryBoxes())
        box->ClearHistory();
}

// ---- Host

void TfrmDrive::UpdateSlowdownWarning() {
    // FOptions may not yet exist when an early callback runs.
    if (!FOptions)
        return;
    FOptions->UpdateSlowdownWarning();
}

void TfrmDrive::UpdateSearchButton() {
    // bOK is created in CreatePanels, after the parts that may call this.
    if (!bOK)
        return;
    // The button is enabled only while at least one location is ticked.
    bOK->setEnabled(FLocations->CountCheckedLocations() >= 1);
}

void TfrmDrive::ShowHintAtCursor(const QString& aText) {
    FHint->ShowHintAtCursor(aText);
}

void TfrmDrive::ShowHintAtControl(QWidget* aControl, const QString& aText) {
    FHint->ShowHintAtControl(aControl, aText);
}

void TfrmDrive::HideHint() {
    FHint->HideHint();
}

void TfrmDrive::ShowErrorMessage(const QString& aText) {
    FOwner.Messages().ShowError(aText);
}

void TfrmDrive::ShowHelpContext(int aContext) {
    FOwner.ShowHelpContext(aContext);
}

} // namespace trawlex
