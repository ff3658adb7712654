/*
 * Text, version and file-name routines for three script libraries, with the version parser they
 * share. VersionPieces cuts a version text into pieces, PieceValue turns each of the first four
 * into an integer, and ParseVersionString hands them out. Each VersionUtils routine runs the whole
 * parse and keeps one part. FilenameUtils registers its one-argument path routines and its
 * argument-free ones through two local helpers that wrap a plain function. All path work treats
 * "/" as the only delimiter.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QUuid>

#include "core/SpecialFolders.h"
#include "platform/PathCodec.h"
#include "platform/XdgDirs.h"
#include "scripting/ScriptLibraries.h"

namespace trawlex {

namespace {

using R = TScriptResultType;

// Linux paths: "/" is the only delimiter; ":" and "\" are ordinary characters.
constexpr QChar Delim = u'/';

// The pieces of a dotted text as a string list reads delimited text: blanks
// and control characters around pieces are skipped and also end a piece, a
// piece in double quotes runs to its closing quote, "" stands for one quote,
// a NUL ends the text.
QStringList VersionPieces(const QString& aValue) {
    QStringList pieces;
    const qsizetype end = [&] {
        const qsizetype nul = aValue.indexOf(QChar(0));
        return nul < 0 ? aValue.size() : nul;
    }();
    // Codes 1 to 32 count as blank, and a position at or past the end is never blank, so the
    // skipping loops stop there.
    const auto blank = [&](qsizetype i) { return i < end && aValue[i].unicode() >= 1 && aValue[i].unicode() <= 32; };
    qsizetype p = 0;
    while (blank(p))
        ++p;
    while (p < end) {
        QString piece;
        // A quoted piece may hold dots and blanks; an unclosed quote takes the rest of the text.
        if (aValue[p] == u'"') {
            ++p;
            while (p < end) {
                if (aValue[p] == u'"') {
                    if (p + 1 < end && aValue[p + 1] == u'"') {
                        piece += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                piece += aValue[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted piece ends at the first blank, control character or dot, so "12a.3"
            // gives "12a" and "3".
            while (p < end && aValue[p].unicode() > 32 && aValue[p] != u'.')
                ++p;
            piece = aValue.mid(start, p - start);
        }
        pieces << piece;
        while (blank(p))
            ++p;
        // Only a dot is consumed as a separator, together with the blanks after it; any other
        // character starts the next piece directly, so "1 2" also gives two pieces.
        if (p < end && aValue[p] == u'.') {
            if (p + 1 >= end)
                pieces << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return pieces;
}

// A missing piece, a piece ParseScriptInteger does not read, or a value outside the 32-bit range
// all give 0.
int PieceValue(const QStringList& aPieces, int aIndex) {
    std::int64_t v = 0;
    if (aIndex >= aPieces.size() || !ParseScriptInteger(aPieces[aIndex], v) || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return int(v);
}

// Drops one trailing "/" but keeps a lone root: "/home/u/" becomes "/home/u", and "/" stays "/".
QString StripDelim(QString aPath) {
    if (aPath.size() > 1 && aPath.endsWith(Delim))
        aPath.chop(1);
    return aPath;
}

// Unlike StripDelim, this also empties a lone root: "/" becomes "" and "//" becomes "/".
QString ExcludeTrailing(const QString& aName) {
    return aName.endsWith(Delim) ? aName.left(aName.size() - 1) : aName;
}

// TMPDIR is used only when its value starts with "/"; any other value falls back to /tmp. The
// result always ends with "/".
QString TempPath() {
    QString path = EnvironmentFileName("TMPDIR");
    if (!path.startsWith(Delim))
        path = QStringLiteral("/tmp");
    return path.endsWith(Delim) ? path : path + Delim;
}

// Creates a new empty file named tmpXXXXXXXX.tmp, readable and writable by its owner only, and
// returns its name. With O_EXCL the open fails on any existing entry. EEXIST draws a fresh name,
// up to 100 times; any other error, or 100 clashes, raises EInOutError with errno's system
// message.
QString CreateTempFile() {
    const QString folder = TempPath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            folder + QStringLiteral("tmp%1.tmp")
                         .arg(QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')).toUpper());
        const QByteArray bytes = EncodeFileName(name);
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    RaiseScriptError(QStringLiteral("EInOutError"), QString::fromLocal8Bit(std::strerror(errno)));
}

// Twelve characters with a dot as the ninth, as in "a7Kq0Z3m.X9b". Each position first picks a
// digit, an upper-case letter or a lower-case letter with equal chance, so a given digit (1 in 30)
// is likelier than a given letter (1 in 78).
QString RandomFileName() {
    QRandomGenerator* random = QRandomGenerator::system();
    QString name;
    for (int i = 0; i < 12; ++i) {
        if (i == 8) {
            name += u'.';
            continue;
        }
        switch (random->bounded(3)) {
        case 0:
            name += QChar(u'0' + random->bounded(10));
            break;
        case 1:
            name += QChar(u'A' + random->bounded(26));
            break;
        default:
            name += QChar(u'a' + random->bounded(26));
        }
    }
    return name;
}

} // namespace

// Examples: "1.2" gives 1, 2, 0, 0 and True. "0.0.0" and "abc" set all four parts to 0 and give
// False. An empty or all-blank text gives False and leaves the outputs as they were.
bool ParseVersionString(const QString& Value, int& Major, int& Minor, int& Release, int& Build) {
    const QStringList pieces = VersionPieces(Value);
    if (pieces.isEmpty())
        return false;
    Major = PieceValue(pieces, 0);
    Minor = PieceValue(pieces, 1);
    Release = PieceValue(pieces, 2);
    Build = PieceValue(pieces, 3);
    // Summed wide: four 32-bit parts cannot overflow 64 bits.
    return std::int64_t(Major) + Minor + Release + Build > 0;
}

void TStringUtils::Init() {
    const QString hints = QStringLiteral("String1; String2");
    DefineMethod(
        QStringLiteral("SameText"), 2, R::Variant,
        [](TScriptCall& aCall) {
            const QString a = aCall.GetInputArgAsString(0);
            const QString b = aCall.GetInputArgAsString(1);
            // Texts of different lengths never match. Equal-length texts are compared unit by unit
            // with only a to z folded, so "abc" matches "ABC" but "é" does not match "É".
            bool same = a.size() == b.size();
            for (qsizetype i = 0; same && i < a.size(); ++i) {
                char16_t x = a[i].unicode(), y = b[i].unicode();
                if (x >= u'a' && x <= u'z')
                    x -= 32;
                if (y >= u'a' && y <= u'z')
                    y -= 32;
                same = x == y;
            }
            aCall.ReturnOutputArg(TScriptValue::Boolean(same));
        },
        0, hints);
    DefineMethod(
        QStringLiteral("SameStr"), 2, R::Variant,
        [](TScriptCall& aCall) {
            // This is an exact comparison of the UTF-16 units, case included.
            aCall.ReturnOutputArg(TScriptValue::Boolean(aCall.GetInputArgAsString(0) == aCall.GetInputArgAsString(1)));
        },
        0, hints);
}

void TVersionUtils::Init() {
    // Each call parses the whole text and returns one part, or -1 when ParseVersionString gives
    // False. MinorVersion("2.5.1") gives 5, but MinorVersion("0.0") gives -1 because the parts sum
    // to 0.
    const auto part = [this](const char* aName, int aPart) {
        DefineMethod(
            QString::fromLatin1(aName), 1, R::Integer,
            [aPart](TScriptCall& aCall) {
                int parts[4] = {0, 0, 0, 0};
                const bool ok = ParseVersionString(aCall.GetInputArgAsString(0), parts[0], parts[1], parts[2], parts[3]);
                aCall.ReturnOutputArg(TScriptValue::Integer(ok ? parts[aPart] : -1));
            },
            0, QStringLiteral("VersionStr"));
    };
    part("MajorVersion", 0);
    part("MinorVersion", 1);
    part("ReleaseVersion", 2);
    part("BuildVersion", 3);
}

void TFilenameUtils::Init() {
    // The routine is a plain function pointer, so only capture-free lambdas and free functions
    // fit.
    const auto name = [this](const char* aName, QString (*aRoutine)(const QString&)) {
        DefineMethod(
            QString::fromLatin1(aName), 1, R::String,
            [aRoutine](TScriptCall& aCall) {
                aCall.ReturnOutputArg(TScriptValue::String(aRoutine(aCall.GetInputArgAsString(0))));
            },
            0, QStringLiteral("Filename"));
    };
    // Returns the text after the last "/", or the whole text when there is none.
    name("ExtractFileName", [](const QString& f) { return f.mid(f.lastIndexOf(Delim) + 1); });
    // Examples: "/a/b.txt" gives "/a", "/b.txt" gives "/", "a//b" gives "a//", and a name without
    // "/" gives "".
    name("ExtractFileDir", [](const QString& f) {
        qsizetype i = f.lastIndexOf(Delim);
        // The root keeps its delimiter, as does a run of delimiters.
        if (i > 0 && f[i - 1] != Delim)
            --i;
        return f.left(i + 1);
    });
    // Linux paths have no drive part.
    name("ExtractFileDrive", [](const QString&) { return QString(); });
    // Only a dot after the last "/" counts: "x.tar.gz" gives ".gz", "/a.d/b" gives "", and
    // ".bashrc" gives the whole name.
    name("ExtractFileExt", [](const QString& f) {
        const qsizetype dot = f.lastIndexOf(u'.');
        return dot >= 0 && dot > f.lastIndexOf(Delim) ? f.mid(dot) : QString();
    });
    // Unlike ExtractFileDir, the trailing "/" stays: "/a/b.txt" gives "/a/".
    name("ExtractFilePath", [](const QString& f) { return f.left(f.lastIndexOf(Delim) + 1); });
    // One trailing "/" is dropped first, so "/a/b/" gives "/a/".
    name("ExtractParentDirectory", [](const QString& f) {
        const QString folder = ExcludeTrailing(f);
        return folder.left(folder.lastIndexOf(Delim) + 1);
    });
    name("ExcludeTrailingBackslash", ExcludeTrailing);
    // Adds "/" only when it is missing; an empty text becomes "/".
    name("IncludeTrailingBackslash", [](const QString& f) { return f.endsWith(Delim) ? f : f + Delim; });

    const auto none = [this](const char* aName, QString (*aRoutine)()) {
        DefineMethod(QString::fromLatin1(aName), 0, R::String,
                     [aRoutine](TScriptCall& aCall) { aCall.ReturnOutputArg(TScriptValue::String(aRoutine())); });
    };
    none("GetTempFileName", CreateTempFile);
    // Id128 gives 32 hex digits without braces or hyphens, upper-cased here.
    none("GetGUIDFileName", [] { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); });
    none("GetRandomFileName", RandomFileName);
    none("GetTempPath", TempPath);
    // The user's folders come from the desktop's base and user folders; the
    // all-users ones have no counterpart and are empty.
    none("GetHomePath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_APPDATA)); });
    none("GetDocumentsPath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_PERSONAL)); });
    none("GetSharedDocumentsPath", [] { return QString(); });
    none("GetCachePath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA)); });
    none("GetPicturesPath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_MYPICTURES)); });
    none("GetSharedPicturesPath", [] { return QString(); });
    none("GetPublicPath", [] { return QString(); });
    // The camera folder is the pictures folder, the same path that GetPicturesPath returns.
    none("GetCameraPath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_MYPICTURES)); });
    none("GetSharedCameraPath", [] { return QString(); });
    none("GetMusicPath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_MYMUSIC)); });
    none("GetSharedMusicPath", [] { return QString(); });
    none("GetMoviesPath", [] { return StripDelim(GetSpecialFolderPath(CSIDL_MYVIDEO)); });
    none("GetSharedMoviesPath", [] { return QString(); });
}

} // namespace trawlex
