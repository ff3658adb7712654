#pragma once
// Path forms: the Windows long-path rules (kept exact for Windows paths) and
// the forms this platform uses.

#include <QString>

namespace trawlex {

// Windows forms, as the system defines them ("\" delimiter, drive letters, shares).
bool IsUncPath(const QString& path);
QString WinToLongPath(const QString& path);
QString WinToLongPathDir(const QString& path);
bool WinIsDriveRoot(const QString& path);
QString WinSanitizePath(const QString& path);

// This platform's forms. Linux has no long-path prefix, so these return the
// path itself (plus one trailing delimiter for the folder form).
QString ToLongPath(const QString& path);
QString ToLongPathDir(const QString& path);
// The path itself: every character Windows forbids in a path is an ordinary
// one in a Linux name.
QString SanitizePath(const QString& path);

QString IncludeTrailingPathDelimiter(const QString& path);

} // namespace trawlex
