#pragma once
// Lists of files handed to other programs through the clipboard or a drag:
// file URLs (text/uri-list) plus the marks that file managers read to tell a
// cut from a copy, so a cut pasted in a file manager moves the files.

#include <memory>

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>

namespace trawlex {

inline const QString MimeUriList = QStringLiteral("text/uri-list");
inline const QString MimeGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
inline const QString MimeKdeCutSelection = QStringLiteral("application/x-kde-cutselection");

// A full name as a file URL: its exact bytes, percent-escaped.
QByteArray FileUrlOf(const QString& fileName);
// The full name a local file URL stands for (bytes kept exactly); False for
// other URLs and for names no file can carry.
bool FileNameOfUrl(const QByteArray& url, QString& fileName);

// The data of a file list: text/uri-list (CR LF after each URL), the cut or
// copy mark for GNOME and for KDE file managers, and the names as plain text.
std::unique_ptr<QMimeData> MakeFileListMimeData(const QStringList& fileNames, bool cut);

// The local files a clipboard or drop holds, and whether they were cut.
// False when it holds no local file.
bool ReadFileListMimeData(const QMimeData& data, QStringList& fileNames, bool& cut);

} // namespace trawlex
