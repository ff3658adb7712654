/*
 * Works with Windows path forms: it detects share (UNC) paths, prefixes rooted paths with "\\?\"
 * or "\\?\UNC\", tests for a drive root, and strips forbidden characters while turning "/" into
 * "\". The platform forms return the path unchanged, and only the folder forms add a trailing
 * delimiter.
 */
#include "core/PathUtils.h"

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

bool IsInvalidPathChar(QChar c) {
    // Control characters below 32 and the characters " < > | are refused. "?" passes, since the
    // long prefix contains it.
    return c.unicode() < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

bool StartsWithLongPrefix(const QString& path) {
    return path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"));
}

bool StartsWithLongUncPrefix(const QString& path) {
    // The four prefix characters must be followed by "UNC\" in any letter case.
    return (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"))) &&
           path.mid(4, 4).compare(QLatin1String("UNC\\"), Qt::CaseInsensitive) == 0;
}

QString WithTrailing(const QString& path, QChar delimiter) {
    return path.endsWith(delimiter) ? path : path + delimiter;
}

} // namespace

bool IsUncPath(const QString& path) {
    if (path.size() <= 2 || !path.startsWith(QLatin1String("\\\\")))
        return false;
    const QChar third = path[2];
    qsizetype checkFrom = 0;
    // A path starting "\\." or "\\?" counts only in its long share form, and characters are
    // checked from index 4 on, as in "\\?\UNC\srv\share".
    if (third == u'.' || third == u'?') {
        if (!StartsWithLongUncPrefix(path))
            return false;
        checkFrom = 4;
    } else if (IsInvalidPathChar(third)) {
        return false;
    }
    for (qsizetype i = checkFrom; i < path.size(); ++i)
        if (IsInvalidPathChar(path[i]))
            return false;
    return true;
}

QString WinToLongPath(const QString& path) {
    if (path.isEmpty() || StartsWithLongPrefix(path))
        return path;
    // Rooted means a leading backslash or a drive colon. Relative paths are returned unchanged.
    const bool rooted = path[0] == u'\\' || (path.size() > 1 && path[1] == u':');
    if (!rooted)
        return path;
    if (IsUncPath(path)) {
        qsizetype i = 0;
        // All leading backslashes go, so "\\srv\share" becomes "\\?\UNC\srv\share".
        while (i < path.size() && path[i] == u'\\')
            ++i;
        return QStringLiteral("\\\\?\\UNC\\") + path.mid(i);
    }
    return QStringLiteral("\\\\?\\") + path;
}

QString WinToLongPathDir(const QString& path) { return WithTrailing(WinToLongPath(path), u'\\'); }

bool WinIsDriveRoot(const QString& path) {
    const qsizetype at = path.indexOf(QLatin1String(":\\"));
    // ":\" must be the last two characters: "C:\" is a root, "C:\dir" is not.
    return at >= 0 && at == path.size() - 2;
}

QString WinSanitizePath(const QString& path) {
    QString result;
    result.reserve(path.size());
    for (QChar c : path) {
        if (c == u'/')
            result += u'\\';
        else if (c != u'*' && c != u'?' && c != u'"' && c != u'<' && c != u'>' && c != u'|')
            result += c;
    }
    return result;
}

QString ToLongPath(const QString& path) { return path; }

QString ToLongPathDir(const QString& path) { return WithTrailing(ToLongPath(path), PathDelim); }

// Linux allows every character but NUL and "/" in a name, so a path is taken
// literally: removing "*" or "?" would name another folder.
QString SanitizePath(const QString& path) { return path; }

QString IncludeTrailingPathDelimiter(const QString& path) { return WithTrailing(path, PathDelim); }

} // namespace trawlex
