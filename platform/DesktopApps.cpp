/*
 * Finds the desktop's application entry files and reads them. EntryIndex scans every application
 * folder into a map from id to path, ReadGroups parses the ini-style text shared by entry files
 * and mimeapps.list files, and ReadDesktopEntry turns the [Desktop Entry] group into a
 * TDesktopEntry. The lookups rebuild the index on each call rather than keeping it, so each one
 * sees the files as they are at that moment. ExpandExec turns a chosen entry's Exec line into a
 * command for a target, and TerminalPrefix wraps that command for terminal entries.
 */
#include "platform/DesktopApps.h"

#include <algorithm>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>

#include "platform/DirectoryListing.h"
#include "platform/ExecLine.h"
#include "platform/FileClipboard.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/Processes.h"
#include "platform/WinTypes.h"
#include "platform/XdgDirs.h"

namespace trawlex {

namespace {

// ScanFolder starts at depth 0 and recurses only while depth < 4, so the root and four levels of
// subfolders below it are read; entry files deeper than that are not indexed.
constexpr int MaxFolderDepth = 4;

// The escapes of a string value: \s \n \t \r \\.
QString UnescapeValue(const QString& value) {
    if (!value.contains(u'\\'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash before any other character, or a trailing backslash, is kept as it is:
        // "a\qb" stays "a\qb", while "a\sb" becomes "a b". The ++i skips the code letter after a
        // replacement.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            const QChar replaced = next == u's'    ? QChar(u' ')
                                   : next == u'n'  ? QChar(u'\n')
                                   : next == u't'  ? QChar(u'\t')
                                   : next == u'r'  ? QChar(u'\r')
                                   : next == u'\\' ? QChar(u'\\')
                                                   : QChar();
            if (!replaced.isNull()) {
                out += replaced;
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Splits a ';'-separated list, trims each item and drops empty ones, so "a.desktop; ;b.desktop;"
// gives two ids.
QStringList SplitList(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

// Key=value pairs of each group of an ini-style desktop file.
using TGroups = QHash<QString, QHash<QString, QString>>;

// Returns False only when ReadFileContents fails. Blank lines, '#' comments, lines before the
// first header and lines with an empty key are skipped. Within a group, a repeated key keeps its
// first value.
bool ReadGroups(const QString& fileName, TGroups& groups) {
    QByteArray text;
    if (!ReadFileContents(fileName, text, 1 << 20))
        return false;
    QString group;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // "[Default Applications]" sets the group to "Default Applications"; a header that
            // appears twice merges its keys into the same inner hash.
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals <= 0 rejects both a line without '=' (-1) and a line that starts with '=' (an
        // empty key).
        if (equals <= 0 || group.isEmpty())
            continue;
        auto& values = groups[group];
        const QString key = line.left(equals).trimmed();
        if (!values.contains(key)) // the first occurrence counts
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    return true;
}

// Maps each .desktop file under root+relative to its full path. relative is empty at the top and
// ends with '/' below it, so root/kde/foo.desktop gets the id "kde-foo.desktop". A folder that
// cannot be opened is skipped, and folders flagged as reparse points are not descended into.
void ScanFolder(const QString& root, const QString& relative, int depth, QHash<QString, QString>& index) {
    TDirectoryListing listing;
    if (listing.Open(root + relative) != ERROR_SUCCESS)
        return;
    TFileEntryInfo entry;
    std::uint32_t error = 0;
    QStringList subfolders;
    while (listing.Next(entry, error)) {
        if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
            continue;
        if ((entry.Attr & FILE_ATTRIBUTE_DIRECTORY) && !(entry.Attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
            subfolders.append(entry.Name);
        } else if (entry.Name.endsWith(QLatin1String(".desktop"))) {
            // The id is the path below the folder with "-" for each delimiter.
            QString id = relative + entry.Name;
            id.replace(u'/', u'-');
            // An id already present keeps its path. Folders come in ApplicationFolders order, and
            // a folder's own files are added before its subfolders are scanned, so the first file
            // found under an id is the one kept.
            if (!index.contains(id))
                index.insert(id, root + relative + entry.Name);
        }
    }
    if (depth < MaxFolderDepth)
        for (const QString& sub : subfolders)
            ScanFolder(root, relative + sub + u'/', depth + 1, index);
}

// Every entry file by id; the first folder that has an id wins.
QHash<QString, QString> EntryIndex() {
    QHash<QString, QString> index;
    for (const QString& folder : ApplicationFolders())
        ScanFolder(folder + u'/', QString(), 0, index);
    return index;
}

// An entry is installed unless it is Hidden or names a TryExec program that FindProgramInPath
// returns empty for; an empty TryExec passes.
bool IsInstalled(const TDesktopEntry& entry) {
    return !entry.Hidden && (entry.TryExec.isEmpty() || !FindProgramInPath(entry.TryExec).isEmpty());
}

// Fails for an unknown id, an unreadable or non-application file, or an entry that is not
// installed. Id is reset to the index key because ReadDesktopEntry sets it to the bare file name:
// "foo.desktop" instead of "kde-foo.desktop".
bool FindInIndex(const QHash<QString, QString>& index, const QString& id, TDesktopEntry& entry) {
    const auto found = index.constFind(id);
    if (found == index.constEnd() || !ReadDesktopEntry(*found, entry))
        return false;
    entry.Id = id;
    return IsInstalled(entry);
}

// Within each folder, most important first, the per-desktop files come before the plain one. If
// CurrentDesktops gives "gnome" and the folder is /etc/xdg, the order is
// /etc/xdg/gnome-mimeapps.list, then /etc/xdg/mimeapps.list.
QStringList MimeAppsFiles() {
    QStringList files;
    const QStringList desktops = CurrentDesktops();
    for (const QString& folder : MimeAppsFolders()) {
        for (const QString& desktop : desktops)
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

// A local path as a file URL: the encoded bytes, percent-escaped.
QString FileUrl(const QString& path) {
    return QString::fromLatin1(FileUrlOf(path));
}

} // namespace

bool IsUrl(const QString& target) {
    const qsizetype at = target.indexOf(QLatin1String("://"));
    if (at <= 0)
        return false;
    for (qsizetype i = 0; i < at; ++i) {
        const QChar c = target[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    return true;
}

QStringList ApplicationFolders() {
    QStringList folders;
    const QString dataHome = DataHome();
    if (!dataHome.isEmpty())
        folders.append(dataHome + QStringLiteral("/applications"));
    for (const QString& dir : DataDirs())
        folders.append(dir + QStringLiteral("/applications"));
    // removeDuplicates keeps the first occurrence, so a folder that is both the data home and one
    // of the data dirs keeps its higher rank.
    folders.removeDuplicates();
    return folders;
}

QStringList MimeAppsFolders() {
    QStringList folders;
    const QString configHome = ConfigHome();
    if (!configHome.isEmpty())
        folders.append(configHome);
    folders += ConfigDirs();
    // The application folders come last, so a mimeapps.list beside the entry files ranks below
    // every config folder.
    folders += ApplicationFolders();
    folders.removeDuplicates();
    return folders;
}

// The entry is reset first, so every False leaves it empty. Only a [Desktop Entry] group with
// Type=Application is accepted, and a boolean key counts only when its value is exactly "true".
bool ReadDesktopEntry(const QString& fileName, TDesktopEntry& entry) {
    entry = TDesktopEntry();
    TGroups groups;
    if (!ReadGroups(fileName, groups))
        return false;
    const auto group = groups.constFind(QStringLiteral("Desktop Entry"));
    if (group == groups.constEnd() || group->value(QStringLiteral("Type")) != QLatin1String("Application"))
        return false;
    const auto flag = [&](const char* key) {
        return group->value(QLatin1String(key)) == QLatin1String("true");
    };
    entry.FileName = fileName;
    // Here the id is the bare file name; FindInIndex replaces it with the id from the index.
    entry.Id = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    entry.Name = UnescapeValue(group->value(QStringLiteral("Name")));
    entry.Icon = UnescapeValue(group->value(QStringLiteral("Icon")));
    entry.Exec = UnescapeValue(group->value(QStringLiteral("Exec")));
    entry.TryExec = UnescapeValue(group->value(QStringLiteral("TryExec")));
    entry.MimeTypes = SplitList(group->value(QStringLiteral("MimeType")));
    entry.Terminal = flag("Terminal");
    entry.NoDisplay = flag("NoDisplay");
    entry.Hidden = flag("Hidden");
    return true;
}

bool FindDesktopEntry(const QString& id, TDesktopEntry& entry) {
    return FindInIndex(EntryIndex(), id, entry);
}

// Fills the result in three passes: the defaults of the mimeapps.list files in order of
// importance, then their added associations, then every indexed entry whose MimeType lists the
// type. The removed associations of all files are gathered first. They block added associations
// and the last pass, but not a default, which take lets through with honourRemoved false. An id is
// never added twice, and entry serves as scratch for every check.
QStringList ApplicationsForMimeType(const QString& mimeType) {
    const QHash<QString, QString> index = EntryIndex();
    QList<TGroups> lists;
    for (const QString& file : MimeAppsFiles()) {
        TGroups groups;
        if (ReadGroups(file, groups))
            lists.append(groups);
    }
    QStringList removed;
    for (const TGroups& groups : lists)
        removed += SplitList(groups.value(QStringLiteral("Removed Associations")).value(mimeType));

    QStringList result;
    TDesktopEntry entry;
    const auto take = [&](const QString& id, bool honourRemoved) {
        if (!result.contains(id) && !(honourRemoved && removed.contains(id)) && FindInIndex(index, id, entry))
            result.append(id);
    };
    for (const TGroups& groups : lists)
        for (const QString& id :
             SplitList(groups.value(QStringLiteral("Default Applications")).value(mimeType)))
            take(id, false);
    for (const TGroups& groups : lists)
        for (const QString& id :
             SplitList(groups.value(QStringLiteral("Added Associations")).value(mimeType)))
            take(id, true);
    // Then every entry that names the type, in a stable order.
    QStringList ids = index.keys();
    // Sorting gives the last pass a fixed order, since QHash iteration order is not fixed.
    ids.sort();
    for (const QString& id : ids) {
        if (result.contains(id) || removed.contains(id))
            continue;
        if (ReadDesktopEntry(index.value(id), entry) && entry.MimeTypes.contains(mimeType) &&
            IsInstalled(entry))
            result.append(id);
    }
    return result;
}

QList<TDesktopEntry> InstalledApplications() {
    QList<TDesktopEntry> entries;
    const QHash<QString, QString> index = EntryIndex();
    for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
        TDesktopEntry entry;
        if (FindInIndex(index, it.key(), entry) && !entry.NoDisplay)
            entries.append(entry);
    }
    // Entries are ordered by name ignoring case, and the id breaks ties, so two entries both named
    // "Editor" keep the same order on every call.
    std::sort(entries.begin(), entries.end(), [](const TDesktopEntry& a, const TDesktopEntry& b) {
        const int byName = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.Id < b.Id;
    });
    return entries;
}

// Unlike ApplicationsForMimeType, this reads only the "Default Applications" groups, ignores
// removed associations and skips a file that cannot be read. The order follows MimeAppsFiles.
QStringList DefaultApplicationIds(const QString& mimeType) {
    const QHash<QString, QString> index = EntryIndex();
    QStringList result;
    TDesktopEntry entry;
    for (const QString& file : MimeAppsFiles()) {
        TGroups groups;
        if (!ReadGroups(file, groups))
            continue;
        for (const QString& id :
             SplitList(groups.value(QStringLiteral("Default Applications")).value(mimeType)))
            if (!result.contains(id) && FindInIndex(index, id, entry))
                result.append(id);
    }
    return result;
}

// Tries the given name, then its canonical name, its aliases and all its ancestors from
// QMimeDatabase, and takes the first type that has any application. A type the database does not
// know is tried only by its own name. entry is cleared when nothing is found.
bool DefaultApplicationFor(const QString& mimeType, TDesktopEntry& entry) {
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        types.append(type.name());
        types += type.aliases();
        types += type.allAncestors();
    }
    types.removeDuplicates();
    for (const QString& name : types) {
        const QStringList ids = ApplicationsForMimeType(name);
        if (!ids.isEmpty() && FindDesktopEntry(ids.first(), entry))
            return true;
    }
    entry = TDesktopEntry();
    return false;
}

// Handles each token of the split Exec line on its own. %F and %U stand for whole arguments and
// become the target, as given or as a URL. %i becomes "--icon" and the icon, or nothing. Inside
// other tokens, %f, %u, %c, %k and %% are replaced.
bool ExpandExec(const TDesktopEntry& entry, const QString& target, QStringList& command) {
    command.clear();
    QStringList tokens;
    if (!SplitExecLine(entry.Exec, tokens) || tokens.isEmpty())
        return false;
    const bool url = IsUrl(target);
    // A target that is already a URL is used as is for %u and %U; a local path becomes a file URL
    // through FileUrl.
    const QString asUrl = url ? target : FileUrl(target);
    bool targetUsed = false;
    for (const QString& token : tokens) {
        // Codes that stand for whole arguments.
        if (token == QLatin1String("%F") || token == QLatin1String("%U")) {
            command.append(token == QLatin1String("%U") ? asUrl : target);
            targetUsed = true;
            continue;
        }
        if (token == QLatin1String("%i")) {
            if (!entry.Icon.isEmpty())
                command << QStringLiteral("--icon") << entry.Icon;
            continue;
        }
        QString argument;
        bool dropped = false;
        for (qsizetype i = 0; i < token.size(); ++i) {
            // A '%' that ends the token is kept literally.
            if (token[i] != u'%' || i + 1 >= token.size()) {
                argument += token[i];
                continue;
            }
            const QChar code = token[++i];
            switch (code.unicode()) {
            case u'%':
                argument += u'%';
                break;
            case u'f':
                argument += target;
                targetUsed = true;
                break;
            case u'u':
                argument += asUrl;
                targetUsed = true;
                break;
            case u'c':
                argument += entry.Name;
                break;
            case u'k':
                argument += entry.FileName;
                break;
            default:
                // Deprecated and unknown codes are removed.
                dropped = true;
                break;
            }
        }
        // A token made only of dropped codes, such as "%d", vanishes, while "--x=%d" stays as
        // "--x=".
        if (!(dropped && argument.isEmpty()))
            command.append(argument);
    }
    if (command.isEmpty() || command.first().isEmpty())
        return false;
    // Without %f, %F, %u or %U the target is appended, so "Exec=gedit" with /tmp/a gives gedit
    // /tmp/a.
    if (!targetUsed)
        command.append(target);
    // The terminal's program and option go in front. With xterm as the terminal, the command
    // becomes xterm's found path, "-e", gedit, /tmp/a.
    if (entry.Terminal) {
        const QStringList terminal = TerminalPrefix();
        if (terminal.isEmpty())
            return false;
        command = terminal + command;
    }
    return true;
}

QStringList TerminalPrefix() {
    // The option after which each terminal takes the command to run with its
    // arguments; "-e" where it is not listed (x-terminal-emulator and xterm).
    static const struct {
        const char* Program;
        const char* Option;
    } options[] = {
        {"gnome-terminal", "--"}, {"xfce4-terminal", "-x"}, {"mate-terminal", "-x"},
        {"kitty", ""},            {"foot", ""},
    };
    // Matches on the program's base name, so "/usr/bin/kitty" finds "kitty". An empty option
    // (kitty, foot) adds nothing, so the command follows the program directly, while
    // gnome-terminal puts "--" before it.
    const auto prefix = [](const QString& aProgram, QStringList aArguments) {
        const QString name = aProgram.mid(aProgram.lastIndexOf(u'/') + 1);
        QString option = QStringLiteral("-e");
        for (const auto& known : options)
            if (name == QLatin1String(known.Program))
                option = QLatin1String(known.Option);
        if (!option.isEmpty())
            aArguments.append(option);
        return QStringList{aProgram} + aArguments;
    };
    // $TERMINAL may carry options of its own ("kitty --single-instance").
    const QStringList chosen = QProcess::splitCommand(QString::fromLocal8Bit(qgetenv("TERMINAL")));
    // The extra words of $TERMINAL come before the option: "kitty --single-instance" gives the
    // found kitty, then "--single-instance", then the command. If the first word is not found, the
    // search falls through to the candidates below.
    if (!chosen.isEmpty())
        if (const QString program = FindProgramInPath(chosen.first()); !program.isEmpty())
            return prefix(program, chosen.mid(1));
    // x-terminal-emulator is tried first, then the terminal of each desktop in the ':'-separated
    // XDG_CURRENT_DESKTOP (matched without case), then xterm; the first one FindProgramInPath
    // finds is used.
    QStringList candidates{QStringLiteral("x-terminal-emulator")};
    static const struct {
        const char* Desktop;
        const char* Program;
    } desktops[] = {
        {"GNOME", "gnome-terminal"}, {"Unity", "gnome-terminal"}, {"Cinnamon", "gnome-terminal"},
        {"KDE", "konsole"},          {"XFCE", "xfce4-terminal"},  {"MATE", "mate-terminal"},
        {"LXQt", "qterminal"},       {"LXDE", "lxterminal"},
    };
    const QStringList current = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':');
    for (const QString& desktop : current)
        for (const auto& known : desktops)
            if (desktop.compare(QLatin1String(known.Desktop), Qt::CaseInsensitive) == 0)
                candidates.append(QLatin1String(known.Program));
    candidates.append(QStringLiteral("xterm"));
    for (const QString& candidate : std::as_const(candidates))
        if (const QString program = FindProgramInPath(candidate); !program.isEmpty())
            return prefix(program, {});
    return {};
}

} // namespace trawlex
