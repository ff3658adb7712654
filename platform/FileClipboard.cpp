/*
 * Converts file names to and from file URLs and packs lists of them into clipboard or drag data.
 * FileUrlOf encodes a name's bytes through EncodeFileName and percent-escapes all of them but '/',
 * and FileNameOfUrl reverses this for local URL forms. MakeFileListMimeData writes text/uri-list,
 * the GNOME list with its verb, the KDE cut mark and plain text. ReadFileListMimeData tries the
 * GNOME list first, then falls back to text/uri-list with the KDE mark.
 */
#include "platform/FileClipboard.h"

#include "platform/PathCodec.h"

namespace trawlex {

namespace {

QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines;
    // Lines end in LF, and a trailing CR is dropped because text/uri-list uses CR LF. Empty lines
    // and '#' comment lines are skipped.
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.append(line);
    }
    return lines;
}

// The local files of a list of URLs; False when one is not a local file.
bool FilesOfUrls(const QList<QByteArray>& urls, QStringList& fileNames) {
    fileNames.clear();
    for (const QByteArray& url : urls) {
        QString name;
        if (!FileNameOfUrl(url, name))
            return false;
        fileNames.append(name);
    }
    // An empty list counts as failure, so data holding only blank or comment lines holds no file.
    return !fileNames.isEmpty();
}

} // namespace

QByteArray FileUrlOf(const QString& fileName) {
    return QByteArrayLiteral("file://") + EncodeFileName(fileName).toPercentEncoding("/");
}

bool FileNameOfUrl(const QByteArray& url, QString& fileName) {
    fileName.clear();
    QByteArray rest;
    if (url.startsWith("file:///"))
        rest = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        rest = url.mid(16);
    else if (url.startsWith("file:/") && !url.startsWith("file://"))
        rest = url.mid(5);
    else
        return false;
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest);
    // A %00 would decode to NUL, which no file name can hold.
    if (bytes.contains('\0'))
        return false;
    fileName = DecodeFileName(bytes);
    return true;
}

std::unique_ptr<QMimeData> MakeFileListMimeData(const QStringList& fileNames, bool cut) {
    auto data = std::make_unique<QMimeData>();
    QByteArray uris;
    // The GNOME list starts with its verb line, followed by one URL per line with no final line
    // break.
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList plain;
    for (const QString& name : fileNames) {
        const QByteArray url = FileUrlOf(name);
        uris += url + "\r\n";
        gnome += '\n' + url;
        plain.append(name);
    }
    data->setData(MimeUriList, uris);
    data->setData(MimeGnomeCopiedFiles, gnome);
    data->setData(MimeKdeCutSelection, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    data->setText(plain.join(u'\n'));
    return data;
}

bool ReadFileListMimeData(const QMimeData& data, QStringList& fileNames, bool& cut) {
    cut = false;
    fileNames.clear();
    // The GNOME list is preferred because it carries the verb. If its first line is not a verb or
    // it holds a non-local URL, the URI list is read instead.
    if (data.hasFormat(MimeGnomeCopiedFiles)) {
        QList<QByteArray> lines = Lines(data.data(MimeGnomeCopiedFiles));
        if (!lines.isEmpty() && (lines.first() == "cut" || lines.first() == "copy")) {
            cut = lines.takeFirst() == "cut";
            if (FilesOfUrls(lines, fileNames))
                return true;
        }
    }
    if (!data.hasFormat(MimeUriList) || !FilesOfUrls(Lines(data.data(MimeUriList)), fileNames))
        return false;
    cut = data.data(MimeKdeCutSelection).trimmed() == "1";
    return true;
}

} // namespace trawlex
