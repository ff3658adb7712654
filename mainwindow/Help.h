#pragma once
// The program's help: the help file shared by the maker's utilities, looked
// for where an installation puts it, and the offer of the online help when
// it is not installed. The file opens in the desktop's viewer, another
// program, so there is no help window of ours to close before a box.

#include <functional>

#include <QString>

namespace trawlex {

class TMessageBoxes;

inline const QString HelpFileBareName = QStringLiteral("TaplineUtilities.chm");
// Below the common application-data folder.
inline const QString HelpFileSubfolder = QStringLiteral("Vantorel/Tapline/");
// The maker's web host and the online help on it (plain http, as published).
inline const QString MakerWebHost = QStringLiteral("www.vantorel.com");
inline const QString OnlineHelpPath = QStringLiteral("/tapline/help/");

inline const QString SOfferOnlineHelp =
    QStringLiteral("The help file is not installed. Would you like to go to the website where you can view "
                   "and optionally download the help file?");
inline const QString SBrowserOpenError = QStringLiteral("There was an error trying to open your browser: ");

// The address of the online help.
QString OnlineHelpUrl();

// The help file's full name: the bare name in aCurrentFolder, else beside the
// executable in aProgramFolder, else under HelpFileSubfolder of
// aCommonAppData; empty when none exists (an empty folder is skipped).
QString FindHelpFile(const QString& aCurrentFolder, const QString& aProgramFolder,
                     const QString& aCommonAppData);

class THelp {
public:
    // Opens a file or address with the desktop's application; a shell result
    // code (above 32 on success).
    using TOpener = std::function<int(const QString& aTarget)>;

    // Boxes go through aBoxes, so that nothing blocks without a user.
    explicit THelp(TMessageBoxes& aBoxes);

    // Looks for the help file in the current folder, beside the executable and
    // in the common application-data folder; True when found.
    bool InstallHelpHandler();
    // The same over the given folders.
    bool InstallHelpHandler(const QString& aCurrentFolder, const QString& aProgramFolder,
                            const QString& aCommonAppData);
    // The help file found; empty when it is not installed.
    const QString& HelpFile() const { return FHelpFile; }

    // The help of a window or box: the help file when installed, else the
    // offer of the online help. True when something was opened.
    bool ShowHelpContext(int aContext);
    // Asks whether to open the online help and opens it in the browser; True
    // when it was opened.
    bool OfferOnlineHelp();

    // Tests put a fake in place of the desktop's opener.
    void SetOpener(TOpener aOpener);

private:
    TMessageBoxes& FBoxes;
    QString FHelpFile;
    TOpener FOpener;
};

} // namespace trawlex
