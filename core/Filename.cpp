/*
 * Implements the two-part storage behind TFilename. The folder part is a QString; the name part is
 * one heap block holding a 32-bit length followed by its UTF-16 characters, allocated by SetName
 * and released by FreeName. Assign and Set split a full name just after its last delimiter. The
 * QString-style read methods work across the two parts, each taking only the pieces it needs,
 * while ToString, the text searches and the case conversions build the full string. Copies get
 * their own name block; moves hand the pointer over and null it in the source, so the block is
 * freed exactly once.
 */
#include "core/Filename.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

// Where the name part of a full name starts: after its last path delimiter.
qsizetype NameStart(QStringView aPath) {
    // lastIndexOf gives -1 when there is no delimiter, so the name then starts at 0; "/a/b.txt"
    // gives 3.
    return aPath.lastIndexOf(PathDelim) + 1;
}

} // namespace

// The name block is owned, not shared, so a copy needs a block of its own, which SetName
// allocates.
TFilename::TFilename(const TFilename& aOther) : FFolder(aOther.FFolder) {
    SetName(aOther.Name());
}

TFilename& TFilename::operator=(const TFilename& aOther) {
    if (this != &aOther) {
        FFolder = aOther.FFolder;
        SetName(aOther.Name());
    }
    return *this;
}

TFilename& TFilename::operator=(TFilename&& aOther) noexcept {
    if (this != &aOther) {
        // Our own block is released before taking the other's pointer, and the other's is nulled
        // so its destructor frees nothing.
        FreeName();
        FFolder = std::move(aOther.FFolder);
        FName = aOther.FName;
        aOther.FName = nullptr;
    }
    return *this;
}

void TFilename::FreeName() {
    ::operator delete(FName);
    FName = nullptr;
}

void TFilename::SetName(QStringView aName) {
    // A fresh block first: aName may be a view of the current one.
    std::uint32_t* block = nullptr;
    // An empty name leaves the block null, which NameOf reads as an empty view and isNull treats
    // as no name part.
    if (!aName.isEmpty()) {
        block = static_cast<std::uint32_t*>(
            ::operator new(sizeof(std::uint32_t) + std::size_t(aName.size()) * sizeof(QChar)));
        *block = std::uint32_t(aName.size());
        std::memcpy(block + 1, aName.data(), std::size_t(aName.size()) * sizeof(QChar));
    }
    FreeName();
    FName = block;
}

void TFilename::Set(const QString& aFolder, QStringView aName) {
    // Parts that do not split where the full name would are split anew, so
    // that equal names always have equal parts.
    if ((!aFolder.isEmpty() && !aFolder.endsWith(PathDelim)) || aName.contains(PathDelim)) {
        QString full = aFolder;
        full.append(aName);
        Assign(std::move(full));
        return;
    }
    FFolder = aFolder;
    SetName(aName);
}

void TFilename::Assign(const QString& aPath) {
    const qsizetype start = NameStart(aPath);
    SetName(QStringView(aPath).sliced(start));
    // A start equal to the size means the path is empty or ends with the delimiter, so the whole
    // path becomes the folder and the QString is shared rather than cut.
    FFolder = start == aPath.size() ? aPath : aPath.first(start);
}

void TFilename::Assign(QString&& aPath) {
    const qsizetype start = NameStart(aPath);
    SetName(QStringView(aPath).sliced(start));
    // A string of its own keeps its buffer: only its length shrinks.
    FFolder = std::move(aPath);
    FFolder.truncate(start);
}

QString TFilename::ToString() const {
    const QStringView name = Name();
    if (name.isEmpty())
        return FFolder;
    QString full;
    full.reserve(FFolder.size() + name.size());
    full.append(FFolder);
    full.append(name);
    return full;
}

bool TFilename::Equals(QStringView aText) const {
    // The sizes are compared first so that first(FFolder.size()) never runs past aText.
    return aText.size() == size() && aText.first(FFolder.size()) == FFolder &&
           aText.sliced(FFolder.size()) == Name();
}

QChar TFilename::at(qsizetype aIndex) const {
    // Indexes below the folder's length read the folder; the rest read the name, offset by that
    // length.
    return aIndex < FFolder.size() ? FFolder.at(aIndex) : Name().at(aIndex - FFolder.size());
}

QString TFilename::mid(qsizetype aPosition, qsizetype aCount) const {
    // QString::mid's clipping rules, on the two parts.
    const qsizetype total = size();
    if (aPosition > total)
        return QString();
    // For example, on a 10-character name, mid(-2, 5) keeps 3 characters from position 0, as
    // QString::mid would.
    if (aPosition < 0) {
        if (aCount < 0 || aCount + aPosition >= total)
            return ToString();
        if (aCount + aPosition <= 0)
            return QString();
        aCount += aPosition;
        aPosition = 0;
    } else if (aCount < 0 || aCount > total - aPosition) {
        aCount = total - aPosition;
    }
    if (aPosition == 0 && aCount == total)
        return ToString();
    const qsizetype folderSize = FFolder.size();
    if (aPosition + aCount <= folderSize)
        return FFolder.mid(aPosition, aCount);
    if (aPosition >= folderSize)
        return Name().sliced(aPosition - folderSize, aCount).toString();
    // The range spans both parts. With folder "/a/" and name "bc", mid(1, 3) joins "a/" and "b"
    // into "a/b".
    QString part;
    part.reserve(aCount);
    part.append(QStringView(FFolder).sliced(aPosition));
    part.append(Name().first(aPosition + aCount - folderSize));
    return part;
}

QString TFilename::right(qsizetype aCount) const {
    const qsizetype total = size();
    return aCount < 0 || aCount >= total ? ToString() : mid(total - aCount);
}

qsizetype TFilename::indexOf(QChar aChar, qsizetype aFrom, Qt::CaseSensitivity aCs) const {
    const qsizetype folderSize = FFolder.size();
    // A negative start counts back from the end, as in QString.
    if (aFrom < 0) {
        if (-aFrom > size())
            return -1;
        aFrom += size();
    }
    if (aFrom < folderSize) {
        const qsizetype inFolder = FFolder.indexOf(aChar, aFrom, aCs);
        if (inFolder >= 0)
            return inFolder;
        // The character was not found in the folder, so the search goes on from the name's first
        // character.
        aFrom = folderSize;
    }
    const qsizetype inName = Name().indexOf(aChar, aFrom - folderSize, aCs);
    return inName < 0 ? -1 : inName + folderSize;
}

qsizetype TFilename::lastIndexOf(QChar aChar, qsizetype aFrom, Qt::CaseSensitivity aCs) const {
    const qsizetype total = size();
    if (aFrom < 0)
        aFrom += total;
    if (aFrom < 0 || total == 0)
        return -1;
    aFrom = std::min(aFrom, total - 1);
    const qsizetype folderSize = FFolder.size();
    if (aFrom >= folderSize) {
        // Only the name's characters up to aFrom, inclusive, are searched.
        const qsizetype inName = Name().first(aFrom - folderSize + 1).lastIndexOf(aChar, aCs);
        if (inName >= 0)
            return inName + folderSize;
        // The search falls back to the folder up to its last character. An empty folder gives -1
        // here.
        aFrom = folderSize - 1;
    }
    return aFrom < 0 ? -1 : QStringView(FFolder).first(aFrom + 1).lastIndexOf(aChar, aCs);
}

bool TFilename::startsWith(QStringView aText, Qt::CaseSensitivity aCs) const {
    if (aText.size() > size())
        return false;
    const qsizetype folderSize = FFolder.size();
    if (aText.size() <= folderSize)
        return QStringView(FFolder).startsWith(aText, aCs);
    // The folder part ends with a delimiter, so no character is cut in two.
    return QStringView(FFolder).compare(aText.first(folderSize), aCs) == 0 &&
           Name().startsWith(aText.sliced(folderSize), aCs);
}

bool TFilename::endsWith(QStringView aText, Qt::CaseSensitivity aCs) const {
    const QStringView name = Name();
    if (aText.size() > size())
        return false;
    if (aText.size() <= name.size())
        return name.endsWith(aText, aCs);
    const qsizetype inFolder = aText.size() - name.size();
    return QStringView(FFolder).endsWith(aText.first(inFolder), aCs) &&
           name.compare(aText.sliced(inFolder), aCs) == 0;
}

int TFilename::compare(QStringView aText, Qt::CaseSensitivity aCs) const {
    const qsizetype folderSize = FFolder.size();
    const int byFolder = QStringView(FFolder).compare(aText.first(std::min(folderSize, aText.size())), aCs);
    // A text that matches the folder but is shorter than it sorts first. For example, folder "/a/"
    // against "/a" returns 1.
    if (byFolder != 0 || aText.size() < folderSize)
        return byFolder != 0 ? byFolder : 1;
    return Name().compare(aText.sliced(folderSize), aCs);
}

TFilename& TFilename::operator+=(QStringView aText) {
    if (aText.isEmpty())
        return *this;
    QString full = ToString();
    full.append(aText);
    // Rejoining and splitting again lets an appended delimiter move characters into the folder.
    // For example, "/a/b" += "/c" gives folder "/a/b/" and name "c".
    Assign(std::move(full));
    return *this;
}

} // namespace trawlex
