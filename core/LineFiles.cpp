#include "core/LineFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QStringDecoder>

#include "platform/FileNameUtf8.h"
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
    ReplaceUnpairedSurrogates(text);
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
            out.append(char(c - FileNameEscapeBase));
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

QString KeepUnreadableFile(const QString& fileName) {
    const QByteArray from = EncodeFileName(fileName);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n <= 100; ++n) {
        const QString name = fileName + QStringLiteral(".unreadable-") + stamp +
                             (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        // Never over another file of that name.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, EncodeFileName(name).constData(),
                        RENAME_NOREPLACE) == 0)
            return name;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

bool ReadOwnLineFile(const QString& fileName, QStringList& lines, QString* keptAs) {
    if (keptAs)
        keptAs->clear();
    QStringList read;
    bool ok = ReadLineFile(fileName, read);
    // No text file of ours holds a NUL: such a file is something else.
    ok = ok && std::none_of(read.cbegin(), read.cend(),
                            [](const QString& line) { return line.contains(QChar(0)); });
    if (ok) {
        lines = std::move(read);
        return true;
    }
    // Only a file that is there and could be the user's own is kept (a link
    // to one is moved aside itself).
    struct stat st {};
    const QByteArray path = EncodeFileName(fileName);
    if (!path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const QString aside = KeepUnreadableFile(fileName);
        if (keptAs)
            *keptAs = aside;
    }
    return false;
}

bool LoadStringsFromFile(const QString& fileName, TStringList* strings, QString* keptAs) {
    if (keptAs)
        keptAs->clear();
    if (!strings)
        return true;
    QStringList lines;
    if (!ReadOwnLineFile(fileName, lines, keptAs))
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
        // The program's own folders: the user's settings are nobody else's business.
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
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
