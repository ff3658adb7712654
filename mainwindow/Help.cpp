#include "mainwindow/Help.h"

#include <QDir>

#include "core/LineFiles.h"
#include "core/PathUtils.h"
#include "core/ShellOpen.h"
#include "core/SpecialFolders.h"
#include "mainwindow/MessageBoxes.h"
#include "platform/ProgramPath.h"

namespace trawlex {

namespace {

constexpr int FirstShellSuccess = 33;

// The help file in aFolder (below aSubfolder), or empty.
QString HelpFileIn(const QString& aFolder, const QString& aSubfolder = QString()) {
    if (aFolder.isEmpty())
        return QString();
    const QString name = IncludeTrailingPathDelimiter(aFolder) + aSubfolder + HelpFileBareName;
    return FileExists(name) ? name : QString();
}

} // namespace

QString OnlineHelpUrl() {
    return QStringLiteral("http://") + MakerWebHost + OnlineHelpPath;
}

QString FindHelpFile(const QString& aCurrentFolder, const QString& aProgramFolder,
                     const QString& aCommonAppData) {
    // The current folder's file is kept by its full name: the current folder
    // may change before the help is asked for.
    QString found = HelpFileIn(aCurrentFolder);
    if (found.isEmpty())
        found = HelpFileIn(aProgramFolder);
    if (found.isEmpty())
        found = HelpFileIn(aCommonAppData, HelpFileSubfolder);
    return found;
}

THelp::THelp(TMessageBoxes& aBoxes)
    : FBoxes(aBoxes), FOpener([](const QString& aTarget) { return ShellExecuteOpen(aTarget, QString()); }) {}

void THelp::SetOpener(TOpener aOpener) {
    FOpener = aOpener ? std::move(aOpener)
                      : TOpener([](const QString& aTarget) { return ShellExecuteOpen(aTarget, QString()); });
}

bool THelp::InstallHelpHandler() {
    return InstallHelpHandler(QDir::currentPath(), ProgramFolder(),
                              GetSpecialFolderPath(CSIDL_COMMON_APPDATA));
}

bool THelp::InstallHelpHandler(const QString& aCurrentFolder, const QString& aProgramFolder,
                               const QString& aCommonAppData) {
    FHelpFile = FindHelpFile(aCurrentFolder, aProgramFolder, aCommonAppData);
    return !FHelpFile.isEmpty();
}

bool THelp::ShowHelpContext(int aContext) {
    (void)aContext;
    if (FHelpFile.isEmpty())
        return OfferOnlineHelp();
    // There is no HTML Help control here: the desktop's viewer for the file
    // opens it at its start, since no viewer takes a topic number.
    const int code = FOpener(FHelpFile);
    if (code >= FirstShellSuccess)
        return true;
    FBoxes.ShowError(ShellErrorText(code));
    return false;
}

bool THelp::OfferOnlineHelp() {
    if (FBoxes.AskUser(SOfferOnlineHelp, mbYes | mbNo, mrNo, TMsgDlgType::Confirmation, 0) != mrYes)
        return false;
    // The opener reports its failures by code where the shell would raise.
    const int code = FOpener(OnlineHelpUrl());
    if (code >= FirstShellSuccess)
        return true;
    const QString reason = ShellErrorText(code);
    FBoxes.ShowError(SBrowserOpenError + (reason.isEmpty() ? QString::number(code) : reason));
    return false;
}

} // namespace trawlex
