#pragma once
// The rows of the last search, apart from any view: each row owns its
// TTreeData; the store sorts them (search/ResultSort.h) by keys that are
// proper orders, answers every column's cell text, hint and comparison
// (search/ResultColumns.h), and settles the duplicate state and the shading
// of every row whenever the rows, their order or the hash counts change, so
// what a row shows never depends on what was painted before. Views follow
// the store through one listener (the item model adapter).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QLocale>
#include <QString>

#include "core/TreeData.h"
#include "search/ResultColumns.h"
#include "search/ResultSort.h"

namespace trawlex {

class TStringList;

// Shade marks kept with each row for the duplicate shading.
inline constexpr std::uint8_t ShadeNone = 0;
inline constexpr std::uint8_t ShadeLight = 2;
inline constexpr std::uint8_t ShadeDark = 4;

// How a row's background is painted.
enum class TRowShade { Normal, Light, Dark };

// What views must hear of the store's changes; Begin and End calls pair.
class TResultRowsListener {
public:
    virtual ~TResultRowsListener() = default;
    virtual void BeginResetRows() = 0;
    virtual void EndResetRows() = 0;
    virtual void BeginInsertRows(int aFirst, int aLast) = 0;
    virtual void EndInsertRows() = 0;
    virtual void BeginRemoveRows(int aFirst, int aLast) = 0;
    virtual void EndRemoveRows() = 0;
    // Rows move; aNewRowOf[old row] is the row's new place.
    virtual void BeginMoveRows() = 0;
    virtual void EndMoveRows(const std::vector<int>& aNewRowOf) = 0;
    virtual void RowsChanged(int aFirst, int aLast) = 0;
    virtual void SortStateChanged(int aColumn, Qt::SortOrder aOrder) = 0;
    virtual void ColumnVisibilitySet(int aColumn, bool aVisible) = 0;
};

class TResultRows {
public:
    TResultRows();
    ~TResultRows();
    TResultRows(const TResultRows&) = delete;
    TResultRows& operator=(const TResultRows&) = delete;

    // One listener (or none); it must outlive its registration.
    void SetListener(TResultRowsListener* aListener) { FListener = aListener; }

    // ---- Rows. The store owns every row's record; a record leaves memory
    // with its row (deleted, store cleared, store destroyed).

    // Frees all rows.
    void Clear();
    // Rows added between Begin and the matching End are announced to the
    // listener once, at the outermost End. Rows deleted in between are taken
    // out at once (indexes shift as usual); the listener learns of it at the end.
    void BeginBulkUpdate();
    void EndBulkUpdate();
    bool InBulkUpdate() const { return FBulkDepth > 0; }
    // Appends a row and takes ownership of its record (a null record is ignored).
    void AddRow(std::unique_ptr<TTreeData> aData);
    // The number of rows held (also those not yet announced in a bulk update).
    int RowCount() const { return int(FRows.size()); }
    // The number of rows the listener knows of.
    int AnnouncedRowCount() const { return FShownRows; }
    // The row's record; nullptr when out of range.
    TTreeData* RowData(int aRow) const;
    // The row holding a record; -1 when none does (a linear search).
    int IndexOfRow(const TTreeData* aData) const;
    // Removes one row and frees its record; rows after it move up by one.
    void DeleteRow(int aRow);
    // Removes all rows whose records are listed (a removal batch), in one
    // pass, and frees them. Records not in the list are passed over.
    void DeleteRows(const std::vector<TTreeData*>& aRows);
    // Tells the listener that a row's texts changed (a repaint of the row).
    void RowChanged(int aRow);
    // Tells the listener that any row may have changed.
    void AllRowsChanged();

    // ---- Sorting.
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortDirection() const { return FSortDirection; }
    // For 0 <= Column < 19 sets the sort column and direction; any other
    // column changes nothing. Does not sort.
    void SetResultSort(int aColumn, Qt::SortOrder aOrder);
    // Sorts the rows once by the sort column and direction; rows of equal
    // keys keep their order in both directions.
    void SortRows();
    // The locale of the logical name order (the user's unless set).
    void SetSortLocale(const QLocale& aLocale);
    const TLogicalOrder& LogicalOrder() const { return FLogical; }

    // ---- Columns.
    bool IsColumnVisible(int aColumn) const;
    void SetColumnVisible(int aColumn, bool aVisible);

    // ---- What a view shows (search/ResultColumns.h, search/ResultSort.h).
    static QString GetText(const TTreeData* aData, int aColumn) { return ColumnText(aData, aColumn); }
    QString GetText(int aRow, int aColumn) const { return ColumnText(RowData(aRow), aColumn); }
    // The column's comparison in the store's logical order (CompareRows).
    int CompareNodes(const TTreeData* a1, const TTreeData* a2, int aColumn) const {
        return CompareRows(a1, a2, aColumn, FLogical);
    }
    static QString GetHint(const TTreeData* aData, int aColumn) { return ColumnHint(aData, aColumn); }
    static TTextTint TextTint(const TTreeData* aData, int aColumn) { return ColumnTint(aData, aColumn); }

    // ---- Duplicate shading.
    // The hash counts (sorted hash texts, each with the number of rows that
    // carry it); nullptr for none. Settles the rows at once.
    void SetHashValues(const TStringList* aHashValues);
    // To be called by a pass that changed the hash counts, the rows' hashes
    // or their duplicate states: each row's state is read anew, rows whose
    // state is unknown are looked up in the counts and every row's shade is
    // settled anew, top to bottom.
    void HashValuesChanged();
    // The row's shade mark (ShadeNone, ShadeLight or ShadeDark).
    std::uint8_t ShadeMark(int aRow) const;
    // The row's background: a duplicate is dark on a dark mark, light otherwise.
    TRowShade RowShade(int aRow) const;

    // ---- Incremental search.
    // 0 when the row's full name starts with the typed text (letter case
    // ignored); otherwise the comparison's sign.
    static int IncrementalSearch(const TTreeData* aData, const QString& aText);
    // The first row from aStart on (wrapping around) that matches the typed
    // text; -1 when none does.
    int FindIncremental(const QString& aText, int aStart) const;

private:
    struct TRow {
        std::unique_ptr<TTreeData> Data;
        std::uint8_t Shade = ShadeNone;
        // The record's duplicate state as last read (when the row came and
        // at HashValuesChanged), so that shading after a sort or a removal
        // reaches only into the records of duplicates.
        std::uint8_t Dupe = EDupe_No;
    };

    void Announce();
    // Settles duplicate state and shade marks from row aFrom downwards;
    // with aUntilSettled it stops at the first row that stays as it was;
    // aReadRecords takes the duplicate state from the records anew.
    void Shade(int aFrom, bool aUntilSettled, bool aReadRecords = false);
    void NotifyRowsChanged(int aFirst, int aLast);
    std::vector<int> SortedOrder() const;

    std::vector<TRow> FRows;
    TResultRowsListener* FListener = nullptr;
    int FShownRows = 0; // rows the listener knows of
    int FBulkDepth = 0;
    bool FBulkReshaped = false; // rows left or moved during the bulk update
    int FSortColumn = 0;
    Qt::SortOrder FSortDirection = Qt::AscendingOrder;
    bool FColumnVisible[ResultColumnCount];
    const TStringList* FHashValues = nullptr;
    TLogicalOrder FLogical;
};

} // namespace trawlex
