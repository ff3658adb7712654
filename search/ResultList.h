#pragma once
// The result list: the rows of the last search, each owning its TTreeData,
// with everything the list view shows (cell texts, hints, icons, shading,
// font colours) produced on demand, the comparisons of every column and the
// sort state. A flat table model; the view vtFiles sits on top of it.

#include <cstdint>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

#include "core/TreeData.h"

namespace trawlex {

class TStringList;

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

// Shade marks kept with each row for the duplicate shading.
inline constexpr std::uint8_t ShadeNone = 0;
inline constexpr std::uint8_t ShadeLight = 2;
inline constexpr std::uint8_t ShadeDark = 4;

inline const QColor ShadeLightColor = QColor(0xFF, 0xD9, 0x88);
inline const QColor ShadeDarkColor = QColor(0xCC, 0xA6, 0x55);
inline const QColor CompressedTextColor = QColor(0x00, 0x00, 0xFF);
inline const QColor EncryptedTextColor = QColor(0x00, 0x80, 0x00);

// Local date-time text of a UTC file time for the date columns.
QString FileTimeToDisplayText(FILETIME fileTime);

// The logical order of names: letter case ignored, runs of digits compared
// as numbers. Negative, 0 or positive.
int CompareLogical(QStringView a, QStringView b);
// Text order: by character code with only the ASCII letters folded.
int CompareTextAscii(QStringView a, QStringView b);

class TResultList : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TResultList(QObject* parent = nullptr);
    ~TResultList() override;

    // ---- Rows. The list owns every row's record; a record leaves memory
    // with its row (deleted, list cleared, list destroyed).

    // Frees all rows.
    void Clear();
    // Rows added between Begin and the matching End are announced to views
    // once, at the outermost End. Rows deleted in between are taken out of
    // the list at once (indexes shift as usual); views learn of it at the end.
    void BeginBulkUpdate();
    void EndBulkUpdate();
    bool InBulkUpdate() const { return FBulkDepth > 0; }
    // Appends a row and takes ownership of its record (a null record is ignored).
    void AddRow(std::unique_ptr<TTreeData> aData);
    // The number of rows held (also those not yet announced in a bulk update).
    int RowCount() const { return int(FRows.size()); }
    // The row's record; nullptr when out of range.
    TTreeData* RowData(int aRow) const;
    // The row holding a record; -1 when none does (a linear search).
    int IndexOfRow(const TTreeData* aData) const;
    // Removes one row and frees its record; rows after it move up by one.
    void DeleteRow(int aRow);
    // Removes all rows whose records are listed (a removal batch), in one
    // pass, and frees them. Records not in the list are passed over.
    void DeleteRows(const std::vector<TTreeData*>& aRows);
    // Tells views that a row's texts changed (a repaint of the row).
    void RowChanged(int aRow);
    // Tells views that any row may have changed.
    void AllRowsChanged();

    // ---- Sorting.
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortDirection() const { return FSortDirection; }
    // For 0 <= Column < 19 sets the sort column and direction; any other
    // column changes nothing. Does not sort.
    void SetResultSort(int aColumn, Qt::SortOrder aOrder);
    // Sorts the rows once by the sort column and direction (stable: rows that
    // compare equal keep their order).
    void SortRows();

    // ---- Columns.
    bool IsColumnVisible(int aColumn) const;
    void SetColumnVisible(int aColumn, bool aVisible);

    // ---- What the view shows.
    // The cell text; empty for a row without record or a column of 19 or more.
    static QString GetText(const TTreeData* aData, int aColumn);
    QString GetText(int aRow, int aColumn) const { return GetText(RowData(aRow), aColumn); }
    // Negative, 0 or positive when 1 sorts before, with or after 2 (ascending).
    static int CompareNodes(const TTreeData* a1, const TTreeData* a2, int aColumn);
    // The cell's hint; empty for none.
    static QString GetHint(const TTreeData* aData, int aColumn);
    // The row's background before it is painted: resolves and caches the
    // duplicate state, stores the row's shade mark from the row above and
    // gives the shade colour; an invalid colour for the normal background.
    QColor BeforeItemErase(int aRow) const;
    std::uint8_t ShadeMark(int aRow) const;
    // Font colour of a cell of a row that is not selected; invalid for the default.
    static QColor PaintTextColor(const TTreeData* aData, int aColumn);
    // 0 when the row's full name starts with the typed text (letter case
    // ignored); otherwise the comparison's sign.
    static int IncrementalSearch(const TTreeData* aData, const QString& aText);
    // The first row from aStart on (wrapping around) that matches the typed
    // text; -1 when none does.
    int FindIncremental(const QString& aText, int aStart) const;

    // The hash counts (sorted hash texts, each with the number of rows that
    // carry it) the duplicate shading reads; nullptr for none.
    void SetHashValues(const TStringList* aHashValues) { FHashValues = aHashValues; }

    // ---- Icons, by extension only (the disk is never touched).
    // Icons are shown only while switched on.
    bool ShowIcons() const { return FShowIcons; }
    void SetShowIcons(bool aShow);
    // Icons for when the desktop's icon theme has none.
    void SetFallbackIcons(const QIcon& aFileIcon, const QIcon& aFolderIcon);
    // The cached icon index of the row in columns 0 and 17 (fetched on first
    // request); -1 when there is none, no icons are shown or another column.
    int GetImageIndex(int aRow, int aColumn) const;
    // The icon index for a name and its attributes; -1 when there is none
    // or no icons are shown.
    int FileIconIndex(const QString& aFileName, std::uint32_t aAttr) const;
    QIcon IconAt(int aIndex) const;

    // ---- QAbstractItemModel.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void SortChanged(int aColumn, Qt::SortOrder aOrder);
    void ColumnVisibilityChanged(int aColumn, bool aVisible);

private:
    struct TRow {
        std::unique_ptr<TTreeData> Data;
        mutable std::uint8_t Shade = ShadeNone;
    };

    void Announce();

    std::vector<TRow> FRows;
    int FShownRows = 0; // rows the views know of
    int FBulkDepth = 0;
    bool FBulkReshaped = false; // rows left or moved during the bulk update
    int FSortColumn = 0;
    Qt::SortOrder FSortDirection = Qt::AscendingOrder;
    bool FColumnVisible[ResultColumnCount];
    const TStringList* FHashValues = nullptr;

    bool FShowIcons = false;
    QIcon FFallbackFileIcon;
    QIcon FFallbackFolderIcon;
    mutable std::vector<QIcon> FIcons;
    mutable QHash<QString, int> FIconByKey;
};

} // namespace trawlex
