/*
 * Shortens a path to a pixel width by replacing leading folders with "...", keeping the file name
 * whole. A drive prefix stays until only "..." is left before the name.
 */
#include "mainwindow/PathShortening.h"

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

const QString Ellipsis = QStringLiteral("...");

// Replaces the first folder of Dir by "..." (a "..." left by an earlier cut
// goes with it); the root delimiter stays.
void CutFirstDirectory(QString& dir) {
    // A lone root has no folder to cut, so it is dropped.
    if (dir == QString(PathDelim)) {
        dir.clear();
        return;
    }
    const bool root = dir.startsWith(PathDelim);
    if (root)
        dir.remove(0, 1);
    if (dir.startsWith(Ellipsis + PathDelim))
        dir.remove(0, Ellipsis.size() + 1);
    const qsizetype at = dir.indexOf(PathDelim);
    dir = at >= 0 ? Ellipsis + PathDelim + dir.mid(at + 1) : QString();
    if (root)
        dir.prepend(PathDelim);
}

} // namespace

QString ShortenPathText(const QString& aText, int aMaxWidth,
                        const std::function<int(const QString&)>& aWidth) {
    QString result = aText;
    if (aWidth(result) <= aMaxWidth)
        return result;
    const qsizetype slash = aText.lastIndexOf(PathDelim);
    QString dir = aText.left(slash + 1);
    const QString name = aText.mid(slash + 1);
    QString drive;
    // A second character ':' marks a drive prefix, kept apart from the folders.
    if (dir.size() >= 2 && dir[1] == u':') {
        drive = dir.left(2);
        dir.remove(0, 2);
    }
    const QString rootedEllipsis = PathDelim + Ellipsis + PathDelim;
    // Writing the delimiter as /, the folders "/a/b/" become "/.../b/", then "/.../", then "..."
    // without the drive, then nothing. The loop ends when nothing is left to cut, even if the name
    // alone is still too wide.
    while ((!dir.isEmpty() || !drive.isEmpty()) && aWidth(result) > aMaxWidth) {
        if (dir == rootedEllipsis) {
            drive.clear();
            dir = Ellipsis + PathDelim;
        } else if (dir.isEmpty()) {
            drive.clear();
        } else {
            CutFirstDirectory(dir);
        }
        result = drive + dir + name;
    }
    return result;
}

} // namespace trawlex
