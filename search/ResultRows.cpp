/*
 * Holds the result rows, each owning its record, and keeps a listener informed of changes in the
 * begin/end pairs Qt models expect. Outside a bulk update, each add, removal and sort is reported
 * as it happens. Inside one, rows change at once, but the listener hears nothing until the
 * outermost EndBulkUpdate; that call reports either the rows appended or, after any removal or
 * reordering, a full reset. FShownRows counts the rows the listener knows of, and every change
 * report is clipped to it. Each row also keeps its own duplicate state and a shade mark that
 * depends on the row above, so every change of order reshades from the first affected row
 * downwards.
 */
#include "search/ResultRows.h"

#include <algorithm>
#include <unordered_set>

#include "core/StringList.h"

namespace trawlex {

// ---- TResultRows

TResultRows::TResultRows() {
    // The list's own column definitions hide Filename and Path until the
    // settings say otherwise.
    for (int column = 0; column < ResultColumnCount; ++column)
        FColumnVisible[column] = column != RC_Filename && column != RC_Path;
}

TResultRows::~TResultRows() = default;

void TResultRows::Clear() {
    // Inside a bulk update the listener is not told now; the reshaped flag makes the final
    // Announce send a reset.
    if (FBulkDepth > 0) {
        FRows.clear();
        FBulkReshaped = true;
        return;
    }
    if (FListener)
        FListener->BeginResetRows();
    FRows.clear();
    FShownRows = 0;
    if (FListener)
        FListener->EndResetRows();
}

void TResultRows::BeginBulkUpdate() {
    ++FBulkDepth;
}

void TResultRows::EndBulkUpdate() {
    // An unmatched End is ignored, so the depth never goes below zero.
    if (FBulkDepth == 0)
        return;
    if (--FBulkDepth == 0)
        Announce();
}

// Brings the listener up to the rows held after a bulk update.
void TResultRows::Announce() {
    const int count = RowCount();
    // After a removal or reorder, the listener's rows no longer form a prefix of the list, so only
    // a reset describes the change.
    if (FBulkReshaped) {
        FBulkReshaped = false;
        if (FListener)
            FListener->BeginResetRows();
        FShownRows = count;
        if (FListener)
            FListener->EndResetRows();
    } else if (count > FShownRows) {
        // Pure appends, e.g. 10 rows shown and 25 held, report an insert of rows 10 to 24.
        if (FListener)
            FListener->BeginInsertRows(FShownRows, count - 1);
        FShownRows = count;
        if (FListener)
            FListener->EndInsertRows();
    }
}

void TResultRows::AddRow(std::unique_ptr<TTreeData> aData) {
    if (!aData)
        return;
    // The row keeps its own copy of the record's duplicate state; Shade compares the two when
    // asked to reread records.
    const auto dupe = std::uint8_t(aData->CachedIsDupe);
    FRows.push_back(TRow{std::move(aData), ShadeNone, dupe});
    // Shades the new last row from the one above it; the change report is clipped to the shown
    // rows, so views learn of the new row only through the insert.
    Shade(RowCount() - 1, false);
    if (FBulkDepth == 0)
        Announce();
}

TTreeData* TResultRows::RowData(int aRow) const {
    if (aRow < 0 || aRow >= RowCount())
        return nullptr;
    return FRows[std::size_t(aRow)].Data.get();
}

int TResultRows::IndexOfRow(const TTreeData* aData) const {
    if (!aData)
        return -1;
    for (std::size_t row = 0; row < FRows.size(); ++row)
        if (FRows[row].Data.get() == aData)
            return int(row);
    return -1;
}

void TResultRows::DeleteRow(int aRow) {
    if (aRow < 0 || aRow >= RowCount())
        return;
    // Inside a bulk update the row goes at once and a reset follows at the end; otherwise the
    // removal is bracketed by begin and end reports, and afterwards the rows below are reshaded
    // until one stays as it was.
    if (FBulkDepth > 0) {
        FRows.erase(FRows.begin() + aRow);
        FBulkReshaped = true;
    } else {
        if (FListener)
            FListener->BeginRemoveRows(aRow, aRow);
        FRows.erase(FRows.begin() + aRow);
        // Outside a bulk update, held and shown rows are equal.
        FShownRows = RowCount();
        if (FListener)
            FListener->EndRemoveRows();
    }
    // The row that moved up has a new neighbour above it.
    Shade(aRow, true);
}

void TResultRows::DeleteRows(const std::vector<TTreeData*>& aRows) {
    if (aRows.empty() || FRows.empty())
        return;
    // A set gives constant-time checks and collapses repeated entries in the batch.
    const std::unordered_set<const TTreeData*> doomed(aRows.begin(), aRows.end());
    // Runs of rows to go, first row and length, top to bottom.
    std::vector<std::pair<int, int>> runs;
    // Doomed rows are grouped into contiguous runs: rows 2, 3, 4 and 7 give (2, 3) and (7, 1).
    for (int row = 0; row < RowCount(); ++row) {
        if (!doomed.count(FRows[std::size_t(row)].Data.get()))
            continue;
        if (!runs.empty() && runs.back().first + runs.back().second == row)
            ++runs.back().second;
        else
            runs.emplace_back(row, 1);
    }
    if (runs.empty())
        return;
    // Rows above the first gap keep their neighbours. Reshading starts there and runs to the end
    // instead of stopping at a settled row, because a later gap can still change rows below that
    // row.
    const int firstGone = runs.front().first;
    // Few runs keep the views' selection and position; many are cheaper as
    // one pass and a reset.
    constexpr std::size_t maxAnnouncedRuns = 64;
    if (FBulkDepth == 0 && runs.size() <= maxAnnouncedRuns) {
        // Runs are removed from the bottom up so the indexes of runs still waiting stay valid: (7,
        // 1) is erased before (2, 3).
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (FListener)
                FListener->BeginRemoveRows(run->first, run->first + run->second - 1);
            FRows.erase(FRows.begin() + run->first, FRows.begin() + run->first + run->second);
            FShownRows = RowCount();
            if (FListener)
                FListener->EndRemoveRows();
        }
    } else if (FBulkDepth > 0) {
        // One pass removes every doomed row; the reshaped flag defers a reset to the end of the
        // bulk update.
        std::erase_if(FRows, [&doomed](const TRow& row) { return doomed.count(row.Data.get()) != 0; });
        FBulkReshaped = true;
    } else {
        if (FListener)
            FListener->BeginResetRows();
        std::erase_if(FRows, [&doomed](const TRow& row) { return doomed.count(row.Data.get()) != 0; });
        FShownRows = RowCount();
        if (FListener)
            FListener->EndResetRows();
    }
    // Every row below the first gap may have new neighbours.
    Shade(firstGone, false);
}

void TResultRows::RowChanged(int aRow) {
    NotifyRowsChanged(aRow, aRow);
}

void TResultRows::AllRowsChanged() {
    NotifyRowsChanged(0, RowCount() - 1);
}

void TResultRows::NotifyRowsChanged(int aFirst, int aLast) {
    // Reports are clipped to rows that are both held and shown; AllRowsChanged on an empty list
    // gives last -1 and no call.
    const int last = std::min({aLast, FShownRows - 1, RowCount() - 1});
    const int first = std::max(aFirst, 0);
    if (FListener && first <= last)
        FListener->RowsChanged(first, last);
}

// ---- Sorting

void TResultRows::SetResultSort(int aColumn, Qt::SortOrder aOrder) {
    // The listener is told even when the column and direction are unchanged.
    if (aColumn < 0 || aColumn >= ResultColumnCount)
        return;
    FSortColumn = aColumn;
    FSortDirection = aOrder;
    if (FListener)
        FListener->SortStateChanged(FSortColumn, FSortDirection);
}

void TResultRows::SetSortLocale(const QLocale& aLocale) {
    // Kept for later sorts; the rows are not resorted here.
    FLogical = TLogicalOrder(aLocale);
}

// order[k]: the row that goes to place k.
std::vector<int> TResultRows::SortedOrder() const {
    std::vector<const TTreeData*> rows;
    rows.reserve(FRows.size());
    for (const TRow& row : FRows)
        rows.push_back(row.Data.get());
    return SortedRowOrder(rows, FSortColumn, FSortDirection == Qt::DescendingOrder, FLogical);
}

void TResultRows::SortRows() {
    const int count = RowCount();
    if (count < 2)
        return;
    std::vector<int> order = SortedOrder();

    // Rows the listener knows of move with its indexes; rows not yet
    // announced in a bulk update make it a reshaping instead.
    const bool announce = FBulkDepth == 0 && FListener;
    if (announce)
        FListener->BeginMoveRows();
    std::vector<int> newRowOf;
    if (announce) {
        // newRowOf inverts order: order {2, 0, 1} (row 2 goes first) gives newRowOf {1, 2, 0}.
        newRowOf.resize(std::size_t(count));
        for (int place = 0; place < count; ++place)
            newRowOf[std::size_t(order[std::size_t(place)])] = place;
    }
    // The rows move in place, cycle by cycle.
    for (int start = 0; start < count; ++start) {
        // Each cycle of the permutation is walked once: the start row is held aside, each place
        // takes the row that order names, and order[place] is set to place so later starts skip
        // finished places. With {2, 0, 1}, place 0 takes row 2, place 2 takes row 1, and place 1
        // takes the held row 0.
        if (order[std::size_t(start)] == start)
            continue;
        TRow held = std::move(FRows[std::size_t(start)]);
        int place = start;
        for (;;) {
            const int source = order[std::size_t(place)];
            order[std::size_t(place)] = place;
            if (source == start) {
                FRows[std::size_t(place)] = std::move(held);
                break;
            }
            FRows[std::size_t(place)] = std::move(FRows[std::size_t(source)]);
            place = source;
        }
    }
    // The listener heard no move, so it gets a reset at the end of the bulk update; the whole list
    // is reshaded from the top afterwards.
    if (FBulkDepth > 0)
        FBulkReshaped = true;
    if (announce)
        FListener->EndMoveRows(newRowOf);
    // Neighbours changed: the shading is settled anew, top to bottom.
    Shade(0, false);
}

// ---- Columns

bool TResultRows::IsColumnVisible(int aColumn) const {
    return aColumn >= 0 && aColumn < ResultColumnCount && FColumnVisible[aColumn];
}

void TResultRows::SetColumnVisible(int aColumn, bool aVisible) {
    // An unchanged state sends no report.
    if (aColumn < 0 || aColumn >= ResultColumnCount || FColumnVisible[aColumn] == aVisible)
        return;
    FColumnVisible[aColumn] = aVisible;
    if (FListener)
        FListener->ColumnVisibilitySet(aColumn, aVisible);
}

// ---- Duplicate shading

void TResultRows::SetHashValues(const TStringList* aHashValues) {
    FHashValues = aHashValues;
    // New counts can change any row's state, so the whole list is reshaded and each row's stored
    // state is reread from its record.
    HashValuesChanged();
}

void TResultRows::HashValuesChanged() {
    Shade(0, false, true);
}

void TResultRows::Shade(int aFrom, bool aUntilSettled, bool aReadRecords) {
    // Without counts, unresolved rows keep their unknown state and are not shaded as duplicates.
    const bool haveCounts = FHashValues && !FHashValues->IsEmpty();
    // The rows whose look changed, for the listener.
    int first = -1;
    int last = -1;
    // Rows are shaded top to bottom because each shade reads the already settled shade of the row
    // above; rows above aFrom are taken as settled.
    for (int row = std::max(aFrom, 0); row < RowCount(); ++row) {
        TRow& current = FRows[std::size_t(row)];
        bool changed = false;
        // A record whose cached state differs from the row's copy replaces that copy.
        if (aReadRecords && current.Dupe != current.Data->CachedIsDupe) {
            current.Dupe = std::uint8_t(current.Data->CachedIsDupe);
            changed = true;
        }
        // The duplicate state is looked up once; hashing sets it anew.
        if (haveCounts && current.Dupe == EDupe_DontKnow) {
            TTreeData* data = current.Data.get();
            int at = -1;
            const bool found = FHashValues->Find(data->Hash, at);
            // A hash found in the counts with a count above 1 marks a duplicate; a hash counted
            // once or missing marks a unique row. The result is written to the record too.
            data->CachedIsDupe = found && FHashValues->Objects(at) > 1 ? EDupe_Yes : EDupe_No;
            current.Dupe = std::uint8_t(data->CachedIsDupe);
            changed = true;
        }
        // Adjacent rows of one hash share a shade; the next group of
        // duplicates takes the other one. Only duplicates need their records.
        std::uint8_t shade = ShadeNone;
        // Worked through: rows of hashes h1, h1, h2, a unique row, then h3 (all h rows duplicates)
        // get Light, Light, Dark, none, Light; after a row without shade, the next group starts
        // Light.
        if (current.Dupe == EDupe_Yes) {
            shade = ShadeLight;
            if (row > 0) {
                const TRow& previous = FRows[std::size_t(row - 1)];
                if (previous.Data->Hash == current.Data->Hash)
                    shade = previous.Shade;
                else
                    shade = previous.Shade == ShadeLight ? ShadeDark : ShadeLight;
            }
        }
        if (shade == current.Shade && !changed) {
            // Rows below a row that stays as it was stay too.
            if (aUntilSettled)
                break;
            continue;
        }
        current.Shade = shade;
        // first and last bound all changed rows, which are reported as one range that may include
        // unchanged rows between them.
        if (first < 0)
            first = row;
        last = row;
    }
    if (first >= 0)
        NotifyRowsChanged(first, last);
}

std::uint8_t TResultRows::ShadeMark(int aRow) const {
    return aRow >= 0 && aRow < RowCount() ? FRows[std::size_t(aRow)].Shade : ShadeNone;
}

TRowShade TResultRows::RowShade(int aRow) const {
    // A row not marked as a duplicate is normal whatever its mark.
    if (aRow < 0 || aRow >= RowCount() || FRows[std::size_t(aRow)].Dupe != EDupe_Yes)
        return TRowShade::Normal;
    return ShadeMark(aRow) == ShadeDark ? TRowShade::Dark : TRowShade::Light;
}

// ---- Incremental search

int TResultRows::IncrementalSearch(const TTreeData* aData, const QString& aText) {
    // A missing record sorts after any text and so never matches.
    if (!aData)
        return 1;
    // The first n characters of the name, compared part by part.
    const qsizetype n = std::min(aData->Filename.size(), aText.size());
    // Only the first n characters are compared, n being the shorter of the full name's and the
    // typed text's lengths.
    const QStringView text = QStringView(aText).first(n);
    const QStringView folder(aData->Filename.Folder());
    // Folder and name are compared separately: with a folder of 8 characters and 11 typed
    // characters, the 8 folder characters are compared first, then the name's first 3 against the
    // last 3 typed.
    const qsizetype inFolder = std::min(n, folder.size());
    const int byFolder = folder.first(inFolder).compare(text.first(inFolder), Qt::CaseInsensitive);
    // A difference in the folder, or typed text that ends inside the folder, decides the result
    // alone.
    if (byFolder != 0 || n <= folder.size())
        return byFolder;
    return aData->Filename.Name().first(n - inFolder).compare(text.sliced(inFolder), Qt::CaseInsensitive);
}

int TResultRows::FindIncremental(const QString& aText, int aStart) const {
    const int count = RowCount();
    if (count == 0)
        return -1;
    // An out-of-range start begins at row 0; the search wraps, so 5 rows searched from row 3 are
    // tried as 3, 4, 0, 1, 2.
    const int start = aStart >= 0 && aStart < count ? aStart : 0;
    for (int k = 0; k < count; ++k) {
        const int row = (start + k) % count;
        if (IncrementalSearch(RowData(row), aText) == 0)
            return row;
    }
    return -1;
}

} // namespace trawlex
