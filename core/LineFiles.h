#pragma once
// The program's own text files (settings, kinds, histories, saved searches):
// lists of lines, written as UTF-8 without byte-order mark with CR LF after
// every line, and replaced only by a complete new file. Reading honours a
// UTF-8, UTF-16 or UTF-32 byte-order mark and any of CR LF, LF or CR.
// Bytes that are not valid UTF-8 survive a read and a write unchanged (the
// file-name codec's escapes), so stored paths keep any name Linux allows.
// Also the text forms of the numbers and Booleans these files hold.

#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/StringList.h"
#include "platform/FileReplacement.h"

namespace trawlex {

// Larger files are refused as unreadable rather than read into memory.
inline constexpr qint64 MaxLineFileSize = 64 * 1024 * 1024;
// So are files with more lines than MaxLineCount of their size allows: every
// line costs a few dozen bytes of memory however short it is, and a file of
// line breaks would otherwise cost that many times its size. Any file with a
// line per BytesPerLineLimit bytes on average, or with at most MinLineLimit
// lines, is read.
inline constexpr qsizetype BytesPerLineLimit = 16;
inline constexpr qsizetype MinLineLimit = 1 << 20;
qsizetype MaxLineCount(qsizetype fileSize);

// The lines of a text file's bytes (byte-order mark and line ends as above).
// A final line end does not start another line.
QStringList DecodeLines(const QByteArray& bytes);
// The bytes of the lines as the files hold them.
QByteArray EncodeLines(const QStringList& lines);

// False when the file is missing, not a regular file, unreadable or too large
// (in bytes or in lines);
// ErrorText (when given) then says why.
bool ReadLineFile(const QString& fileName, QStringList& lines, QString* errorText = nullptr);
bool WriteLineFile(const QString& fileName, const QStringList& lines, QString* errorText = nullptr);

// Renames a file that cannot be read to "<name>.unreadable-<date>-<time>"
// (never over another file); its new name, or empty when it stays.
QString KeepUnreadableFile(const QString& fileName);

// Reads one of the program's own line files, which its next save replaces.
// A regular file that is there but does not read as one of ours (it cannot
// be opened, is too large in bytes or lines, or holds a NUL: UTF-16 without
// its mark, or no text at all) is first kept aside by KeepUnreadableFile, so
// that the save cannot replace it; KeptAs (when given) then receives its new
// name, else it is emptied. True when the lines were read.
bool ReadOwnLineFile(const QString& fileName, QStringList& lines, QString* keptAs = nullptr);

// A nil list: True, nothing done. Else the list receives the file's lines (its
// sort and duplicate options apply); False when the file cannot be read, and
// the list is then left as it was. A file that is there but unreadable is
// kept aside as ReadOwnLineFile says.
bool LoadStringsFromFile(const QString& fileName, TStringList* strings, QString* keptAs = nullptr);
// A nil list: True, nothing written. Else the list's lines replace the file.
bool SaveStringsToFile(const QString& fileName, const TStringList* strings);

// True when a file (or anything that is not a folder) exists under the name.
bool FileExists(const QString& fileName);
// Creates the folder Path with all missing parent folders, each one private
// to the user (0700); True when it exists afterwards.
bool ForceDirectories(const QString& path);

// Value texts. Numbers are decimal with an optional sign, blanks around them
// allowed; anything else, or a value out of range, gives the default.
int StrToIntDef(const QString& text, int defaultValue);
std::int64_t StrToInt64Def(const QString& text, std::int64_t defaultValue);
// Strict: a number (non-zero is true) or True or False in any letter case.
bool TryStrToBool(const QString& text, bool& value);
bool StrToBoolDef(const QString& text, bool defaultValue);
// "-1" for true, "0" for false.
QString BoolToLineText(bool value);

// Removes leading and trailing blanks and control characters (codes 0 to 32).
QString TrimControls(const QString& text);

} // namespace trawlex
