#include "core/LineFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>

#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"

namespace trawlex {

namespace {

void SetError(QString* errorText, const QString& text) {
    if (errorText)
        *errorText = text;
}

void SetErrnoError(QString* errorText, const QString& fileName, int err) {
    SetError(errorText, fileName + QStringLiteral(": ") + ErrnoMessage(err));
}

// UTF-16 or UTF-32 text. Unpaired surrogates become the replacement
// character: the decoder lets them through, and one in the range of the
// file-name codec's escapes would be written back as a raw byte.
QString DecodeWith(QStringConverter::Encoding encoding, const char* data, qsizetype size) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, size));
    char16_t* s = reinterpret_cast<char16_t*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
            ++i;
        else if (QChar::isSurrogate(s[i]))
            s[i] = 0xFFFD;
    }
    return text;
}

bool StartsWith(const QByteArray& bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

bool BeginsWithMark(const QByteArray& bytes) {
    // The UTF-32 little-endian mark begins with the UTF-16 one.
    return StartsWith(bytes, {0xEF, 0xBB, 0xBF}) || StartsWith(bytes, {0xFF, 0xFE}) ||
           StartsWith(bytes, {0xFE, 0xFF}) || StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF});
}

void AppendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// UTF-8, with the codec's escaped bytes written back as the bytes they stand
// for and any other unpaired surrogate as the replacement character.
void AppendEncoded(QByteArray& out, const QString& text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, s[i + 1]));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out.append(char(c - 0xDC00));
        } else if (QChar::isSurrogate(c)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
}

bool ParseInt64(const QString& text, std::int64_t& value) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i >= t.size())
        return false;
    // Accumulate towards the negative side, which holds one more value.
    std::int64_t result = 0;
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c - u'0';
        if (result < (Min + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    if (!negative) {
        if (result == Min)
            return false;
        result = -result;
    }
    value = result;
    return true;
}

bool WriteAll(int fd, const QByteArray& data) {
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

// Our temporaries beside a file are named "." + the file's name (at most 160
// bytes of it) + TempMark + the writer's process id + "-" + a random part +
// ".tmp", so that nothing but a save of ours ever makes such a name.
const QByteArray TempMark = QByteArrayLiteral(".trawlex-save-");
constexpr int StaleTempSeconds = 3600;

QByteArray TempPrefix(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return '.' + target.mid(slash + 1).left(160) + TempMark;
}

// A new, empty temporary file in the target's folder; -1 with errno set on failure.
int CreateTemporaryBeside(const QByteArray& target, QByteArray& tempName) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray prefix = folder + TempPrefix(target) + QByteArray::number(qint64(::getpid())) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint64 r = QRandomGenerator::global()->generate64();
        tempName = prefix + QByteArray::number(r, 36) + ".tmp";
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporaries that earlier saves of the target left behind (a
// crash between creating and renaming one): ours by name, regular files of
// this user, whose writer is gone or which are older than any save takes.
void RemoveStaleTemporaries(const QByteArray& target) {
    const QByteArray prefix = TempPrefix(target);
    const int dirFd = ::open(SplitFolderAndName(target).Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".tmp"))
            continue;
        const QByteArray tail = name.mid(prefix.size());
        const qsizetype dash = tail.indexOf('-');
        bool isNumber = false;
        const qint64 pid = dash > 0 ? tail.left(dash).toLongLong(&isNumber) : 0;
        struct stat st {};
        if (!isNumber || pid <= 0 || ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const bool writerGone = pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (writerGone || now - st.st_mtime > StaleTempSeconds)
            ::unlinkat(dirFd, name.constData(), 0);
    }
    ::closedir(dir);
}

// The names in a list of extended attribute names as the system gives it.
QList<QByteArray> AttributeNames(const QByteArray& buffer) {
    QList<QByteArray> names;
    for (const QByteArray& name : buffer.split('\0'))
        if (!name.isEmpty())
            names.append(name);
    return names;
}

// The names of the extended attributes of Path (not followed), or of the
// open file Fd when Path is empty; False when they cannot be listed.
bool ListAttributes(const QByteArray& path, int fd, QList<QByteArray>& names) {
    names.clear();
    const auto list = [&](char* buffer, size_t size) {
        return path.isEmpty() ? ::flistxattr(fd, buffer, size) : ::llistxattr(path.constData(), buffer, size);
    };
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP; // a file system without them has none to keep
        if (size == 0)
            return true;
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t got = list(buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        buffer.truncate(got);
        names = AttributeNames(buffer);
        return true;
    }
}

// The value of the attribute Name of Path (not followed), or of the open file
// Fd when Path is empty.
bool AttributeValue(const QByteArray& path, int fd, const QByteArray& name, QByteArray& value) {
    const auto get = [&](void* buffer, size_t size) {
        return path.isEmpty() ? ::fgetxattr(fd, name.constData(), buffer, size)
                              : ::lgetxattr(path.constData(), name.constData(), buffer, size);
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t got = get(value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Gives the open file Fd exactly the extended attributes (ACLs among them) of
// Path: those it has, with their values, and none that Path lacks (a folder's
// default ACL gives a new file one). False when that cannot be done.
bool CopyAttributes(const QByteArray& path, int fd) {
    QList<QByteArray> names;
    QList<QByteArray> present;
    if (!ListAttributes(path, fd, names) || !ListAttributes(QByteArray(), fd, present))
        return false;
    for (const QByteArray& name : present)
        if (!names.contains(name) && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    for (const QByteArray& name : names) {
        QByteArray value;
        if (!AttributeValue(path, fd, name, value))
            return false;
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) == 0)
            continue;
        // Some may not be set by everybody (a security label), but the new
        // file may have the same one already.
        QByteArray own;
        if (!AttributeValue(QByteArray(), fd, name, own) || own != value)
            return false;
    }
    return true;
}

enum class TReplaceStep { Done, Failed, InPlace };

// Writes Data to a new temporary file beside Target and renames it over
// Target. InPlace (nothing changed) when the new file cannot carry what the
// old one has: its owner, group or extended attributes, or when the folder
// takes no new files. Old is the old file's status, or nullptr when there is none.
TReplaceStep ReplaceByRename(const QByteArray& target, const struct stat* old, const QByteArray& data,
                             int& err) {
    RemoveStaleTemporaries(target);
    QByteArray tempName;
    const int fd = CreateTemporaryBeside(target, tempName);
    if (fd < 0) {
        err = errno;
        // A folder we may not add to, while the file itself may be written.
        if (old && (err == EACCES || err == EPERM))
            return TReplaceStep::InPlace;
        return TReplaceStep::Failed;
    }
    const auto abandon = [&](TReplaceStep step, int error) {
        ::close(fd);
        ::unlink(tempName.constData());
        err = error;
        return step;
    };
    if (old) {
        // Owner and group first: a change of owner clears the set-id bits
        // that the mode below gives back.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return abandon(TReplaceStep::InPlace, 0);
        if (!CopyAttributes(target, fd))
            return abandon(TReplaceStep::InPlace, 0);
    }
    if (!WriteAll(fd, data))
        return abandon(TReplaceStep::Failed, errno);
    // The new file keeps the old one's permissions exactly, or the save fails.
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0)
        return abandon(TReplaceStep::Failed, errno);
    if (::fsync(fd) != 0)
        return abandon(TReplaceStep::Failed, errno);
    if (::close(fd) != 0) {
        err = errno;
        ::unlink(tempName.constData());
        return TReplaceStep::Failed;
    }
    if (::rename(tempName.constData(), target.constData()) != 0) {
        err = errno;
        ::unlink(tempName.constData());
        return TReplaceStep::Failed;
    }
    // Make the rename itself durable; a failure here no longer endangers the data.
    const int dirFd = ::open(SplitFolderAndName(target).Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return TReplaceStep::Done;
}

// Overwrites the regular file Target (the one Old describes) with Data and
// flushes it. The space is reserved first, so that a full disk fails before
// the old content is touched.
bool WriteInPlace(const QByteArray& target, const struct stat& old, const QByteArray& data, int& err) {
    const int fd = ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || st.st_dev != old.st_dev || st.st_ino != old.st_ino)) {
        ok = false;
        errno = EAGAIN; // replaced behind our back
    }
    if (ok && !data.isEmpty()) {
        const int rc = ::posix_fallocate(fd, 0, off_t(data.size()));
        if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
            ok = false;
            errno = rc;
        }
    }
    ok = ok && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data) &&
         ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0;
    err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    return ok;
}

} // namespace

namespace {

// The number of lines of a text: every line end ends one, and text after the
// last line end is one more.
template <typename TChar> qsizetype CountLines(const TChar* s, qsizetype n) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            ++count;
            if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
                ++i;
        }
    }
    const bool tail = n > 0 && s[n - 1] != '\r' && s[n - 1] != '\n';
    return count + (tail ? 1 : 0);
}

// The Count lines of a text, each made by MakeLine(start, length).
template <typename TChar, typename TMakeLine>
QStringList SplitLines(const TChar* s, qsizetype n, qsizetype count, TMakeLine makeLine) {
    QStringList lines;
    lines.reserve(count);
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const TChar c = s[i];
        if (c == '\r' || c == '\n') {
            lines.append(makeLine(start, i - start));
            if (c == '\r' && i + 1 < n && s[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(makeLine(start, n - start));
    return lines;
}

// The lines of a file's bytes, honouring a byte-order mark; False when there
// are more than MaxLines.
bool DecodeLinesWithin(const QByteArray& bytes, qsizetype maxLines, QStringList& lines) {
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    // UTF-32 first: its little-endian mark begins with the UTF-16 one.
    const struct {
        std::initializer_list<unsigned char> Mark;
        QStringConverter::Encoding Encoding;
    } wide[] = {{{0xFF, 0xFE, 0x00, 0x00}, QStringConverter::Utf32LE},
                {{0x00, 0x00, 0xFE, 0xFF}, QStringConverter::Utf32BE},
                {{0xFF, 0xFE}, QStringConverter::Utf16LE},
                {{0xFE, 0xFF}, QStringConverter::Utf16BE}};
    for (const auto& w : wide) {
        if (!StartsWith(bytes, w.Mark))
            continue;
        const qsizetype skip = qsizetype(w.Mark.size());
        const QString text = DecodeWith(w.Encoding, data + skip, size - skip);
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype count = CountLines(s, text.size());
        if (count > maxLines)
            return false;
        lines = SplitLines(s, text.size(), count, [&](qsizetype start, qsizetype length) {
            return length > 0 ? text.mid(start, length) : QString();
        });
        return true;
    }
    // The locale's encoding is UTF-8 (as Qt assumes on this platform); bytes
    // that do not decode are kept as escapes. Line ends never occur inside a
    // UTF-8 sequence, so each line is decoded on its own, and no decoded copy
    // of the whole file is needed.
    const qsizetype skip = StartsWith(bytes, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
    const qsizetype count = CountLines(data + skip, size - skip);
    if (count > maxLines)
        return false;
    lines = SplitLines(data + skip, size - skip, count, [&](qsizetype start, qsizetype length) {
        return length > 0 ? DecodeFileName(data + skip + start, length) : QString();
    });
    return true;
}

} // namespace

QStringList DecodeLines(const QByteArray& bytes) {
    QStringList lines;
    DecodeLinesWithin(bytes, std::numeric_limits<qsizetype>::max(), lines);
    return lines;
}

qsizetype MaxLineCount(qsizetype fileSize) {
    return std::max<qsizetype>(MinLineLimit, fileSize / BytesPerLineLimit);
}

QByteArray EncodeLines(const QStringList& lines) {
    QByteArray out;
    qsizetype estimate = 0;
    for (const QString& line : lines)
        estimate += line.size() + 2;
    out.reserve(estimate);
    for (const QString& line : lines) {
        AppendEncoded(out, line);
        out.append("\r\n", 2);
    }
    // A text whose bytes begin like a byte-order mark (U+FEFF, or kept bytes
    // such as FF FE) would read as marked and lose or garble its start: a
    // UTF-8 mark in front keeps it as written.
    if (BeginsWithMark(out))
        out.prepend("\xEF\xBB\xBF", 3);
    return out;
}

bool ReadLineFile(const QString& fileName, QStringList& lines, QString* errorText) {
    // Regular files only (a folder cannot be read, a pipe might never end),
    // with the size checked while reading, since the file may grow behind our back.
    QByteArray bytes;
    if (!ReadFileContents(fileName, bytes, MaxLineFileSize)) {
        SetErrnoError(errorText, fileName, errno);
        return false;
    }
    QStringList read;
    if (!DecodeLinesWithin(bytes, MaxLineCount(bytes.size()), read)) {
        SetErrnoError(errorText, fileName, EFBIG);
        return false;
    }
    lines = std::move(read);
    return true;
}

bool WriteLineFile(const QString& fileName, const QStringList& lines, QString* errorText) {
    return ReplaceFileContents(fileName, EncodeLines(lines), errorText);
}

bool ReplaceFileContents(const QString& fileName, const QByteArray& data, QString* errorText) {
    QByteArray target = EncodeFileName(fileName);
    if (target.isEmpty()) {
        SetErrnoError(errorText, fileName, ENOENT);
        return false;
    }
    struct stat st {};
    bool exists = ::lstat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        SetErrnoError(errorText, fileName, errno);
        return false;
    }
    if (exists && S_ISLNK(st.st_mode)) {
        // The file a link points to is updated, the link stays; a link to
        // nothing or to anything but a regular file is left as it is.
        if (::stat(target.constData(), &st) != 0) {
            SetError(errorText, fileName + QStringLiteral(": the symbolic link points to nothing (") +
                                    ErrnoMessage(errno) + u')');
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            char* resolved = ::realpath(target.constData(), nullptr);
            if (!resolved) {
                SetErrnoError(errorText, fileName, errno);
                return false;
            }
            target = resolved;
            ::free(resolved);
            if (::lstat(target.constData(), &st) != 0) {
                SetErrnoError(errorText, fileName, errno);
                return false;
            }
        }
    }
    if (exists && S_ISDIR(st.st_mode)) {
        SetErrnoError(errorText, fileName, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        SetError(errorText, fileName + QStringLiteral(": not a regular file, so it is not replaced"));
        return false;
    }
    // The rename below would replace a write-protected file as well; a file
    // the user may not write stays as it is, as with a write in place.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        SetErrnoError(errorText, fileName, errno);
        return false;
    }

    int err = 0;
    // A file with more than one name is written in place: a new file would
    // split it from its other names.
    TReplaceStep step = exists && st.st_nlink > 1
                            ? TReplaceStep::InPlace
                            : ReplaceByRename(target, exists ? &st : nullptr, data, err);
    if (step == TReplaceStep::InPlace)
        step = WriteInPlace(target, st, data, err) ? TReplaceStep::Done : TReplaceStep::Failed;
    if (step == TReplaceStep::Failed) {
        SetErrnoError(errorText, fileName, err);
        return false;
    }
    return true;
}

bool LoadStringsFromFile(const QString& fileName, TStringList* strings) {
    if (!strings)
        return true;
    QStringList lines;
    if (!ReadLineFile(fileName, lines))
        return false;
    strings->Clear();
    strings->AddStrings(lines);
    return true;
}

bool SaveStringsToFile(const QString& fileName, const TStringList* strings) {
    if (!strings)
        return true;
    return WriteLineFile(fileName, strings->ToQStringList());
}

bool FileExists(const QString& fileName) {
    const QByteArray path = EncodeFileName(fileName);
    struct stat st {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ForceDirectories(const QString& path) {
    QByteArray target = EncodeFileName(path);
    while (target.size() > 1 && target.endsWith('/'))
        target.chop(1);
    if (target.isEmpty())
        return false;
    struct stat st {};
    if (::stat(target.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Parents first; a folder that appears meanwhile is as good as a made one.
    for (qsizetype i = 1; i <= target.size(); ++i) {
        if (i < target.size() && target[i] != '/')
            continue;
        const QByteArray prefix = target.left(i);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return ::stat(target.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int StrToIntDef(const QString& text, int defaultValue) {
    std::int64_t value = 0;
    if (!ParseInt64(text, value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return defaultValue;
    return int(value);
}

std::int64_t StrToInt64Def(const QString& text, std::int64_t defaultValue) {
    std::int64_t value = 0;
    return ParseInt64(text, value) ? value : defaultValue;
}

bool TryStrToBool(const QString& text, bool& value) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    std::int64_t whole = 0;
    if (ParseInt64(t, whole)) {
        value = whole != 0;
        return true;
    }
    // Any other number, in the locale-independent form ("0.5", "1e3").
    bool isNumber = false;
    const double number = t.toDouble(&isNumber);
    if (isNumber && std::isfinite(number)) {
        value = number != 0;
        return true;
    }
    return false;
}

bool StrToBoolDef(const QString& text, bool defaultValue) {
    bool value = false;
    return TryStrToBool(text, value) ? value : defaultValue;
}

QString BoolToLineText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace trawlex
