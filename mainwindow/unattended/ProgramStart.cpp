/*
 * Gives the program's start the pieces it needs before and during the run: choosing the settings
 * file and the folders beside it, reporting command-line messages, and writing one-line errors to
 * stderr. ReportCommandLineComplaints and NoDisplayReason parse the parameters into throwaway
 * settings and values, so they can be asked before any settings file is read. RunSelfTests only
 * reports failures; the start goes on.
 */
#include "mainwindow/unattended/ProgramStart.h"

#include <cstdio>

#include <QDate>
#include <QFileInfo>

#include "core/DriveUtils.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/PathUtils.h"
#include "core/ProgramSettings.h"
#include "platform/FileOperations.h"
#include "platform/FileReplacement.h"
#include "platform/ProgramPath.h"
#include "scanning/GrepFilename.h"
#include "search/ConsoleMessages.h"
#include "search/TextWrap.h"

namespace trawlex {

namespace {

constexpr int SettingsMode = 0; // the automatic choice of the settings file
const QString SearchesFolder = QStringLiteral("Searches/");

// Copies a file to a name that does not exist yet; False on any failure.
bool CopyFileIfAbsent(const QString& aFrom, const QString& aTo) {
    QByteArray content;
    // The source is read before the target is checked. An existing target returns false, so
    // nothing is ever overwritten.
    if (!ReadFileContents(aFrom, content, MaxLineFileSize) || FileExists(aTo))
        return false;
    return ReplaceFileContents(aTo, content);
}

} // namespace

QString FolderOf(const QString& aFileName) {
    // Keeps everything up to and including the last delimiter: "/a/b.ini" gives "/a/". A bare name
    // gives an empty string.
    return aFileName.left(aFileName.lastIndexOf(PathDelim) + 1);
}

QString ShortcutDataFolder(const QString& aSettingsFileName) {
    return FolderOf(aSettingsFileName) + ShortcutDataSubfolder;
}

QString ChooseStartSettingsFile() {
    QString settings = GetSettingsFilename(SettingsMode);
    // From a removable drive the per-user settings travel along once.
    const QString portable = PortableSettingsFilename();
    const QString user = UserSettingsFilename();
    // The portable file is used only when all of these hold: the program runs from a removable
    // drive, the automatic choice is the per-user file (compared without case), that file exists,
    // no portable file exists, and the copy succeeds. Otherwise the automatic choice stands.
    if (DriveTypeOf(DriveRootOfPath(ProgramFolder() + PathDelim)) == DRIVE_REMOVABLE &&
        settings.compare(user, Qt::CaseInsensitive) == 0 && FileExists(user) && !FileExists(portable) &&
        CopyFileIfAbsent(user, portable))
        settings = portable;
    return settings;
}

QString DefaultSearchSaveFolder(const QString& aSettingsFile) {
    const QString folder = FolderOf(aSettingsFile) + SearchesFolder;
    // ForceDirectories's result is not checked; the folder name is returned either way.
    if (!QFileInfo::exists(folder))
        ForceDirectories(folder);
    return folder;
}

void ReportParseMessages(const TCommandLineResult& aResult, TConsoleMessages& aMessages) {
    for (const TCommandLineMessage& message : aResult.Messages) {
        // Switched before the message is shown, so this message already goes out in the unattended
        // manner.
        if (message.Unattended)
            aMessages.SetUnattended();
        if (message.IsWarning)
            aMessages.ShowWarning(message.Text);
        else
            aMessages.ShowError(message.Text);
    }
}

bool EndsByItself(const TCommandLineResult& aResult, const TCommandLineValues& aValues) {
    // A command line that forms nothing (None) never ends by itself, whatever its flags.
    return aResult.Form != TCommandLineForm::None && aValues.ExitWhenDone && !aValues.ShowSearch;
}

bool ReportCommandLineComplaints(const QStringList& aParams, TConsoleMessages& aMessages, bool* aExits,
                                 bool* aEndsByItself) {
    TSearchSettings settings;
    TCommandLineValues values;
    const TCommandLineResult parsed =
        ParseCommandLine(aParams, settings, values, UserLocale(), QDate::currentDate());
    ReportParseMessages(parsed, aMessages);
    if (aExits)
        *aExits = values.ExitWhenDone;
    if (aEndsByItself)
        *aEndsByItself = EndsByItself(parsed, values);
    // True for any message, warnings included, not only errors.
    return !parsed.Messages.empty();
}

QString NoDisplayReason(const QStringList& aParams) {
    TSearchSettings settings;
    TCommandLineValues values;
    ParseCommandLine(aParams, settings, values, UserLocale(), QDate::currentDate());
    return values.ShowSearch ? SNoDisplayForSearchWindow : SNoDisplayForWindow;
}

void WriteProgramLine(const QString& aText) {
    // Written as UTF-8 on a single line, unlike Say's local 8-bit text.
    const QByteArray line = OneLine(SProgramTitle + QStringLiteral(": ") + aText).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void RunSelfTests(TConsoleMessages& aMessages) {
    // A failed test is reported as an error through AskUser with only an OK choice, and the start
    // goes on.
    if (!TGrepFilename::TestCaseless())
        aMessages.AskUser(SCaselessSelfTest, mbOK, mrOk, TMsgDlgType::Error, 0);
    if (!TGrepFilename::TestCase())
        aMessages.AskUser(SCaseSelfTest, mbOK, mrOk, TMsgDlgType::Error, 0);
}

} // namespace trawlex
