/*
 * Defines three script libraries and their helpers. TFileUtils gives scripts file tests, deletion,
 * folder creation, and whole-file text reading, replacing and appending. That text is encoded in a
 * chosen encoding, with UTF-7 coded by hand, and a byte-order mark is written and stripped for
 * UTF-8 and UTF-16. TRegEx holds one filename matcher and one content searcher shared by its
 * calls, and adds MatchesPattern, which parses a mask into items and matches it against a bare
 * name. Failures reach the script as raised script errors such as EInOutError, EConvertError or
 * EArgumentException.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/FileOperations.h"
#include "platform/FileReplacement.h"
#include "platform/PathCodec.h"
#include "scanning/Grep.h"
#include "scanning/GrepFilename.h"
#include "scripting/ScriptLibraries.h"
#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

namespace {

using R = TScriptResultType;

const QString EInOutError = QStringLiteral("EInOutError");

// Never returns: each failure routed here leaves the routine as an EInOutError carrying the
// message.
[[noreturn]] void Fail(const QString& aMessage) {
    RaiseScriptError(EInOutError, aMessage);
}

QString ErrnoText(int aErrno) {
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

// ---------------------------------------------------------------- UTF-7

bool Utf7Direct(char16_t c) {
    // Characters written as themselves; '+' is handled apart, since it opens a base64 run and must
    // itself be written as +-.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           QStringView(u"'(),-./:? \t\r\n").contains(QChar(c));
}

const char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    // The guard is needed because strchr finds the terminating NUL for a zero byte. The answer is
    // the digit's value, 0 to 63, or -1 for any other byte, which ends a run.
    const char* p = c ? std::strchr(Base64Digits, c) : nullptr;
    return p ? int(p - Base64Digits) : -1;
}

// Each character outside the direct set adds its 16 bits to a run opened by '+', written out six
// bits at a time; close pads the last partial digit with zeros and writes '-'. One such character
// gives '+', three digits and '-' (two whole digits, four bits padded); three in a row give
// exactly eight digits.
QByteArray EncodeUtf7(const QString& aText) {
    QByteArray out;
    std::uint32_t bits = 0;
    int bitCount = 0;
    bool inBase64 = false;
    const auto close = [&] {
        if (bitCount > 0)
            out += Base64Digits[(bits << (6 - bitCount)) & 0x3F];
        out += '-';
        bits = 0;
        bitCount = 0;
        inBase64 = false;
    };
    for (const QChar ch : aText) {
        const char16_t c = ch.unicode();
        if (Utf7Direct(c) || c == u'+') {
            if (inBase64)
                close();
            out += c == u'+' ? QByteArrayLiteral("+-") : QByteArray(1, char(c));
            continue;
        }
        if (!inBase64) {
            out += '+';
            inBase64 = true;
        }
        bits = (bits << 16) | c;
        bitCount += 16;
        while (bitCount >= 6) {
            bitCount -= 6;
            out += Base64Digits[(bits >> bitCount) & 0x3F];
        }
        // Only the unwritten bits are kept, at most five, so the 32-bit buffer never overflows
        // when the next 16 are shifted in.
        bits &= (1u << bitCount) - 1;
    }
    if (inBase64)
        close();
    return out;
}

QString DecodeUtf7(const QByteArray& aBytes) {
    QString out;
    for (qsizetype i = 0; i < aBytes.size();) {
        const char c = aBytes[i];
        // Outside a run, each byte becomes the character of the same number.
        if (c != '+') {
            out += QChar(char16_t(static_cast<unsigned char>(c)));
            ++i;
            continue;
        }
        ++i;
        if (i < aBytes.size() && aBytes[i] == '-') {
            out += u'+';
            ++i;
            continue;
        }
        std::uint32_t bits = 0;
        int bitCount = 0;
        int v;
        while (i < aBytes.size() && (v = Base64Value(aBytes[i])) >= 0) {
            bits = (bits << 6) | std::uint32_t(v);
            bitCount += 6;
            // Each full 16 bits yields one character. Bits left over when the run ends are
            // dropped. A '-' ending the run is consumed, while any other byte is read next as a
            // direct character.
            if (bitCount >= 16) {
                bitCount -= 16;
                out += QChar(char16_t((bits >> bitCount) & 0xFFFF));
            }
            bits &= (1u << bitCount) - 1;
            ++i;
        }
        if (i < aBytes.size() && aBytes[i] == '-')
            ++i;
    }
    return out;
}

// ---------------------------------------------------------------- files

struct stat StatOf(const QByteArray& aName, bool aFollow, bool& aOk) {
    struct stat st {};
    // lstat looks at a link itself; on failure errno is left as the call set it, which
    // ReadWholeFile tests.
    aOk = (aFollow ? ::stat(aName.constData(), &st) : ::lstat(aName.constData(), &st)) == 0;
    return st;
}

// The checks the text routines make before touching the file.
QByteArray CheckedName(const QString& aName) {
    // Raises on an empty name, a NUL, a name with no file-system encoding, or a parent path that
    // is not an existing folder. A bare name, or one whose only slash is the first character,
    // skips the parent test.
    if (aName.isEmpty())
        Fail(QStringLiteral("Path is empty"));
    QByteArray bytes;
    if (aName.contains(QChar(0)) || !EncodeFileName(aName, bytes))
        Fail(QStringLiteral("Invalid characters in path"));
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash > 0) {
        bool ok = false;
        const struct stat st = StatOf(bytes.left(slash), true, ok);
        if (!ok || !S_ISDIR(st.st_mode))
            Fail(QStringLiteral("The specified path was not found"));
    }
    return bytes;
}

// Writes until every byte is out, resuming after partial writes and after EINTR; any other error
// answers false with errno set.
bool WriteAll(int aFd, const QByteArray& aData) {
    const char* p = aData.constData();
    qsizetype left = aData.size();
    while (left > 0) {
        const ssize_t n = ::write(aFd, p, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Replaces the file as a whole, as the program writes its own files: a failed
// write keeps the old file.
void ReplaceFile(const QString& aName, const QByteArray& aData) {
    TFileReplacement replacement;
    // A failure in Open, Write or Commit raises with the replacement's own error text.
    if (!replacement.Open(aName) || !replacement.Write(aData) || !replacement.Commit())
        Fail(QStringLiteral("Cannot create file \"%1\". %2").arg(aName, replacement.ErrorText()));
}

// Only a regular file is appended to, as only one is read or replaced: a
// pipe would block the script beyond any stop, a device would take the text.
void AppendToFile(const QString& aName, const QByteArray& aBytes, const QByteArray& aData) {
    const auto refuse = [&aName] {
        Fail(QStringLiteral("Cannot open file \"%1\". It is not a regular file").arg(aName));
    };
    bool exists = false;
    // An existing entry that is not a regular file is refused before opening; a missing one is
    // created by the open.
    const struct stat before = StatOf(aBytes, true, exists);
    if (exists && !S_ISREG(before.st_mode))
        refuse();
    // Not blocking in the open either, should a pipe take the file's place meanwhile.
    const int fd = ::open(aBytes.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        Fail(QStringLiteral("Cannot open file \"%1\". %2").arg(aName, ErrnoText(errno)));
    struct stat st {};
    // The opened object is checked again, since the path may name something else by the time open
    // runs.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse();
    }
    const bool ok = WriteAll(fd, aData);
    // errno is saved first because close may change it.
    const int error = errno;
    ::close(fd);
    if (!ok)
        Fail(QStringLiteral("Cannot write file \"%1\". %2").arg(aName, ErrnoText(error)));
}

QByteArray ReadWholeFile(const QString& aName, const QByteArray& aBytes, TScriptEngine* aEngine) {
    bool exists = false;
    const struct stat st = StatOf(aBytes, true, exists);
    // Only a missing entry gets "not found"; any other stat failure goes on to the open message
    // with its errno.
    if (!exists && errno == ENOENT)
        Fail(QStringLiteral("The specified file was not found"));
    // A regular file over 0x7FFFFFFF bytes is refused before reading; one of 1000 bytes is counted
    // as 3000 against the bound below.
    if (exists && S_ISREG(st.st_mode) && st.st_size > 0x7FFFFFFF)
        Fail(QStringLiteral("The specified file is too long."));
    // The bytes and their text count against the script's memory bound.
    if (exists && S_ISREG(st.st_mode) && aEngine)
        aEngine->CheckProgress(std::int64_t(st.st_size) * 3);
    QByteArray content;
    if (!exists || !ReadFileContents(aName, content, 0x7FFFFFFF))
        Fail(QStringLiteral("Cannot open file \"%1\". %2").arg(aName, ErrnoText(errno)));
    return content;
}

// The encoding of the call: UTF-8 unless the last, optional argument names
// another; an argument that is no number means UTF-8 too.
TFileUtils::TEncoding EncodingArg(TScriptCall& aCall, int aAllArgs) {
    // The argument is read only when the call gives all aAllArgs arguments. Its low byte picks the
    // encoding, so 5 and 261 both give UTF-16LE, and one that will not convert falls back to
    // UTF-8.
    std::uint8_t number = TFileUtils::Utf8;
    if (aCall.InputArgCount() >= aAllArgs) {
        try {
            number = std::uint8_t(aCall.GetInputArgAsInteger(aAllArgs - 1) & 0xFF);
        } catch (const TScriptError&) {
            number = TFileUtils::Utf8;
        }
    }
    return TFileUtils::EncodingFromIndex(number);
}

bool IsFolder(const QString& aName, bool aFollow) {
    QByteArray bytes;
    if (aName.isEmpty() || !EncodeFileName(aName, bytes))
        return false;
    bool ok = false;
    const struct stat st = StatOf(bytes, aFollow, ok);
    return ok && S_ISDIR(st.st_mode);
}

bool MakeFolder(const QString& aName) {
    QByteArray bytes;
    return !aName.isEmpty() && EncodeFileName(aName, bytes) && ::mkdir(bytes.constData(), 0777) == 0;
}

} // namespace

// Indexes follow the EFE_ constants: 1 ASCII, 2 ANSI, 3 UTF-7, 5 and 6 UTF-16 little and big
// endian; 0 (EFE_None), 4 and any other byte mean UTF-8.
TFileUtils::TEncoding TFileUtils::EncodingFromIndex(std::uint8_t aIndex) {
    switch (aIndex) {
    case 1:
        return Ascii;
    case 2:
        return Ansi;
    case 3:
        return Utf7;
    case 5:
        return Utf16LE;
    case 6:
        return Utf16BE;
    default:
        return Utf8;
    }
}

// Only UTF-8 and the two UTF-16 orders have a byte-order mark; WriteAllText prefixes it and
// ReadAllText strips it.
QByteArray TFileUtils::Preamble(TEncoding aEncoding) {
    switch (aEncoding) {
    case Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case Utf16LE:
        return QByteArrayLiteral("\xFF\xFE");
    case Utf16BE:
        return QByteArrayLiteral("\xFE\xFF");
    default:
        return QByteArray();
    }
}

QByteArray TFileUtils::Encode(const QString& aText, TEncoding aEncoding) {
    switch (aEncoding) {
    case Ascii: {
        QByteArray out;
        out.reserve(aText.size());
        for (qsizetype i = 0; i < aText.size(); ++i) {
            const char16_t c = aText[i].unicode();
            // Every character above 0x7F becomes '?', and a surrogate pair yields a single '?'
            // rather than two.
            out += c < 0x80 ? char(c) : '?';
            if (QChar::isHighSurrogate(c) && i + 1 < aText.size() && aText[i + 1].isLowSurrogate())
                ++i;
        }
        return out;
    }
    case Ansi: {
        QStringEncoder encoder(QStringConverter::System);
        return encoder.encode(aText);
    }
    case Utf7:
        return EncodeUtf7(aText);
    case Utf16LE:
    case Utf16BE: {
        QByteArray out;
        out.reserve(aText.size() * 2);
        for (const QChar ch : aText) {
            const char16_t c = ch.unicode();
            // Each 16-bit unit is written as two bytes in the chosen order; surrogates pass
            // through as separate units.
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            out += aEncoding == Utf16LE ? lo : hi;
            out += aEncoding == Utf16LE ? hi : lo;
        }
        return out;
    }
    case Utf8:
        break;
    }
    return aText.toUtf8();
}

QString TFileUtils::Decode(const QByteArray& aBytes, TEncoding aEncoding) {
    switch (aEncoding) {
    case Ascii: {
        QString out(aBytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < aBytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(aBytes[i]);
            // One character per byte; bytes 0x80 and above read as '?'.
            out[i] = b < 0x80 ? QChar(char16_t(b)) : QChar(u'?');
        }
        return out;
    }
    case Ansi: {
        QStringDecoder decoder(QStringConverter::System);
        return decoder.decode(aBytes);
    }
    case Utf7:
        return DecodeUtf7(aBytes);
    case Utf16LE:
    case Utf16BE: {
        QString out;
        out.reserve(aBytes.size() / 2 + 1);
        for (qsizetype i = 0; i + 1 < aBytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(aBytes[i]), b = static_cast<unsigned char>(aBytes[i + 1]);
            out += QChar(char16_t(aEncoding == Utf16LE ? a | (b << 8) : (a << 8) | b));
        }
        // An odd byte left over becomes U+FFFD: five bytes give two characters and the
        // replacement.
        if (aBytes.size() % 2)
            out += QChar(QChar::ReplacementCharacter);
        return out;
    }
    case Utf8:
        break;
    }
    return QString::fromUtf8(aBytes);
}

void TFileUtils::Init() {
    // Registers a one-argument routine that answers a Boolean from aRoutine applied to its string
    // argument.
    const auto boolean = [this](const char* aName, const char* aHint, bool (*aRoutine)(const QString&)) {
        DefineMethod(
            QString::fromLatin1(aName), 1, R::Variant,
            [aRoutine](TScriptCall& aCall) {
                aCall.ReturnOutputArg(TScriptValue::Boolean(aRoutine(aCall.GetInputArgAsString(0))));
            },
            0, QString::fromLatin1(aHint));
    };
    // A link is removed itself; a folder is never removed here.
    boolean("DeleteFile", "Filename", [](const QString& f) { return !f.isEmpty() && DeleteFileEntry(f) == 0; });
    // Both succeed on a zero answer from the platform call; an empty name answers false without
    // calling it.
    boolean("RemoveDir", "Directory", [](const QString& f) { return !f.isEmpty() && RemoveFolderEntry(f) == 0; });
    boolean("CreateDir", "Directory", MakeFolder);
    // An empty name raises; trailing slashes are dropped, though a lone '/' is kept, and a path
    // that is already a folder succeeds at once.
    boolean("ForceDirectories", "Directory", [](const QString& f) {
        if (f.isEmpty())
            Fail(QStringLiteral("Unable to create directory"));
        QString path = f;
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (IsFolder(path, true))
            return true;
        const qsizetype slash = path.lastIndexOf(u'/');
        bool parentOk = true;
        if (slash > 0) {
            // Each missing folder above is made first.
            QString parent = path.left(slash);
            if (!IsFolder(parent, true)) {
                QStringList missing;
                // Missing ancestors are collected deepest first and prepended, so they are made
                // from the top down: for a/b/c with only a present, a/b is made, then a/b/c.
                while (!parent.isEmpty() && !IsFolder(parent, true)) {
                    missing.prepend(parent);
                    const qsizetype s = parent.lastIndexOf(u'/');
                    parent = s > 0 ? parent.left(s) : QString();
                }
                for (const QString& m : missing)
                    parentOk = parentOk && (MakeFolder(m) || IsFolder(m, true));
            }
        }
        return parentOk && (MakeFolder(path) || IsFolder(path, true));
    });
    boolean("FileExists", "Filename", [](const QString& f) {
        QByteArray bytes;
        if (f.isEmpty() || !EncodeFileName(f, bytes))
            return false;
        bool ok = false;
        const struct stat st = StatOf(bytes, true, ok);
        // Links are followed, and anything but a folder counts, so a dangling link answers false.
        return ok && !S_ISDIR(st.st_mode);
    });
    boolean("DirectoryExists", "Directory", [](const QString& f) { return IsFolder(f, true); });

    const QString writeHints = QStringLiteral("Filename; String; Encoding = EFE_UTF8");
    DefineMethod(
        QStringLiteral("WriteAllText"), 3, R::None,
        [](TScriptCall& aCall) {
            const QString name = aCall.GetInputArgAsString(0);
            const QString text = aCall.GetInputArgAsString(1);
            const TEncoding encoding = EncodingArg(aCall, 3);
            // Run for its checks, which raise; ReplaceFile works from the name itself.
            CheckedName(name);
            ReplaceFile(name, Preamble(encoding) + Encode(text, encoding));
        },
        1, writeHints);
    DefineMethod(
        QStringLiteral("AppendAllText"), 3, R::None,
        [](TScriptCall& aCall) {
            const QString name = aCall.GetInputArgAsString(0);
            const QString text = aCall.GetInputArgAsString(1);
            const TEncoding encoding = EncodingArg(aCall, 3);
            const QByteArray bytes = CheckedName(name);
            // Appended text gets no byte-order mark, unlike WriteAllText.
            AppendToFile(name, bytes, Encode(text, encoding));
        },
        1, writeHints);
    DefineMethod(
        QStringLiteral("ReadAllText"), 2, R::String,
        [this](TScriptCall& aCall) {
            const QString name = aCall.GetInputArgAsString(0);
            const TEncoding encoding = EncodingArg(aCall, 2);
            QByteArray content = ReadWholeFile(name, CheckedName(name), Engine());
            const QByteArray preamble = Preamble(encoding);
            // The mark is stripped only when it is the chosen encoding's own; any other mark stays
            // in the text.
            if (!preamble.isEmpty() && content.startsWith(preamble))
                content.remove(0, preamble.size());
            aCall.ReturnOutputArg(TScriptValue::String(Decode(content, encoding)));
        },
        1, QStringLiteral("Filename; Encoding = EFE_UTF8"));
}

// ---------------------------------------------------------------- RegEx

TRegEx::TRegEx() = default;
TRegEx::~TRegEx() = default;

void TRegEx::Init() {
    // Made on each Init and shared by every call, so each call sets its pattern before matching.
    FRegExFilename = std::make_unique<TGrepFilename>(false);
    FRegExContents = std::make_unique<TGrep>();
    DefineMethod(
        QStringLiteral("RegExFilename"), 2, R::Variant,
        [this](TScriptCall& aCall) {
            FRegExFilename->SetRegExPattern(aCall.GetInputArgAsString(0));
            aCall.ReturnOutputArg(TScriptValue::Boolean(FRegExFilename->MatchingFilename(aCall.GetInputArgAsString(1))));
        },
        0, QStringLiteral("RegExPattern; Filename"));
    DefineMethod(
        QStringLiteral("RegExContents"), 4, R::Variant,
        [this](TScriptCall& aCall) {
            const int given = aCall.InputArgCount();
            FRegExContents->SetCaseSensitive(given >= 4 && aCall.GetInputArgAsBoolean(3));
            FRegExContents->SetDeepSearch(given >= 3 && aCall.GetInputArgAsBoolean(2));
            FRegExContents->SetRegExPattern(aCall.GetInputArgAsString(0));
            // A large file is read in blocks; the engine's stop request is
            // asked between them. A stop ends the script: a search cut short
            // has no answer (a script acting on "no match" would act on
            // files it never looked into).
            TScriptEngine* engine = Engine();
            bool stopped = false;
            // The callback answers true to stop the search; once a stop is seen, it keeps
            // answering true.
            const TSearchCallback poll = [engine, &stopped](const QString&, qint64, qint64) {
                stopped = stopped || (engine && engine->StopAsked());
                return stopped;
            };
            QString error;
            const bool found = FRegExContents->SearchFile(aCall.GetInputArgAsString(1), poll, error);
            if (stopped)
                engine->RaiseStop();
            aCall.ReturnOutputArg(TScriptValue::Boolean(found));
        },
        2, QStringLiteral("RegExPattern; Filename; DeepSearch = false; CaseSensitive = false"));
    DefineMethod(
        QStringLiteral("MatchesPattern"), 2, R::Variant,
        [](TScriptCall& aCall) {
            const QString mask = aCall.GetInputArgAsString(0);
            const QString name = aCall.GetInputArgAsString(1);
            // A bare name only: on Linux every character but the delimiter is allowed.
            if (name.contains(u'/'))
                RaiseScriptError(QStringLiteral("EArgumentException"), QStringLiteral("Invalid characters in path"));
            bool match = false;
            QString error;
            // An invalid mask raises EConvertError with the position MatchesScriptMask reports.
            if (!MatchesScriptMask(mask, name, match, error))
                RaiseScriptError(QStringLiteral("EConvertError"), error);
            aCall.ReturnOutputArg(TScriptValue::Boolean(match));
        },
        0, QStringLiteral("Pattern; Filename"));
}

// ---------------------------------------------------------------- masks

namespace {

// One mask element: a literal character, '?', '*', or a bracket set of ranges, negated when '!'
// opens it.
struct TMaskItem {
    enum TKind { Char, Any, Star, Set };
    explicit TMaskItem(TKind aKind, char16_t aCh = 0) : Kind(aKind), Ch(aCh) {}
    TKind Kind;
    char16_t Ch;
    bool Negate = false;
    std::vector<std::pair<char16_t, char16_t>> Ranges;
};

// Only a to z are raised, so case-blindness covers ASCII letters alone.
char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool ItemMatches(const TMaskItem& aItem, char16_t c) {
    switch (aItem.Kind) {
    case TMaskItem::Char:
        return AsciiUpper(aItem.Ch) == AsciiUpper(c);
    case TMaskItem::Any:
        return true;
    case TMaskItem::Set: {
        bool in = false;
        for (const auto& [lo, hi] : aItem.Ranges)
            in = in || (AsciiUpper(c) >= AsciiUpper(lo) && AsciiUpper(c) <= AsciiUpper(hi)) || (c >= lo && c <= hi);
        return in != aItem.Negate;
    }
    case TMaskItem::Star:
        break;
    }
    return false;
}

} // namespace

// Answers false only for an invalid mask, with aError holding the one-based position; otherwise it
// answers true, with aMatch giving the result. '*.*' matches every name, dotless or not.
bool MatchesScriptMask(const QString& aMask, const QString& aName, bool& aMatch, QString& aError) {
    aMatch = false;
    if (aMask == QLatin1String("*.*")) {
        aMatch = true;
        return true;
    }
    constexpr int MaxStars = 30;
    std::vector<TMaskItem> items;
    int stars = 0;
    const auto invalid = [&](qsizetype aPosition) {
        aError = QStringLiteral("'%1' is an invalid mask at (%2)").arg(aMask).arg(aPosition + 1);
        return false;
    };
    for (qsizetype i = 0; i < aMask.size(); ++i) {
        const char16_t c = aMask[i].unicode();
        if (c == u'*') {
            // Consecutive stars fold into one, so '**' counts once toward the limit of 30.
            if (!items.empty() && items.back().Kind == TMaskItem::Star)
                continue;
            if (++stars > MaxStars)
                return invalid(i);
            items.emplace_back(TMaskItem::Star);
        } else if (c == u'?') {
            // A ? after a * (only * and ? between) adds nothing to it.
            if (!items.empty() && items.back().Kind == TMaskItem::Star)
                continue;
            items.emplace_back(TMaskItem::Any);
        } else if (c == u'[') {
            TMaskItem set(TMaskItem::Set);
            qsizetype j = i + 1;
            if (j < aMask.size() && aMask[j] == u'!') {
                set.Negate = true;
                ++j;
            }
            while (j < aMask.size() && aMask[j] != u']') {
                const char16_t lo = aMask[j].unicode();
                // A '-' opening an element is invalid, and 'x-y' is a range unless ']' follows the
                // '-'; so in [a-] the 'a' is taken alone and the following '-' is rejected here.
                if (lo == u'-')
                    return invalid(j);
                if (j + 2 < aMask.size() && aMask[j + 1] == u'-' && aMask[j + 2] != u']') {
                    set.Ranges.emplace_back(lo, aMask[j + 2].unicode());
                    j += 3;
                } else {
                    set.Ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            // An unclosed or empty set is invalid: for '[abc' j reaches 4 and the error names
            // position 5.
            if (j >= aMask.size() || set.Ranges.empty())
                return invalid(j);
            items.push_back(std::move(set));
            i = j;
        } else {
            items.emplace_back(TMaskItem::Char, c);
        }
    }
    // Matched with one backtracking point: the last star seen.
    std::size_t m = 0;
    // starItem and starName remember the last star and where it began in the name; a mismatch
    // after it retries with that star taking one character more. For mask a*c and name abcbc, 'c'
    // matches at the third character, the fourth mismatches, and the star grows until the final
    // 'c' ends the match.
    qsizetype n = 0, starItem = -1, starName = 0;
    while (n < aName.size()) {
        if (m < items.size() && items[m].Kind == TMaskItem::Star) {
            starItem = qsizetype(m++);
            starName = n;
        } else if (m < items.size() && ItemMatches(items[m], aName[n].unicode())) {
            ++m;
            ++n;
        } else if (starItem >= 0) {
            m = std::size_t(starItem + 1);
            n = ++starName;
        } else {
            // A mismatch with no star to grow ends as a valid mask that does not match.
            return true;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (m < items.size() && items[m].Kind == TMaskItem::Star)
        ++m;
    aMatch = m == items.size();
    return true;
}

} // namespace trawlex
