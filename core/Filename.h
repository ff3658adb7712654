#pragma once
// A row's full name, held as two parts: the folder part (up to and including
// the last path delimiter, an implicitly shared QString, so that the rows of
// one folder hold one copy of its path) and the name part after it (the row's
// own characters). A folder's path ends with the delimiter, so its name part
// is empty and its folder part is its own path.
//
// It stands where a QString full name stood: it converts to one implicitly,
// takes one by assignment and answers the QString read methods that code asks
// of a full name. Code that reads many rows uses Folder() and Name(), which
// build nothing.

#include <cstdint>
#include <string>
#include <type_traits>

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

namespace trawlex {

class TFilename {
public:
    TFilename() noexcept = default;
    TFilename(const QString& aPath) { Assign(aPath); }
    TFilename(QString&& aPath) { Assign(std::move(aPath)); }
    TFilename(const char16_t* aPath) { Assign(QString::fromUtf16(aPath)); }
    // As Set.
    TFilename(const QString& aFolder, QStringView aName) { Set(aFolder, aName); }
    TFilename(const TFilename& aOther);
    TFilename(TFilename&& aOther) noexcept : FFolder(std::move(aOther.FFolder)), FName(aOther.FName) {
        aOther.FName = nullptr;
    }
    ~TFilename() { FreeName(); }

    TFilename& operator=(const TFilename& aOther);
    TFilename& operator=(TFilename&& aOther) noexcept;
    TFilename& operator=(const QString& aPath) {
        Assign(aPath);
        return *this;
    }
    TFilename& operator=(QString&& aPath) {
        Assign(std::move(aPath));
        return *this;
    }

    // Sets the two parts: aFolder is shared, not copied, when it is empty or
    // ends with the path delimiter and aName holds no delimiter (else the
    // joined text is split anew).
    void Set(const QString& aFolder, QStringView aName);

    // Up to and including the last path delimiter; empty when there is none.
    const QString& Folder() const { return FFolder; }
    // After the last path delimiter; empty for a folder's path.
    QStringView Name() const { return NameOf(FName); }

    // The name part's storage: its length, then its characters; null when
    // empty. Stays valid until the name part changes. For compact tables
    // of many names (the sort), read through NameOf.
    const std::uint32_t* NameBlock() const { return FName; }
    static QStringView NameOf(const std::uint32_t* aBlock) {
        return aBlock ? QStringView(reinterpret_cast<const QChar*>(aBlock + 1), qsizetype(*aBlock))
                      : QStringView();
    }

    // The full name as one string (built on each call).
    QString ToString() const;
    operator QString() const { return ToString(); }

    // QString's read methods, on the full name.
    qsizetype size() const { return FFolder.size() + Name().size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool isNull() const { return FFolder.isNull() && !FName; }
    QChar at(qsizetype aIndex) const;
    QChar operator[](qsizetype aIndex) const { return at(aIndex); }
    QChar front() const { return at(0); }
    QChar back() const { return at(size() - 1); }
    QString mid(qsizetype aPosition, qsizetype aCount = -1) const;
    QString left(qsizetype aCount) const { return mid(0, aCount < 0 ? size() : aCount); }
    QString right(qsizetype aCount) const;
    QString sliced(qsizetype aPosition) const { return mid(aPosition); }
    QString sliced(qsizetype aPosition, qsizetype aCount) const { return mid(aPosition, aCount); }
    QString first(qsizetype aCount) const { return mid(0, aCount); }
    QString last(qsizetype aCount) const { return mid(size() - aCount); }
    QString chopped(qsizetype aCount) const { return mid(0, size() - aCount); }
    qsizetype indexOf(QChar aChar, qsizetype aFrom = 0, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const;
    qsizetype indexOf(QStringView aText, qsizetype aFrom = 0,
                      Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return ToString().indexOf(aText, aFrom, aCs);
    }
    qsizetype lastIndexOf(QChar aChar, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return lastIndexOf(aChar, -1, aCs);
    }
    qsizetype lastIndexOf(QChar aChar, qsizetype aFrom, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const;
    qsizetype lastIndexOf(QStringView aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return ToString().lastIndexOf(aText, aCs);
    }
    bool contains(QChar aChar, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return indexOf(aChar, 0, aCs) >= 0;
    }
    bool contains(QStringView aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return indexOf(aText, 0, aCs) >= 0;
    }
    bool startsWith(QStringView aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const;
    bool startsWith(QLatin1String aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return startsWith(QString(aText), aCs);
    }
    bool startsWith(const char* aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return startsWith(QString::fromUtf8(aText), aCs);
    }
    bool startsWith(QChar aChar, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return startsWith(QStringView(&aChar, 1), aCs);
    }
    bool endsWith(QStringView aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const;
    bool endsWith(QLatin1String aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return endsWith(QString(aText), aCs);
    }
    bool endsWith(const char* aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return endsWith(QString::fromUtf8(aText), aCs);
    }
    bool endsWith(QChar aChar, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const {
        return endsWith(QStringView(&aChar, 1), aCs);
    }
    int compare(QStringView aText, Qt::CaseSensitivity aCs = Qt::CaseSensitive) const;
    std::string toStdString() const { return ToString().toStdString(); }
    QByteArray toUtf8() const { return ToString().toUtf8(); }
    QByteArray toLocal8Bit() const { return ToString().toLocal8Bit(); }
    QByteArray toLatin1() const { return ToString().toLatin1(); }
    QString toLower() const { return ToString().toLower(); }
    QString toUpper() const { return ToString().toUpper(); }

    TFilename& operator+=(QStringView aText);
    TFilename& operator+=(QChar aChar) { return *this += QStringView(&aChar, 1); }
    TFilename& operator+=(char16_t aChar) { return *this += QChar(aChar); }
    TFilename& operator+=(QLatin1String aText) { return *this += QString(aText); }
    TFilename& operator+=(const QString& aText) { return *this += QStringView(aText); }
    void clear() { *this = TFilename(); }

    // The same full name; compares the parts where they line up.
    bool Equals(QStringView aText) const;

    friend bool operator==(const TFilename& a, const TFilename& b) {
        return a.FFolder == b.FFolder ? a.Name() == b.Name() : a.Equals(b.ToString());
    }
    friend bool operator==(const TFilename& a, const QString& b) { return a.Equals(b); }
    friend bool operator==(const TFilename& a, QStringView b) { return a.Equals(b); }
    friend bool operator==(const TFilename& a, QLatin1String b) { return a.Equals(QString(b)); }
    friend bool operator==(const TFilename& a, const char16_t* b) { return a.Equals(QStringView(b)); }
    friend bool operator<(const TFilename& a, const TFilename& b) { return a.ToString() < b.ToString(); }

    // Concatenation gives a QString, as with a QString full name.
    friend QString operator+(const TFilename& a, const TFilename& b) { return a.ToString() + b.ToString(); }
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, TFilename> &&
             requires(QString s, const T& t) { s + t; }) friend QString
    operator+(const TFilename& a, const T& b) {
        return a.ToString() + b;
    }
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, TFilename> &&
             requires(QString s, const T& t) { t + s; }) friend QString
    operator+(const T& a, const TFilename& b) {
        return a + b.ToString();
    }

private:
    void SetName(QStringView aName);
    void FreeName();
    void Assign(const QString& aPath);
    void Assign(QString&& aPath);

    QString FFolder;
    std::uint32_t* FName = nullptr; // null for an empty name part
};

} // namespace trawlex
