#pragma once
// A fresh temporary folder per test with helpers to build small trees in it.
// Paths are this program's QString names; bytes go through the file-name codec.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace trawlex::test {

class TTempTree {
public:
    TTempTree();
    // Removes the tree byte by byte: names that are not UTF-8 defeat QTemporaryDir.
    ~TTempTree();
    // The root folder, ending with the path delimiter.
    QString Root() const { return FRoot; }
    QString Path(const QString& relative) const { return FRoot + relative; }
    // Creates the file (and missing folders) with the given content; returns its full name.
    QString CreateFile(const QString& relative, const QByteArray& content = QByteArray(),
                       const QDateTime& modified = QDateTime());
    // Creates a folder (and missing parents); returns its full name with a trailing delimiter.
    QString CreateDir(const QString& relative);
    // Creates a symbolic link at Relative pointing to Target (as given).
    QString CreateSymlink(const QString& relative, const QString& target);

private:
    QTemporaryDir FDir;
    QString FRoot;
};

} // namespace trawlex::test
