/*
 * Finds the program's HTML help pages and shows them, falling back to an offer of the online help.
 * InstallHelpHandler stores the folder that FindHelpFolder picks, and it has to run before
 * ShowHelpContext: while the folder is empty, every help request turns into OfferOnlineHelp.
 * ShowHelpContext maps a context to a page through HelpPageOf and shows it in a single
 * THelpWindow, held through a QPointer and re-parented to whichever window is modal at that
 * moment. The online offer opens the address through a replaceable opener and reports its result
 * code to the user as text.
 */
#include "mainwindow/Help.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/HelpContexts.h"
#include "core/LineFiles.h"
#include "core/ShellOpen.h"
#include "mainwindow/MessageBoxes.h"
#include "platform/ProgramPath.h"
#include "platform/XdgDirs.h"

namespace trawlex {

namespace {

// Shell result codes from 33 up count as success and anything lower as a failure, as the opener's
// type promises.
constexpr int FirstShellSuccess = 33;

// For example, "/opt/app" becomes "/opt/app/" and "/opt/app/" stays as it is, so joining a
// subfolder never doubles or drops the separator.
QString WithDelimiter(const QString& aFolder) {
    return aFolder.endsWith(u'/') ? aFolder : aFolder + u'/';
}

} // namespace

QString OnlineHelpUrl() {
    return QStringLiteral("https://") + MakerWebHost + OnlineHelpPath;
}

// Warning and Main share the main page, and any context not listed, including unknown numbers,
// gets the contents page.
QString HelpPageOf(int aContext) {
    switch (aContext) {
    case HelpContextWarning:
    case HelpContextMain:
        return QStringLiteral("main.html");
    case HelpContextAbout:
        return QStringLiteral("about.html");
    case HelpContextColumns:
        return QStringLiteral("columns.html");
    case HelpContextSavedSearch:
        return QStringLiteral("options.html");
    case HelpContextStatistics:
        return QStringLiteral("statistics.html");
    case HelpContextExport:
        return QStringLiteral("export.html");
    case HelpContextSearchEasy:
        return QStringLiteral("search.html");
    case HelpContextSearchMain:
        return QStringLiteral("search-main.html");
    case HelpContextSearchSize:
        return QStringLiteral("search-size.html");
    case HelpContextSearchDate:
        return QStringLiteral("search-date.html");
    case HelpContextSearchAttributes:
        return QStringLiteral("search-attributes.html");
    case HelpContextSearchMisc:
        return QStringLiteral("search-misc.html");
    case HelpContextSearchScript:
        return QStringLiteral("script.html");
    case HelpContextRegExHelp:
        return QStringLiteral("regex.html");
    default:
        return HelpIndexPage;
    }
}

// The program folder is tried first, then the data folders in the order given, and empty entries
// are skipped; for example, "/usr/bin" with ["", "/usr/share"] tries "/usr/bin/help/" and then
// "/usr/share/trawlex/help/". The first candidate that holds the contents page wins.
QString FindHelpFolder(const QString& aProgramFolder, const QStringList& aDataFolders) {
    QStringList candidates;
    if (!aProgramFolder.isEmpty())
        candidates.append(WithDelimiter(aProgramFolder) + HelpBesideProgram);
    for (const QString& folder : aDataFolders)
        if (!folder.isEmpty())
            candidates.append(WithDelimiter(folder) + HelpDataSubfolder);
    for (const QString& candidate : candidates)
        if (FileExists(candidate + HelpIndexPage))
            return candidate;
    return QString();
}

// Deleted on close, so THelp's QPointer goes null and the next help request builds a new window.
THelpWindow::THelpWindow(const QString& aFolder, QWidget* aParent) : QWidget(aParent, Qt::Window), FFolder(aFolder) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Trawlex Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // Relative links inside the pages resolve against the help folder.
    Browser->setSearchPaths({aFolder});
    // Addresses on the web open in the desktop's browser; pages stay here.
    Browser->setOpenExternalLinks(true);
    auto* contents = new QToolButton(this);
    contents->setText(QStringLiteral("&Contents"));
    contents->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    contents->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* back = new QToolButton(this);
    back->setText(QStringLiteral("&Back"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Back and Forward start disabled and then follow the browser's history signals below.
    back->setEnabled(false);
    auto* forward = new QToolButton(this);
    forward->setText(QStringLiteral("&Forward"));
    forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    forward->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    forward->setEnabled(false);
    // Contents goes through ShowPage, so it adds to the history and Back returns to the page
    // before it.
    connect(contents, &QToolButton::clicked, this, [this] { ShowPage(HelpIndexPage); });
    connect(back, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Browser, 1);
    const QFontMetrics metrics = fontMetrics();
    // Sized from the font: 90 average characters wide and 34 lines tall.
    resize(metrics.averageCharWidth() * 90, metrics.height() * 34);
}

void THelpWindow::ShowPage(const QString& aPage) {
    // FFolder ends with a delimiter, so plain concatenation forms the path; a page that is missing
    // from the folder shows the contents page instead.
    const QString file = FFolder + (FileExists(FFolder + aPage) ? aPage : HelpIndexPage);
    Browser->setSource(QUrl::fromLocalFile(file));
}

// Only the file name, for example "columns.html", without the folder.
QString THelpWindow::CurrentPage() const {
    return Browser->source().fileName();
}

THelp::THelp(TMessageBoxes& aBoxes)
    : FBoxes(aBoxes), FOpener([](const QString& aTarget) { return ShellExecuteOpen(aTarget, QString()); }) {}

// Deletes a window that is still alive; when the user has already closed it, the pointer is null
// and the delete does nothing.
THelp::~THelp() {
    delete FWindow.data();
}

// An empty opener restores the default, so FOpener is never empty when OfferOnlineHelp calls it.
void THelp::SetOpener(TOpener aOpener) {
    FOpener = aOpener ? std::move(aOpener)
                      : TOpener([](const QString& aTarget) { return ShellExecuteOpen(aTarget, QString()); });
}

// The user's data home is searched before the system data folders.
bool THelp::InstallHelpHandler() {
    QStringList data{DataHome()};
    data += DataDirs();
    return InstallHelpHandler(ProgramFolder(), data);
}

// Each call replaces the stored folder, so a later call that finds nothing turns local help off.
bool THelp::InstallHelpHandler(const QString& aProgramFolder, const QStringList& aDataFolders) {
    FHelpFolder = FindHelpFolder(aProgramFolder, aDataFolders);
    return !FHelpFolder.isEmpty();
}

bool THelp::ShowHelpContext(int aContext) {
    if (FHelpFolder.isEmpty())
        return OfferOnlineHelp();
    // The help window belongs to the window that is modal now, so it takes
    // input while that window waits.
    QWidget* owner = QApplication::activeModalWidget();
    // A window left from an earlier request moves under the current modal window, or becomes
    // top-level when none is modal; setParent hides it, which is why show follows.
    if (FWindow && FWindow->parentWidget() != owner) {
        FWindow->setParent(owner, Qt::Window);
    } else if (!FWindow) {
        FWindow = new THelpWindow(FHelpFolder, owner);
    }
    // The page is set before showing, so the window never appears with the previous page.
    FWindow->ShowPage(HelpPageOf(aContext));
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
    return true;
}

void THelp::CloseHelp() {
    if (FWindow)
        FWindow->close();
}

bool THelp::OfferOnlineHelp() {
    // No is the default answer, and any answer but Yes returns without opening anything.
    if (FBoxes.AskUser(SOfferOnlineHelp, mbYes | mbNo, mrNo, TMsgDlgType::Confirmation, 0) != mrYes)
        return false;
    // The opener reports its failures by code where the shell would raise.
    const int code = FOpener(OnlineHelpUrl());
    if (code >= FirstShellSuccess)
        return true;
    // When there is no text for the code, the number itself is shown, for example "...browser: 2".
    const QString reason = ShellErrorText(code);
    FBoxes.ShowError(SBrowserOpenError + (reason.isEmpty() ? QString::number(code) : reason));
    return false;
}

} // namespace trawlex
