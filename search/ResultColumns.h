#pragma once
// The result list's columns: their fixed data, and what a row shows in each
// (cell text, hint, font colouring), as plain functions of the row's record.

#include <cstdint>

#include <QString>
#include <QStringView>

#include "core/TreeData.h"

namespace trawlex {

inline constexpr int ResultColumnCount = 19;

// Column indexes, as the settings file, the column ticks and the export use them.
enum TResultColumn : int {
    RC_FullFilename = 0,
    RC_Extension = 1,
    RC_DOSFilename = 2,
    RC_Size = 3,
    RC_Attributes = 4,
    RC_Created = 5,
    RC_Modified = 6,
    RC_Accessed = 7,
    RC_Streams = 8,
    RC_Hash = 9,
    RC_Version = 10,
    RC_MP3Title = 11,
    RC_MP3Artist = 12,
    RC_MP3Album = 13,
    RC_MP3Year = 14,
    RC_MP3Comment = 15,
    RC_MP3Genre = 16,
    RC_Filename = 17,
    RC_Path = 18,
};

struct TResultColumnInfo {
    const char* Caption;
    int Width; // pixels at 96 dots per inch
    bool RightAligned;
    bool VisibleAtFirstStart; // what the settings' default column line holds
};

// The column's fixed data; column -1 gives column 0's.
const TResultColumnInfo& ResultColumnInfo(int column);

// How a cell's text is coloured when the row is not selected.
enum class TTextTint { Default, Compressed, Encrypted };

// Local date-time text of a UTC file time for the date columns.
QString FileTimeToDisplayText(FILETIME fileTime);

// Parts of a row's record that several columns show or sort by.
bool RowIsFolder(const TTreeData* aData);
// Folder part (up to and including the last delimiter) and name part of the
// full name; a folder row is all folder part (its path ends with the delimiter).
QStringView RowFolderPart(const TTreeData* aData);
QStringView RowNamePart(const TTreeData* aData);
// The extension with its dot: from the last "." of the name part; a folder
// row has none.
QStringView RowExtension(const TTreeData* aData);
// The text of an ID3v1 tag column; empty for a row without tag.
QString RowTagText(const TTreeData* aData, int aColumn);
// The tag's year field as a number: leading blanks and a sign allowed, 0 for
// anything else and for a row without tag.
int RowTagYear(const TTreeData* aData);
// The file time a date column shows (RC_Created, RC_Modified, else RC_Accessed).
FILETIME RowDate(const TTreeData* aData, int aColumn);

// The cell text; empty for a null record or a column of 19 or more.
QString ColumnText(const TTreeData* aData, int aColumn);
// The cell's hint; empty for none.
QString ColumnHint(const TTreeData* aData, int aColumn);
// Font colouring of a cell of a row that is not selected.
TTextTint ColumnTint(const TTreeData* aData, int aColumn);

} // namespace trawlex
