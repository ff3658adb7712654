/*
 * Handles search shortcuts as files: it prepares a shortcut folder, finds a free shortcut name,
 * writes a data shortcut together with its saved-search file, deletes data files whose shortcut is
 * gone, and lists or moves a program's shortcut entries. FilesIn provides the folder listings.
 * MoveToNewName never replaces an existing file; across file systems it falls back to
 * CopyToNewFile followed by deleting the source. All paths use '/' as the delimiter.
 */
#include "mainwindow/SearchShortcuts.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileUtils.h"
#include "core/LineFiles.h"
#include "core/SavedSearch.h"
#include "core/ShellLinks.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopEntryText.h"
#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"
#include "platform/WinTypes.h"

namespace trawlex {

namespace {

// A name without '/' gives lastIndexOf -1, so the whole string is returned.
QString NameOf(const QString& aFileName) {
    return aFileName.mid(aFileName.lastIndexOf(u'/') + 1);
}

// The regular files of a folder, by name.
QStringList FilesIn(const QString& aFolder) {
    QStringList names;
    TDirectoryListing listing;
    // A folder that cannot be opened yields an empty list, so callers see no files in it.
    if (listing.Open(aFolder) != ERROR_SUCCESS)
        return names;
    TFileEntryInfo entry;
    std::uint32_t error = 0;
    // Entries with the directory attribute are skipped; the listing ends as soon as Next returns
    // false.
    while (listing.Next(entry, error))
        if (!(entry.Attr & FILE_ATTRIBUTE_DIRECTORY) && entry.Name != QLatin1String(".") &&
            entry.Name != QLatin1String(".."))
            names.append(entry.Name);
    return names;
}

// Copies aFrom to the new file aTo with aFrom's mode; False (and no aTo) on failure.
bool CopyToNewFile(const QByteArray& aFrom, const QByteArray& aTo) {
    // O_NOFOLLOW makes the open fail when aFrom is a symbolic link.
    const int in = ::open(aFrom.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL fails when aTo already exists, so nothing is overwritten. Only the permission bits of
    // aFrom are passed on, and the umask still applies to them.
    const int out = ::open(aTo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file and counts as success; a negative read other than EINTR is a
        // failure.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // Partial writes are continued from where they stopped; a write that returns 0 counts as a
        // failure.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // An fsync or close failure also fails the copy, even when every write succeeded.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    // The partial copy is removed only here, after this call itself created aTo.
    if (!ok)
        ::unlink(aTo.constData());
    return ok;
}

// Moves a file to a name that must not exist yet: a rename that refuses to
// replace, or across file systems a copy and a delete.
bool MoveToNewName(const QString& aFrom, const QString& aTo) {
    const QByteArray from = EncodeFileName(aFrom);
    const QByteArray to = EncodeFileName(aTo);
    // RENAME_NOREPLACE fails instead of replacing an existing aTo.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a rename across file systems (EXDEV) or one the kernel or file system cannot do with
    // this flag (EINVAL, ENOSYS) falls back to copying; any other error, EEXIST included, fails.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return false;
    if (!CopyToNewFile(from, to))
        return false;
    QString error;
    // If the source cannot be deleted, false is returned although the copy at aTo stays.
    return DeleteFileAndReport(aFrom, error) == 0;
}

} // namespace

QString MakeShortcutFolder(const QString& aFolder) {
    // A path not starting with the delimiter is refused before anything is created.
    if (!aFolder.startsWith(PathDelim))
        return SShortcutFolderNotFull;
    // Clearing errno means a failure that sets none is reported as ENOTDIR.
    errno = 0;
    if (!ForceDirectories(aFolder))
        return ErrnoMessage(errno != 0 ? errno : ENOTDIR);
    // Creating files in the folder needs both write and search permission on it.
    if (::access(EncodeFileName(aFolder).constData(), W_OK | X_OK) != 0)
        return ErrnoMessage(errno);
    return QString();
}

QString WithTrailingDelimiter(const QString& aFolder) {
    // Empty stays empty, so joining it with a name gives just the name.
    if (aFolder.isEmpty() || aFolder.endsWith(u'/'))
        return aFolder;
    return aFolder + u'/';
}

QString FreeShortcutName(const QString& aFileName) {
    if (!FileExists(aFileName))
        return aFileName;
    const QString folder = FolderOf(aFileName);
    const QString name = NameOf(aFileName);
    // A dot only counts after the first character, so ".desktop" has no extension. "Trawlex
    // Shortcut.desktop" is tried as "Trawlex Shortcut0.desktop", then 1, 2 and so on, with no
    // upper bound.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int i = 0;; ++i) {
        const QString candidate = folder + stem + QString::number(i) + extension;
        if (!FileExists(candidate))
            return candidate;
    }
}

void PurgeOrphanShortcutData(const QString& aDataFolder, const QString& aShortcutFolder) {
    const QString shortcuts = WithTrailingDelimiter(aShortcutFolder);
    for (const QString& name : FilesIn(aDataFolder)) {
        // Example: "Find logs.desktop.data" keeps its file only while "Find logs.desktop" exists
        // in the shortcut folder. Failed deletions are ignored.
        if (FileExists(shortcuts + name.left(name.size() - ShortcutDataSuffix.size())))
            continue;
        QString error;
        DeleteFileAndReport(WithTrailingDelimiter(aDataFolder) + name, error);
    }
}

bool CreateDataShortcut(const QString& aProgram, const QString& aShortcutFolder, const QString& aDataFolder,
                        const QString& aLinkName, const QString& aDescription, bool aShowSearch,
                        const TSearchSettings& aSettings, const QString& aScript) {
    // The purge runs before the new link exists, so an older data file with this name is deleted
    // unless its shortcut still exists.
    PurgeOrphanShortcutData(aDataFolder, aShortcutFolder);
    const QString dataName = aLinkName + ShortcutDataSuffix;
    if (!ForceDirectories(aDataFolder))
        return false;
    // The link passes only the data file's name, not its folder.
    QStringList arguments{QStringLiteral("-data"), dataName};
    if (aShowSearch)
        arguments.append(QStringLiteral("-showsearch"));
    const QString link = WithTrailingDelimiter(aShortcutFolder) + aLinkName;
    const QString data = WithTrailingDelimiter(aDataFolder) + dataName;
    // The link is written first, so when it fails no data file has been written.
    if (!CreateShellLink(aProgram, link, aDescription, arguments))
        return false;
    if (SaveSearchSettings(data, aSettings, aScript))
        return true;
    // A link without its data would only report a load failure when run.
    QString error;
    DeleteFileAndReport(link, error);
    // The data file is deleted as well, in case the failed save left part of it.
    DeleteFileAndReport(data, error);
    return false;
}

QStringList ShortcutFilesIn(const QString& aFolder, const QString& aProgram) {
    QStringList files;
    const QString folder = WithTrailingDelimiter(aFolder);
    const QString program = NameOf(aProgram);
    for (const QString& name : FilesIn(aFolder)) {
        if (!name.endsWith(ShellLinkExtension))
            continue;
        TDesktopEntry entry;
        QStringList argv;
        // Only the file name of the Exec line's first argument is compared with aProgram's, so
        // different install paths still match.
        if (ReadDesktopEntry(folder + name, entry) && ArgumentsOfExecLine(entry.Exec, argv) &&
            !argv.isEmpty() && NameOf(argv.first()) == program)
            files.append(folder + name);
    }
    files.sort();
    return files;
}

QStringList MoveShortcuts(const QString& aOldFolder, const QString& aNewFolder, const QString& aProgram) {
    QStringList failed;
    const QString target = WithTrailingDelimiter(aNewFolder);
    for (const QString& file : ShortcutFilesIn(aOldFolder, aProgram))
        if (!MoveToNewName(file, target + NameOf(file)))
            failed.append(file);
    return failed;
}

} // namespace trawlex
