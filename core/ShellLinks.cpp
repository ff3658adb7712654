/*
 * Links the program into a freedesktop-style desktop by writing desktop entries. There are three
 * kinds: the hidden folder verb under the user's data folder, log-on entries in the autostart
 * folder, and general shell links. Every entry is written as a whole through WriteEntry, which
 * creates the folder first. Adding the verb first calls PinFolderHandler, which rewrites the
 * user's mimeapps.list so the verb's entry cannot become the default folder opener. A new link is
 * made executable and then marked trusted, by the installed TrustMarker or else by GIO.
 */
#include "core/ShellLinks.h"

#include <sys/stat.h>

#include <QProcess>

#include "core/FileUtils.h"
#include "core/LineFiles.h"
#include "core/PathUtils.h"
#include "core/SpecialFolders.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopEntryText.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"
#include "platform/Processes.h"
#include "platform/XdgDirs.h"

namespace trawlex {

namespace {

// Each helper process, gio or update-desktop-database, may take this long before it is killed.
constexpr int GioTimeoutMs = 3000;
const QString DefaultGroup = QStringLiteral("[Default Applications]");

void MarkTrustedWithGio(const QString& aLinkFile) {
    // Without a session bus GIO keeps no metadata; asking would only wait.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString gio = FindProgramInPath(QStringLiteral("gio"));
    if (gio.isEmpty())
        return;
    QProcess process;
    process.start(gio, {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), aLinkFile,
                        QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    if (!process.waitForFinished(GioTimeoutMs))
        process.kill();
}

// Function-local static that holds the marker installed by SetTrustMarker. While it is empty,
// CreateShellLink uses GIO.
TTrustMarker& TrustMarker() {
    static TTrustMarker marker;
    return marker;
}

QString FolderOf(const QString& aFileName) {
    // Keeps everything up to and including the last slash. For example, "a/b/c.desktop" gives
    // "a/b/". A name with no slash gives an empty folder, so WriteEntry creates no directory.
    return aFileName.left(aFileName.lastIndexOf(u'/') + 1);
}

// Writes an entry file whole, creating its folder.
bool WriteEntry(const QString& aFileName, const TDesktopEntryKeys& aKeys) {
    QByteArray bytes;
    if (!DesktopEntryBytes(aKeys, bytes))
        return false;
    const QString folder = FolderOf(aFileName);
    if (!folder.isEmpty() && !ForceDirectories(folder))
        return false;
    return ReplaceFileContents(aFileName, bytes);
}

// Execute rights wherever read rights are.
void MakeExecutable(const QString& aFileName) {
    const QByteArray name = EncodeFileName(aFileName);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return;
    // Shifting the read bits right by two turns each one into the execute bit of the same class.
    // For example, 0644 becomes 0755. Masking with 07777 keeps the setuid, setgid and sticky bits
    // and drops the file-type bits.
    const mode_t read = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(name.constData(), (info.st_mode & 07777) | (read >> 2));
}

QString StartupFolder() {
    return GetSpecialFolderPath(CSIDL_STARTUP);
}

QString StartupLinkFile(const QString& aLinkName) {
    const QString folder = StartupFolder();
    // Empty when the autostart folder is unknown. Every caller treats that case as failure or as
    // "not there".
    return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder) + aLinkName;
}

} // namespace

QString FolderVerbEntryFile() {
    const QString data = DataHome();
    // Empty when no data folder is known. The verb functions then neither find nor write an entry.
    return data.isEmpty() ? QString() : data + QStringLiteral("/applications/") + FolderVerbEntryName;
}

QString FolderVerbCommand(const QString& aProgram) {
    // The field code is appended after quoting, so it is passed on unquoted.
    return ExecLineOf({aProgram, QStringLiteral("-showsearch"), QStringLiteral("-path")}) +
           QStringLiteral(" %f");
}

bool ExplorerVerbExists(const QString& aVerbName) {
    // There is only one verb entry file, so the name plays no part here.
    Q_UNUSED(aVerbName);
    const QString file = FolderVerbEntryFile();
    TDesktopEntry entry;
    return !file.isEmpty() && ReadDesktopEntry(file, entry) && !entry.Exec.trimmed().isEmpty();
}

bool AddExplorerVerb(const QString& aVerbName, const QString& aCommand) {
    const QString file = FolderVerbEntryFile();
    // Pinning happens before any write. When it fails, no entry is written.
    if (file.isEmpty() || aCommand.trimmed().isEmpty() || !PinFolderHandler())
        return false;
    const TDesktopEntryKeys keys{
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Name"), aVerbName},
        {QStringLiteral("NoDisplay"), QStringLiteral("true")},
        {QStringLiteral("MimeType"), FolderMimeType + u';'},
        {QStringLiteral("Exec"), aCommand},
        {QStringLiteral("Terminal"), QStringLiteral("false")},
    };
    if (!WriteEntry(file, keys))
        return false;
    // Desktops that keep a MIME cache of the folder see the entry at once.
    const QString update = FindProgramInPath(QStringLiteral("update-desktop-database"));
    // Runs only when the folder already has a cache. A timeout or failure of the tool still leaves
    // the entry written and the result true.
    if (!update.isEmpty() && FileExists(FolderOf(file) + QStringLiteral("mimeinfo.cache"))) {
        QProcess process;
        process.start(update, {FolderOf(file)});
        if (!process.waitForFinished(GioTimeoutMs))
            process.kill();
    }
    return true;
}

bool RemoveExplorerVerb(const QString& aVerbName) {
    Q_UNUSED(aVerbName);
    const QString file = FolderVerbEntryFile();
    if (file.isEmpty() || !FileExists(file))
        return false;
    QString error;
    // Unlike DeleteStartupShortcut, this returns false when there was no entry to delete.
    return DeleteFileAndReport(file, error) == 0;
}

bool PinFolderHandler() {
    const QString config = ConfigHome();
    if (config.isEmpty())
        return false;
    const QString list = config + QStringLiteral("/mimeapps.list");
    QByteArray old;
    QStringList lines;
    if (FileExists(list)) {
        if (!ReadFileContents(list, old, MaxLineFileSize))
            return false;
        lines = QString::fromUtf8(old).split(u'\n');
        // The split of a file that ends with a newline leaves one empty last element; removing it
        // avoids adding a blank line on each rewrite.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == DefaultGroup) {
            group = i;
            break;
        }
    // The user's own choice of an installed application stands.
    qsizetype own = -1;
    // Looks only inside the group, up to the next header line, and stops at the first folder key.
    // When there is no group, group is -1 and the loop does not run.
    for (qsizetype i = group + 1; group >= 0 && i < lines.size() && !lines[i].trimmed().startsWith(u'['); ++i) {
        if (lines[i].section(u'=', 0, 0).trimmed() != FolderMimeType)
            continue;
        own = i;
        TDesktopEntry entry;
        // Any listed ID other than the verb's own that resolves to an installed entry means the
        // user's choice stands, so nothing is written.
        for (const QString& id : lines[i].section(u'=', 1).split(u';', Qt::SkipEmptyParts))
            if (id.trimmed() != FolderVerbEntryName && FindDesktopEntry(id.trimmed(), entry))
                return true;
        break;
    }
    // The application that opens folders now, wherever its choice is kept
    // (the desktop's own defaults, any mimeapps.list), else the first one
    // that says it opens them; never the verb's own entry. A folder opener
    // that looks only in the user's list, or first in the user's data
    // folder, would otherwise take the verb's entry for the handler.
    QStringList handlers = DefaultApplicationIds(FolderMimeType);
    // The desktop defaults come first, so handlers.first() prefers the current opener over any
    // other application that merely claims folders.
    handlers += ApplicationsForMimeType(FolderMimeType);
    handlers.removeAll(FolderVerbEntryName);
    if (handlers.isEmpty())
        return true;
    const QString line = FolderMimeType + u'=' + handlers.first() + u';';
    // own always lies after group, so removing it does not shift the insertion point at group + 1.
    if (own >= 0)
        lines.removeAt(own); // it named only applications that are gone
    if (group >= 0) {
        lines.insert(group + 1, line);
    } else {
        // A blank line separates the new group from the existing text. No blank line is added when
        // the file is empty or already ends with one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines << DefaultGroup << line;
    }
    if (!ForceDirectories(config))
        return false;
    return ReplaceFileContents(list, (lines.join(u'\n') + u'\n').toUtf8());
}

bool StartupShortcutExists(const QString& aLinkName) {
    const QString file = StartupLinkFile(aLinkName);
    return !file.isEmpty() && FileExists(file);
}

bool DeleteStartupShortcut(const QString& aLinkName) {
    const QString file = StartupLinkFile(aLinkName);
    // A missing entry, or an unknown autostart folder, already gives the state that was asked for,
    // so both count as success.
    if (file.isEmpty() || !FileExists(file))
        return true;
    QString error;
    return DeleteFileAndReport(file, error) == 0;
}

bool CreateStartupShortcut(const QString& aLinkName, const QString& aDescription,
                           const QStringList& aArguments) {
    const QString file = StartupLinkFile(aLinkName);
    const QString folder = ProgramFolder();
    if (file.isEmpty() || folder.isEmpty())
        return false;
    // The tray program is expected beside this program's executable. Its existence is not checked
    // here.
    return CreateShellLink(folder + u'/' + TrayProgramName, file, aDescription, aArguments);
}

bool CreateShellLink(const QString& aTarget, const QString& aLinkFile, const QString& aDescription,
                     const QStringList& aArguments) {
    // The name is the file name without a case-insensitive ".desktop". For example, "/x/Find
    // Docs.desktop" gives "Find Docs".
    QString name = aLinkFile.mid(aLinkFile.lastIndexOf(u'/') + 1);
    if (name.endsWith(ShellLinkExtension, Qt::CaseInsensitive))
        name.chop(ShellLinkExtension.size());
    // A link file named only ".desktop", or a path ending in a slash, falls back to the
    // description.
    if (name.isEmpty())
        name = aDescription;
    TDesktopEntryKeys keys{
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Name"), name},
    };
    if (!aDescription.isEmpty())
        keys.append({QStringLiteral("Comment"), aDescription});
    keys.append({QStringLiteral("Exec"), ExecLineOf(QStringList{aTarget} + aArguments)});
    keys.append({QStringLiteral("Terminal"), QStringLiteral("false")});
    if (!WriteEntry(aLinkFile, keys))
        return false;
    MakeExecutable(aLinkFile);
    // Making the file executable and marking it trusted can both fail without changing the result.
    // Only the write decides it.
    if (TrustMarker())
        TrustMarker()(aLinkFile);
    else
        MarkTrustedWithGio(aLinkFile);
    return true;
}

void SetTrustMarker(TTrustMarker aMarker) {
    // Moving an empty function in brings back the GIO default.
    TrustMarker() = std::move(aMarker);
}

} // namespace trawlex
