#pragma once
// The program's help: its own HTML pages, one per help context, looked for
// beside the executable and in the desktop's data folders (never in the
// working folder), shown in a help window of our own with contents, back and
// forward. Without the pages, the online help is offered instead.

#include <functional>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace trawlex {

class TMessageBoxes;

inline const QString HelpIndexPage = QStringLiteral("index.html");
// Beside the executable, and below each data folder.
inline const QString HelpBesideProgram = QStringLiteral("help/");
inline const QString HelpDataSubfolder = QStringLiteral("trawlex/help/");
// The maker's web host and the online help on it.
inline const QString MakerWebHost = QStringLiteral("www.vantorel.com");
inline const QString OnlineHelpPath = QStringLiteral("/tapline/help/");

inline const QString SOfferOnlineHelp =
    QStringLiteral("The help file is not installed. Would you like to go to the website where you can view "
                   "and optionally download the help file?");
inline const QString SBrowserOpenError = QStringLiteral("There was an error trying to open your browser: ");

// The address of the online help (https).
QString OnlineHelpUrl();

// The page of a help context; the contents for a context without a page.
QString HelpPageOf(int aContext);

// The folder (with a trailing delimiter) holding the pages: aProgramFolder +
// "help/", else the first of aDataFolders + "trawlex/help/" that holds the
// contents page; empty when none does.
QString FindHelpFolder(const QString& aProgramFolder, const QStringList& aDataFolders);

// The help window: the pages with contents, back and forward.
class THelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit THelpWindow(const QString& aFolder, QWidget* aParent = nullptr);

    void ShowPage(const QString& aPage);
    // The page shown, by file name.
    QString CurrentPage() const;

    QTextBrowser* Browser;

private:
    QString FFolder;
};

class THelp {
public:
    // Opens an address with the desktop's browser; a shell result code
    // (above 32 on success).
    using TOpener = std::function<int(const QString& aTarget)>;

    // Boxes go through aBoxes, so that nothing blocks without a user.
    explicit THelp(TMessageBoxes& aBoxes);
    ~THelp();

    // Looks for the pages beside the executable and in the data folders; True when found.
    bool InstallHelpHandler();
    bool InstallHelpHandler(const QString& aProgramFolder, const QStringList& aDataFolders);
    // The folder of the pages; empty when they are not installed.
    const QString& HelpFolder() const { return FHelpFolder; }

    // The help of a window or box: its page in the help window, else the
    // offer of the online help. True when something was opened.
    bool ShowHelpContext(int aContext);
    // Closes the help window, where one is open.
    void CloseHelp();
    // The help window; none before the first page is shown or after it was closed.
    THelpWindow* Window() const { return FWindow.data(); }
    // Asks whether to open the online help and opens it in the browser; True
    // when it was opened.
    bool OfferOnlineHelp();

    // Tests put a fake in place of the desktop's opener.
    void SetOpener(TOpener aOpener);

private:
    TMessageBoxes& FBoxes;
    QString FHelpFolder;
    TOpener FOpener;
    QPointer<THelpWindow> FWindow;
};

} // namespace trawlex
