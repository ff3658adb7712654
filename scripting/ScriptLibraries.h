#pragma once
// The seven libraries of ready-made routines that user scripts call by their
// bare names: dates, texts, versions, file names, files, patterns and the
// description of the running search (with AbortSearch). Each library defines
// its routines with their argument counts, result types, optional trailing
// arguments and the parameter hints the editor shows.

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>

#include "scripting/engine/ScriptNative.h"

namespace trawlex {

class TGrep;
class TGrepFilename;
class TScriptDetails;

// "DateUtils": parts of date-times, ISO weeks, comparisons, today.
class TDateUtils : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("DateUtils"); }
};

// "StringUtils": SameText (ASCII case-blind) and SameStr.
class TStringUtils : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("StringUtils"); }
};

// "VersionUtils": the four parts of a dotted version text.
class TVersionUtils : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("VersionUtils"); }
};

// "FilenameUtils": parts of paths, temporary and random names, user folders.
class TFilenameUtils : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("FilenameUtils"); }
};

// "FileUtils": deleting, creating and testing entries; whole text files in
// a chosen encoding.
class TFileUtils : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("FileUtils"); }

    // The script constants EFE_None (0) to EFE_BigEndianUnicode (6); only the
    // low byte counts, 0 and 7 to 255 mean UTF-8.
    enum TEncoding { Utf8 = 4, Ascii = 1, Ansi = 2, Utf7 = 3, Utf16LE = 5, Utf16BE = 6 };
    static TEncoding EncodingFromIndex(std::uint8_t aIndex);
    static QByteArray Preamble(TEncoding aEncoding);
    static QByteArray Encode(const QString& aText, TEncoding aEncoding);
    static QString Decode(const QByteArray& aBytes, TEncoding aEncoding);
};

// "RegEx": names and contents against regular expressions through the
// program's own matchers (one of each, kept between calls so a pattern is
// compiled once), names against wildcard masks.
class TRegEx : public TScriptLibrary {
public:
    TRegEx();
    ~TRegEx() override;
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("RegEx"); }

private:
    std::unique_ptr<TGrepFilename> FRegExFilename;
    std::unique_ptr<TGrep> FRegExContents;
};

// "SearchSettings": read-only accessors of the live search description and
// AbortSearch, which raises the script details' abort flag.
class TSearchSettingsLibrary : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("SearchSettings"); }

    TScriptDetails* FScriptDetails = nullptr;
};

class TScriptLibraries {
public:
    // Adds the seven libraries (each once per engine, callable without
    // "uses") and hands the script details to the search-settings library.
    // Nothing without an engine.
    static void AddLibraries(TScriptEngine* aScriptEngine, TScriptDetails* aScriptDetails);
};

// Cuts a version text into dotted pieces (blanks also end a piece) and reads
// the first four as integers (0 for a piece that is no number). True when
// their 32-bit sum is above 0; the outputs are left alone for a text
// without pieces.
bool ParseVersionString(const QString& Value, int& Major, int& Minor, int& Release, int& Build);

// The wildcard mask of MatchesPattern: * ? and [sets] with ranges and "!",
// ASCII letters case-blind. False with the error text for a mask that cannot
// be read.
bool MatchesScriptMask(const QString& aMask, const QString& aName, bool& aMatch, QString& aError);

} // namespace trawlex
