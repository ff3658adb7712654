/*
 * Builds files, folders and links under a QTemporaryDir root, turning each QString path into bytes
 * with the file-name codec and calling POSIX directly. Failures are recorded as non-fatal test
 * failures, and the full name is still returned.
 */
#include "common/TempTree.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/PathCodec.h"

namespace trawlex::test {

namespace {

void MakeDirs(const QByteArray& path) {
    // Calls mkdir on each prefix that ends before a slash and then on the whole path, so a/b/c
    // tries a, a/b and a/b/c. Folders that already exist simply fail.
    for (qsizetype i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.left(i).constData(), 0755);
}

QByteArray ParentOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/'));
}

} // namespace

TTempTree::TTempTree() {
    if (!FDir.isValid())
        ADD_FAILURE() << "cannot create a temporary folder";
    FRoot = DecodeFileName(FDir.path().toUtf8()) + u'/';
}

TTempTree::~TTempTree() {
    if (!FDir.isValid())
        return;
    const QByteArray root = EncodeFileName(FRoot);
    // Walks depth first without following links, so each folder is empty before it is removed and
    // link targets are left alone. Level 0, the root itself, is skipped.
    nftw(
        root.constData(),
        [](const char* aPath, const struct stat*, int, struct FTW* aFtw) {
            if (aFtw->level > 0)
                remove(aPath);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

QString TTempTree::CreateFile(const QString& relative, const QByteArray& content, const QDateTime& modified) {
    const QString full = FRoot + relative;
    const QByteArray path = EncodeFileName(full);
    MakeDirs(ParentOf(path));
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << path.constData();
        return full;
    }
    qsizetype written = 0;
    // Loops over short writes and stops quietly on an error, such as a size limit, which leaves a
    // shorter file.
    while (written < content.size()) {
        const ssize_t n = write(fd, content.constData() + written, size_t(content.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    close(fd);
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        struct timespec times[2];
        // Sets both access and modification time from milliseconds, e.g. 1500 ms gives 1 s and
        // 500000000 ns.
        times[0].tv_sec = times[1].tv_sec = ms / 1000;
        times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
        utimensat(AT_FDCWD, path.constData(), times, 0);
    }
    return full;
}

QString TTempTree::CreateDir(const QString& relative) {
    QString full = FRoot + relative;
    if (!full.endsWith(u'/'))
        full += u'/';
    QByteArray path = EncodeFileName(full);
    path.chop(1);
    MakeDirs(path);
    return full;
}

QString TTempTree::CreateSymlink(const QString& relative, const QString& target) {
    const QString full = FRoot + relative;
    const QByteArray path = EncodeFileName(full);
    MakeDirs(ParentOf(path));
    // The target is encoded but not joined to the root, so a relative target resolves from the
    // link's folder.
    if (symlink(EncodeFileName(target).constData(), path.constData()) != 0)
        ADD_FAILURE() << "cannot create link " << path.constData();
    return full;
}

} // namespace trawlex::test
