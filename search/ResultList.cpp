/*
 * Holds the search results as a Qt table model in which each row owns its record, and tells
 * attached views about appended, removed and reordered rows. BeginBulkUpdate and EndBulkUpdate
 * nest. Between them, changes are only recorded (FBulkReshaped), and the outermost End announces
 * either the appended rows or a full reset. FShownRows is the count the views have been told,
 * which can lag the rows held; rowCount and data keep to it. The model also serves per-column
 * texts, comparisons, hints, duplicate shading, colours and icons, and SortRows builds per-column
 * keys, sorts them, moves the rows in place and remaps persistent indexes.
 */
#include "search/ResultList.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QtNumeric>

#include "core/AttributeTexts.h"
#include "core/ID3v1Tags.h"
#include "core/LocaleFormats.h"
#include "core/StringList.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// One entry per column index, in enum order: caption, width, right alignment and first-start
// visibility. headerData and data read it through ResultColumnInfo.
const TResultColumnInfo ColumnTable[ResultColumnCount] = {
    {"Full Filename", 400, false, true}, {"Extension", 65, false, false},
    {"DOS Filename", 100, false, false}, {"Size (bytes)", 100, true, true},
    {"Attributes", 70, false, true},     {"Created", 150, false, true},
    {"Modified", 150, false, true},      {"Accessed", 150, false, false},
    {"Streams", 50, true, false},        {"Hash", 150, false, false},
    {"Version", 100, false, false},      {"MP3 Title", 100, false, false},
    {"MP3 Artist", 100, false, false},   {"MP3 Album", 100, false, false},
    {"MP3 Year", 50, false, false},      {"MP3 Comment", 100, false, false},
    {"MP3 Genre", 75, false, false},     {"Filename", 75, false, false},
    {"Path", 250, false, false},
};

bool IsFolderRow(const TTreeData* data) {
    return (data->Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Folder part (up to and including the last delimiter) and name part of a
// row's full name; a folder row is all folder part.
QStringView FolderPart(const TTreeData* data) {
    if (IsFolderRow(data))
        return data->Filename;
    // The folder part runs through the last delimiter; with no delimiter, lastIndexOf gives -1, so
    // left(0) leaves an empty folder part.
    return QStringView(data->Filename).left(data->Filename.lastIndexOf(PathDelim) + 1);
}

QStringView NamePart(const TTreeData* data) {
    if (IsFolderRow(data))
        return {};
    // The +1 skips the delimiter itself; with no delimiter, -1 + 1 is 0 and the whole name is
    // taken.
    return QStringView(data->Filename).mid(data->Filename.lastIndexOf(PathDelim) + 1);
}

// The extension with its dot: from the last "." of the name part; a folder
// row has none.
QStringView ExtensionPart(const TTreeData* data) {
    const QStringView name = NamePart(data);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The last dot wins: "a.tar.gz" gives ".gz" and a name without a dot gives an empty view.
    return dot < 0 ? QStringView() : name.mid(dot);
}

// A tag text field: 8-bit characters up to the first zero byte, untrimmed.
QString TagField(const char* field, std::size_t size) {
    std::size_t length = 0;
    // The scan stops at the field size when there is no zero byte, so a full field is read whole
    // and never past its end.
    while (length < size && field[length] != '\0')
        ++length;
    return QString::fromLatin1(field, qsizetype(length));
}

QString TagText(const TTreeData* data, int column) {
    const TID3v1Tag* tag = data->MP3.get();
    // A row without a tag shows every tag column empty.
    if (!tag)
        return QString();
    switch (column) {
    case RC_MP3Title:
        return TagField(tag->Title, sizeof tag->Title);
    case RC_MP3Artist:
        return TagField(tag->Artist, sizeof tag->Artist);
    case RC_MP3Album:
        return TagField(tag->Album, sizeof tag->Album);
    case RC_MP3Year:
        return TagField(tag->Year, sizeof tag->Year);
    case RC_MP3Comment:
        return TagField(tag->Comment, sizeof tag->Comment);
    case RC_MP3Genre:
        return ID3v1GenreName(tag->Genre);
    default:
        return QString();
    }
}

// The year field as a number: leading blanks and a sign allowed, 0 for
// anything else and for a row without tag.
int TagYear(const TTreeData* data) {
    const TID3v1Tag* tag = data->MP3.get();
    if (!tag)
        return 0;
    const QString text = TagField(tag->Year, sizeof tag->Year);
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Only blanks or only a sign leave no digits, giving 0.
    if (i == text.size())
        return 0;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
        // Digits are folded in left to right: " 2004" builds 2, 20, 200, 2004. Any other
        // character, trailing blanks included, returns 0 at once.
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

// A three-way result built from operator< alone, giving -1, 0 or 1 as this file's comparisons
// expect.
template <typename T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// ASCII letters are lowered by hand, the common case, so the Unicode case-folding call only runs
// for code units from 0x80 up.
char16_t FoldLogical(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

// Local times of the date columns, compared at whole-second resolution:
// equal when less than one second apart.
int CompareLocalTimes(FILETIME t1, FILETIME t2) {
    // The local date-times differ in days, so multiplying by 86400 gives seconds: t1 0.4 s after
    // t2 compares 0, and 1.2 s after gives 1.
    const double seconds = (FileTimeToLocalDateTime(t1) - FileTimeToLocalDateTime(t2)) * 86400.0;
    if (seconds <= -1.0)
        return -1;
    if (seconds >= 1.0)
        return 1;
    return 0;
}

// Leading and trailing blanks and control characters go.
QString TrimControl(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit at or below the space counts, tabs and line breaks included: "\r\n2 KiB
    // \r\n" becomes "2 KiB".
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool HaveGuiApplication() {
    // Icons need a GUI application; under a plain QCoreApplication, or with no application object,
    // the cast yields null and icon lookup is skipped.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

const TResultColumnInfo& ResultColumnInfo(int column) {
    return ColumnTable[column >= 0 && column < ResultColumnCount ? column : 0];
}

QString FileTimeToDisplayText(FILETIME fileTime) {
    constexpr qint64 ticksPerDay = 864000000000LL;
    // A value above the largest signed 64-bit number cannot be held as qint64, so the cell is left
    // empty.
    if (fileTime > FILETIME(INT64_MAX))
        return QString();
    // A local file time beyond the largest one is refused, as the system's conversion does.
    qint64 local = 0;
    // The current UTC offset, in seconds, is scaled to ticks and added to the file time. An
    // overflow, or a result before the epoch, gives empty text. The same present offset is applied
    // to every date.
    if (qAddOverflow(qint64(fileTime), qint64(CurrentUtcOffsetSeconds()) * FileTimeTicksPerSecond, &local) ||
        local < 0)
        return QString();
    // 864000000000 ticks per day means 100 ns ticks. Whole days count from 1 January 1601, and the
    // remainder divided by 10000 gives milliseconds: two days plus 36000000000 ticks is 3 January
    // 1601, 01:00.
    const QDate date = QDate(1601, 1, 1).addDays(local / ticksPerDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int((local % ticksPerDay) / 10000));
    if (!date.isValid() || !time.isValid())
        return QString();
    // Held as UTC: the wall-clock value must not be moved by the local zone's rules.
    return FormatDateTimeText(QDateTime(date, time, Qt::UTC));
}

int CompareLogical(QStringView a, QStringView b) {
    // An identical start decides nothing; a run of digits that reaches into
    // the first difference is compared from its own start.
    qsizetype same = 0;
    const qsizetype shorter = std::min(a.size(), b.size());
    // Four code units at a time while they agree.
    while (same + 4 <= shorter) {
        std::uint64_t wordA = 0;
        std::uint64_t wordB = 0;
        // memcpy reads four 16-bit units into one 64-bit word without alignment demands; only
        // equality is tested, so byte order does not matter.
        std::memcpy(&wordA, a.data() + same, sizeof wordA);
        std::memcpy(&wordB, b.data() + same, sizeof wordB);
        if (wordA != wordB)
            break;
        same += 4;
    }
    while (same < shorter && a[same] == b[same])
        ++same;
    // For "item12" against "item100", the shared "item1" backs up to "item" so that 12 and 100 are
    // compared as whole numbers; without that step, "2" would meet "00" and the larger number
    // would sort first.
    while (same > 0 && IsAsciiDigit(a[same - 1].unicode()))
        --same;
    qsizetype i = same;
    qsizetype j = same;
    // Numbers of equal value with different leading zeros decide only when
    // nothing else does: more zeros first.
    int zeroTie = 0;
    while (i < a.size() && j < b.size()) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[j].unicode();
        if (IsAsciiDigit(ca) && IsAsciiDigit(cb)) {
            // si and sj skip each run's leading zeros; ei and ej end each run at its first
            // non-digit.
            qsizetype si = i;
            while (si < a.size() && a[si] == u'0')
                ++si;
            qsizetype sj = j;
            while (sj < b.size() && b[sj] == u'0')
                ++sj;
            qsizetype ei = si;
            while (ei < a.size() && IsAsciiDigit(a[ei].unicode()))
                ++ei;
            qsizetype ej = sj;
            while (ej < b.size() && IsAsciiDigit(b[ej].unicode()))
                ++ej;
            // Without leading zeros the longer run is the larger number.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // Runs of equal length are decided by their first differing digit: "123" comes before
            // "129".
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            // Only the first pair of equal numbers whose zero counts differ sets the tie: "a007"
            // against "a7" gives -1 unless a later character decides.
            if (zeroTie == 0 && si - i != sj - j)
                zeroTie = si - i > sj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Non-digits compare case-folded, and a digit meeting a non-digit also lands here; "File"
        // and "file" come out equal, since raw code units are never consulted afterwards.
        if (ca != cb) {
            const char16_t fa = FoldLogical(ca);
            const char16_t fb = FoldLogical(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // When one side runs out first, the longer comes after: "ab" before "abc".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return zeroTie;
}

// Only a to z are raised to upper case; everything else compares by raw code unit. So "a" equals
// "A", "A_" sorts after "AB" because "_" lies above "Z", and a shared prefix puts the shorter
// string first.
int CompareTextAscii(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        char16_t ca = a[k].unicode();
        char16_t cb = b[k].unicode();
        if (ca >= u'a' && ca <= u'z')
            ca = char16_t(ca - 32);
        if (cb >= u'a' && cb <= u'z')
            cb = char16_t(cb - 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return Sign(a.size(), b.size());
}

// ---- TResultList

TResultList::TResultList(QObject* parent) : QAbstractTableModel(parent) {
    // The list's own column definitions hide Filename and Path until the
    // settings say otherwise.
    for (int column = 0; column < ResultColumnCount; ++column)
        FColumnVisible[column] = column != RC_Filename && column != RC_Path;
}

TResultList::~TResultList() = default;

// Inside a bulk update the views are not told now; the reshaped flag makes the final Announce
// reset them.
void TResultList::Clear() {
    if (FBulkDepth > 0) {
        FRows.clear();
        FBulkReshaped = true;
        return;
    }
    // A reset covers both the emptied rows and FShownRows dropping to 0.
    beginResetModel();
    FRows.clear();
    FShownRows = 0;
    endResetModel();
}

void TResultList::BeginBulkUpdate() {
    // Calls nest, so only the End that brings the depth back to zero announces.
    ++FBulkDepth;
}

void TResultList::EndBulkUpdate() {
    // An unmatched End is ignored, so the depth never goes below zero.
    if (FBulkDepth == 0)
        return;
    if (--FBulkDepth == 0)
        Announce();
}

// Brings the views up to the rows held after a bulk update.
void TResultList::Announce() {
    const int count = RowCount();
    // A bulk that removed or reordered rows leaves the views' row positions stale, so only a reset
    // fits. Otherwise the rows appended past FShownRows are inserted: with 10 shown and 25 held,
    // rows 10 to 24 are announced.
    if (FBulkReshaped) {
        FBulkReshaped = false;
        beginResetModel();
        FShownRows = count;
        endResetModel();
    } else if (count > FShownRows) {
        beginInsertRows(QModelIndex(), FShownRows, count - 1);
        FShownRows = count;
        endInsertRows();
    }
}

void TResultList::AddRow(std::unique_ptr<TTreeData> aData) {
    // A null record is ignored, so every held row has a record; a new row starts unshaded and,
    // outside a bulk, is announced at once.
    if (!aData)
        return;
    FRows.push_back(TRow{std::move(aData), ShadeNone});
    if (FBulkDepth == 0)
        Announce();
}

TTreeData* TResultList::RowData(int aRow) const {
    // Bounds are checked against the rows held, not the rows shown, so rows not yet announced are
    // reachable here too.
    if (aRow < 0 || aRow >= RowCount())
        return nullptr;
    return FRows[std::size_t(aRow)].Data.get();
}

int TResultList::IndexOfRow(const TTreeData* aData) const {
    if (!aData)
        return -1;
    // A linear search by record address, taking one pass over the rows.
    for (std::size_t row = 0; row < FRows.size(); ++row)
        if (FRows[row].Data.get() == aData)
            return int(row);
    return -1;
}

void TResultList::DeleteRow(int aRow) {
    if (aRow < 0 || aRow >= RowCount())
        return;
    // During a bulk the row is erased silently and the final Announce resets the views.
    if (FBulkDepth > 0) {
        FRows.erase(FRows.begin() + aRow);
        FBulkReshaped = true;
        return;
    }
    beginRemoveRows(QModelIndex(), aRow, aRow);
    FRows.erase(FRows.begin() + aRow);
    FShownRows = RowCount();
    endRemoveRows();
}

void TResultList::DeleteRows(const std::vector<TTreeData*>& aRows) {
    if (aRows.empty() || FRows.empty())
        return;
    // A set makes each row's test constant-time; records in the list that are not held, and
    // duplicates in the list, have no effect.
    const std::unordered_set<const TTreeData*> doomed(aRows.begin(), aRows.end());
    // Runs of rows to go, first row and length, top to bottom.
    std::vector<std::pair<int, int>> runs;
    for (int row = 0; row < RowCount(); ++row) {
        if (!doomed.count(FRows[std::size_t(row)].Data.get()))
            continue;
        // Consecutive doomed rows join one run: rows 3, 4, 5 and 9 give runs (3, 3) and (9, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == row)
            ++runs.back().second;
        else
            runs.emplace_back(row, 1);
    }
    if (runs.empty())
        return;
    // Few runs keep the views' selection and position; many are cheaper as
    // one pass and a reset.
    constexpr std::size_t maxAnnouncedRuns = 64;
    if (FBulkDepth == 0 && runs.size() <= maxAnnouncedRuns) {
        // Runs go bottom-up so the start rows of runs still to come are not shifted by earlier
        // erasures.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->first + run->second - 1);
            FRows.erase(FRows.begin() + run->first, FRows.begin() + run->first + run->second);
            // FShownRows follows each erasure so rowCount agrees with what the views expect after
            // each endRemoveRows.
            FShownRows = RowCount();
            endRemoveRows();
        }
        return;
    }
    // Many runs, or any call during a bulk, take one erase pass; during a bulk only the reshaped
    // flag is set and the reset waits for the last EndBulkUpdate.
    if (FBulkDepth == 0)
        beginResetModel();
    std::erase_if(FRows, [&doomed](const TRow& row) { return doomed.count(row.Data.get()) != 0; });
    if (FBulkDepth == 0) {
        FShownRows = RowCount();
        endResetModel();
    } else {
        FBulkReshaped = true;
    }
}

void TResultList::RowChanged(int aRow) {
    // Rows past FShownRows are skipped, since views must not hear of changes to rows they have not
    // been told of.
    if (aRow < 0 || aRow >= FShownRows || aRow >= RowCount())
        return;
    Q_EMIT dataChanged(index(aRow, 0), index(aRow, ResultColumnCount - 1));
}

void TResultList::AllRowsChanged() {
    // Limited to rows already shown, so a bulk in progress does not signal unannounced rows.
    const int rows = std::min(FShownRows, RowCount());
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, ResultColumnCount - 1));
}

// ---- Sorting

void TResultList::SetResultSort(int aColumn, Qt::SortOrder aOrder) {
    // Only stores the column and direction and signals; rows move when SortRows is called.
    if (aColumn < 0 || aColumn >= ResultColumnCount)
        return;
    FSortColumn = aColumn;
    FSortDirection = aOrder;
    Q_EMIT SortChanged(FSortColumn, FSortDirection);
}

namespace {

// Sort items: what a comparison needs of a row, next to the row's index, so
// that sorting seldom has to reach into the records.
struct TNameKey {
    // Points into the row's Filename buffer, so the records must not change while the sort runs.
    const QChar* Text;
    int FolderLength; // the folder part (the whole name for a folder row)
    int Length;
    int Row;
};

struct TIntKey {
    std::int64_t Key;
    int Row;
};

struct TTimeKey {
    double Key;
    int Row;
};

struct TNodeKey {
    const TTreeData* Data;
    int Row;
};

// Sorts items in ascending order by Compare, reversed when descending; rows
// that compare equal keep their order. A comparison that is a proper order
// gets the quicker unstable sort with the row index deciding ties; any other
// (the date columns' one-second tolerance) the merge sort, which copes.
template <typename TItem, typename TCompare>
std::vector<int> SortedOrder(std::vector<TItem>& items, bool descending, bool properOrder, TCompare compare) {
    // Ties go to the lower row index even when descending, since only the compare arguments swap:
    // two rows of equal size keep their original order in both directions.
    if (properOrder) {
        std::sort(items.begin(), items.end(), [&](const TItem& a, const TItem& b) {
            const int c = descending ? compare(b, a) : compare(a, b);
            return c < 0 || (c == 0 && a.Row < b.Row);
        });
    } else if (descending) {
        // Swapping the arguments instead of negating the result keeps equal rows in their original
        // order under stable_sort.
        std::stable_sort(items.begin(), items.end(),
                         [&](const TItem& a, const TItem& b) { return compare(b, a) < 0; });
    } else {
        std::stable_sort(items.begin(), items.end(),
                         [&](const TItem& a, const TItem& b) { return compare(a, b) < 0; });
    }
    std::vector<int> order;
    order.reserve(items.size());
    for (const TItem& item : items)
        order.push_back(item.Row);
    // The keys are released here, since only the row order is needed from now on.
    items = std::vector<TItem>();
    return order;
}

} // namespace

void TResultList::SortRows() {
    const int count = RowCount();
    // With fewer than two rows nothing can move, and no layout signals are sent.
    if (count < 2)
        return;
    const int column = FSortColumn;
    const bool descending = FSortDirection == Qt::DescendingOrder;
    const auto data = [this](int row) { return FRows[std::size_t(row)].Data.get(); };

    // order[k]: the row that goes to place k.
    std::vector<int> order;
    // Column -1, the full name and Path all compare folder part first and then name part; Filename
    // compares name parts alone.
    if (column == -1 || column == RC_FullFilename || column == RC_Path || column == RC_Filename) {
        std::vector<TNameKey> items;
        items.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            const int length = int(d->Filename.size());
            // A folder row's whole name is its folder part, leaving an empty name part, as
            // FolderPart and NamePart split it.
            const int folder = IsFolderRow(d) ? length : int(d->Filename.lastIndexOf(PathDelim) + 1);
            items.push_back(TNameKey{d->Filename.constData(), folder, length, row});
        }
        const bool namesOnly = column == RC_Filename;
        order = SortedOrder(items, descending, true, [namesOnly](const TNameKey& a, const TNameKey& b) {
            if (!namesOnly) {
                const int byFolder =
                    CompareLogical(QStringView(a.Text, a.FolderLength), QStringView(b.Text, b.FolderLength));
                if (byFolder != 0)
                    return byFolder;
            }
            return CompareLogical(QStringView(a.Text + a.FolderLength, a.Length - a.FolderLength),
                                  QStringView(b.Text + b.FolderLength, b.Length - b.FolderLength));
        });
    } else if (column == RC_Size || column == RC_Streams || column == RC_MP3Year) {
        std::vector<TIntKey> items;
        items.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            std::int64_t key = 0;
            if (column == RC_Size)
                key = IsFolderRow(d) ? -1 : d->CachedSize;
            else if (column == RC_Streams)
                key = IsFolderRow(d) ? -1 : d->Streams;
            else
                key = TagYear(d);
            items.push_back(TIntKey{key, row});
        }
        order = SortedOrder(items, descending, true,
                            [](const TIntKey& a, const TIntKey& b) { return Sign(a.Key, b.Key); });
    } else if (column >= RC_Created && column <= RC_Accessed) {
        // The local time of every row once, not once per comparison.
        std::vector<TTimeKey> items;
        items.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            const FILETIME t = column == RC_Created    ? d->TimeCreation
                               : column == RC_Modified ? d->TimeLastWrite
                                                       : d->TimeLastAccess;
            // Converting once per row keeps the local-time conversion out of the n log n
            // comparisons.
            items.push_back(TTimeKey{FileTimeToLocalDateTime(t), row});
        }
        // Treating times less than a second apart as equal is not transitive: times 0.0, 0.6 and
        // 1.2 s give a = b and b = c but a < c, hence the stable sort.
        order = SortedOrder(items, descending, false, [](const TTimeKey& a, const TTimeKey& b) {
            const double seconds = (a.Key - b.Key) * 86400.0;
            return seconds <= -1.0 ? -1 : (seconds >= 1.0 ? 1 : 0);
        });
    } else {
        // The extension's comparison treats a folder as first row apart, so
        // it is no proper order; the rest are cheap enough as they are.
        std::vector<TNodeKey> items;
        items.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row)
            items.push_back(TNodeKey{data(row), row});
        // Every other column compares through CompareNodes on each comparison.
        order = SortedOrder(
            items, descending, column != RC_Extension,
            [column](const TNodeKey& a, const TNodeKey& b) { return CompareNodes(a.Data, b.Data, column); });
    }

    // Rows the views know of are moved with their persistent indexes; rows
    // not yet announced in a bulk update make it a reshaping instead.
    const bool announce = FBulkDepth == 0;
    // Outside a bulk the views are told first, so they can save state tied to persistent indexes.
    if (announce)
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = announce ? persistentIndexList() : QModelIndexList();
    QModelIndexList to;
    if (!from.isEmpty()) {
        // order maps each place to its old row, and newRowOf is its inverse: order [2, 0, 1] gives
        // newRowOf [1, 2, 0].
        std::vector<int> newRowOf(static_cast<std::size_t>(count));
        for (int place = 0; place < count; ++place)
            newRowOf[std::size_t(order[std::size_t(place)])] = place;
        to.reserve(from.size());
        for (const QModelIndex& old : from)
            to.append(old.isValid() && old.row() < count
                          ? index(newRowOf[std::size_t(old.row())], old.column())
                          : QModelIndex());
    }
    // The rows move in place, cycle by cycle.
    for (int start = 0; start < count; ++start) {
        if (order[std::size_t(start)] == start)
            continue;
        // The row at start is held aside. Each place then takes the row order names for it, and
        // the held row fills the place whose source is start. Resetting order[place] to place
        // makes later starts skip places already filled. With order [2, 0, 1], place 0 takes row
        // 2, place 2 takes row 1, and place 1 takes the held row 0.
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
    // No layout signals went out during the bulk, so the reshape flag makes EndBulkUpdate reset
    // the views.
    if (!announce) {
        FBulkReshaped = true;
        return;
    }
    if (!from.isEmpty())
        changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- Columns

bool TResultList::IsColumnVisible(int aColumn) const {
    return aColumn >= 0 && aColumn < ResultColumnCount && FColumnVisible[aColumn];
}

void TResultList::SetColumnVisible(int aColumn, bool aVisible) {
    // The signal fires only on an actual change and for a valid column.
    if (aColumn < 0 || aColumn >= ResultColumnCount || FColumnVisible[aColumn] == aVisible)
        return;
    FColumnVisible[aColumn] = aVisible;
    Q_EMIT ColumnVisibilityChanged(aColumn, aVisible);
}

// ---- Texts, comparisons, hints, colours

QString TResultList::GetText(const TTreeData* aData, int aColumn) {
    // Column -1 shows the full name, like column 0; columns from ResultColumnCount up are empty.
    if (!aData || aColumn >= ResultColumnCount)
        return QString();
    switch (aColumn) {
    case -1:
    case RC_FullFilename:
        return aData->Filename;
    case RC_Extension:
        return ExtensionPart(aData).toString();
    case RC_DOSFilename:
        return aData->DOSFilename;
    case RC_Size:
        // A folder with no positive size shows blank rather than "0"; a file whose size is 0 or
        // less shows "0".
        if (IsFolderRow(aData) && aData->CachedSize <= 0)
            return QString();
        return aData->CachedSize > 0 ? FormatNumber0(double(aData->CachedSize)) : QStringLiteral("0");
    case RC_Attributes:
        return AttributesToLetters(aData->Attr);
    case RC_Created:
        return FileTimeToDisplayText(aData->TimeCreation);
    case RC_Modified:
        return FileTimeToDisplayText(aData->TimeLastWrite);
    case RC_Accessed:
        return FileTimeToDisplayText(aData->TimeLastAccess);
    case RC_Streams:
        return QString::number(aData->Streams);
    case RC_Hash:
        return aData->Hash;
    case RC_Version:
        return aData->Version;
    case RC_MP3Title:
    case RC_MP3Artist:
    case RC_MP3Album:
    case RC_MP3Year:
    case RC_MP3Comment:
    case RC_MP3Genre:
        return TagText(aData, aColumn);
    case RC_Filename:
        return NamePart(aData).toString();
    case RC_Path:
        return FolderPart(aData).toString();
    default:
        return QString();
    }
}

int TResultList::CompareNodes(const TTreeData* a1, const TTreeData* a2, int aColumn) {
    // A null record or a column past the last compares as equal.
    if (!a1 || !a2 || aColumn >= ResultColumnCount)
        return 0;
    switch (aColumn) {
    case RC_Extension:
        if (IsFolderRow(a1))
            return 0;
        return CompareLogical(ExtensionPart(a1), ExtensionPart(a2));
    case RC_DOSFilename:
        return CompareLogical(a1->DOSFilename, a2->DOSFilename);
    case RC_Size:
        // Folders count as -1, below every file, whatever size is cached for them.
        return Sign(IsFolderRow(a1) ? std::int64_t(-1) : a1->CachedSize,
                    IsFolderRow(a2) ? std::int64_t(-1) : a2->CachedSize);
    case RC_Attributes:
        // Attributes sort by their letter strings, not by the raw bits.
        return CompareTextAscii(AttributesToLetters(a1->Attr), AttributesToLetters(a2->Attr));
    case RC_Created:
        return CompareLocalTimes(a1->TimeCreation, a2->TimeCreation);
    case RC_Modified:
        return CompareLocalTimes(a1->TimeLastWrite, a2->TimeLastWrite);
    case RC_Accessed:
        return CompareLocalTimes(a1->TimeLastAccess, a2->TimeLastAccess);
    case RC_Streams:
        return Sign(IsFolderRow(a1) ? -1 : a1->Streams, IsFolderRow(a2) ? -1 : a2->Streams);
    case RC_Hash:
        return CompareTextAscii(a1->Hash, a2->Hash);
    case RC_Version:
        return CompareTextAscii(a1->Version, a2->Version);
    case RC_MP3Title:
    case RC_MP3Artist:
    case RC_MP3Album:
    case RC_MP3Comment:
    case RC_MP3Genre:
        return CompareTextAscii(TagText(a1, aColumn), TagText(a2, aColumn));
    case RC_MP3Year:
        // The difference is a signed amount rather than -1, 0 or 1; SortedOrder only tests its
        // sign.
        return TagYear(a1) - TagYear(a2);
    case RC_Filename:
        return CompareLogical(NamePart(a1), NamePart(a2));
    default: {
        // Full name and Path (and no column): folder parts, then name parts.
        const int byFolder = CompareLogical(FolderPart(a1), FolderPart(a2));
        return byFolder != 0 ? byFolder : CompareLogical(NamePart(a1), NamePart(a2));
    }
    }
}

QString TResultList::GetHint(const TTreeData* aData, int aColumn) {
    if (!aData)
        return QString();
    QString hint;
    if (aColumn == RC_FullFilename) {
        hint = aData->Filename;
    } else if (aColumn == RC_Attributes) {
        hint = AttributesToNames(aData->Attr);
    } else if (aColumn == RC_Size) {
        const double size = double(aData->CachedSize);
        // For example, 5,000,000 bytes gives about 4882.81 KiB and 4.77 MiB; 0.0047 GiB is under
        // the threshold, so a unit is listed only when its value exceeds 0.009.
        const double kib = size / 1024.0;
        const double mib = size / 1048576.0;
        const double gib = size / 1073741824.0;
        if (kib > 0.009) {
            hint = FormatNumber2(kib) + QStringLiteral(" KiB");
            if (mib > 0.009) {
                hint += QStringLiteral("\r\n") + FormatNumber2(mib) + QStringLiteral(" MiB");
                if (gib > 0.009)
                    hint += QStringLiteral("\r\n") + FormatNumber2(gib) + QStringLiteral(" GiB");
            }
        }
    }
    return TrimControl(hint);
}

QColor TResultList::BeforeItemErase(int aRow) const {
    TTreeData* data = RowData(aRow);
    if (!data)
        return QColor();
    const TRow& row = FRows[std::size_t(aRow)];
    // A record's duplicate state is worked out once, when hash values are loaded: a hash found
    // whose Objects entry exceeds 1 marks a duplicate. The answer stays on the record, so later
    // paints skip the lookup.
    if (FHashValues && !FHashValues->IsEmpty() && data->CachedIsDupe == EDupe_DontKnow) {
        int at = -1;
        const bool found = FHashValues->Find(data->Hash, at);
        data->CachedIsDupe = found && FHashValues->Objects(at) > 1 ? EDupe_Yes : EDupe_No;
    }
    // A non-duplicate clears its stored shade, which the row below reads.
    if (data->CachedIsDupe != EDupe_Yes) {
        row.Shade = ShadeNone;
        return QColor();
    }
    // Duplicates are banded: a row keeps the previous row's shade when the hashes match and takes
    // the other shade when they differ. After a non-duplicate row (ShadeNone) it becomes dark. The
    // previous row's stored shade is only current if that row was painted first.
    std::uint8_t shade = ShadeLight;
    if (const TTreeData* previous = RowData(aRow - 1)) {
        const std::uint8_t previousShade = FRows[std::size_t(aRow - 1)].Shade;
        if (previous->Hash == data->Hash)
            shade = previousShade;
        else
            shade = previousShade == ShadeLight ? ShadeDark : ShadeLight;
    }
    row.Shade = shade;
    return shade == ShadeDark ? ShadeDarkColor : ShadeLightColor;
}

std::uint8_t TResultList::ShadeMark(int aRow) const {
    // An out-of-range row reads as unshaded.
    return aRow >= 0 && aRow < RowCount() ? FRows[std::size_t(aRow)].Shade : ShadeNone;
}

QColor TResultList::PaintTextColor(const TTreeData* aData, int aColumn) {
    if (!aData || (aColumn != RC_FullFilename && aColumn != RC_DOSFilename))
        return QColor();
    // Only the two name columns are tinted, and the compressed bit is tested before the encrypted
    // one.
    if (aData->Attr & FILE_ATTRIBUTE_COMPRESSED)
        return CompressedTextColor;
    if (aData->Attr & FILE_ATTRIBUTE_ENCRYPTED)
        return EncryptedTextColor;
    return QColor();
}

int TResultList::IncrementalSearch(const TTreeData* aData, const QString& aText) {
    if (!aData)
        return 1;
    // Only the shorter length is compared, ignoring case. So "rep" against a full name beginning
    // "Report" gives 0, an empty text matches every row, and a name that is a prefix of the text
    // matches too. A null record gives 1.
    const qsizetype n = std::min(aData->Filename.size(), aText.size());
    return QStringView(aData->Filename).left(n).compare(QStringView(aText).left(n), Qt::CaseInsensitive);
}

int TResultList::FindIncremental(const QString& aText, int aStart) const {
    const int count = RowCount();
    if (count == 0)
        return -1;
    // The search wraps from the start row to the end and then from the top; a start out of range
    // begins at row 0.
    const int start = aStart >= 0 && aStart < count ? aStart : 0;
    for (int k = 0; k < count; ++k) {
        const int row = (start + k) % count;
        if (IncrementalSearch(RowData(row), aText) == 0)
            return row;
    }
    return -1;
}

// ---- Icons

void TResultList::SetShowIcons(bool aShow) {
    if (FShowIcons == aShow)
        return;
    FShowIcons = aShow;
    // Every shown row is signalled changed so views ask again for their decoration.
    AllRowsChanged();
}

// Only used when the theme has no icon; keys already resolved keep the icon they got.
void TResultList::SetFallbackIcons(const QIcon& aFileIcon, const QIcon& aFolderIcon) {
    FFallbackFileIcon = aFileIcon;
    FFallbackFolderIcon = aFolderIcon;
}

int TResultList::GetImageIndex(int aRow, int aColumn) const {
    // Icons appear only in the full-name and Filename columns, and only while icons are shown.
    if (!FShowIcons || (aColumn != RC_FullFilename && aColumn != RC_Filename))
        return -1;
    TTreeData* data = RowData(aRow);
    if (!data)
        return -1;
    // -2 marks a record whose icon has not been looked up yet; -1 means no icon.
    if (data->Icon == -2) {
        // A failed lookup is stored too, so it is not tried again.
        try {
            data->Icon = FileIconIndex(data->Filename, data->Attr);
        } catch (...) {
            data->Icon = -1;
        }
    }
    return data->Icon;
}

int TResultList::FileIconIndex(const QString& aFileName, std::uint32_t aAttr) const {
    if (!FShowIcons || !HaveGuiApplication())
        return -1;
    // Only the attributes and the extension count, as a pseudo name would.
    const bool folder = (aAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    QString key;
    if (folder) {
        key = QStringLiteral("/");
    } else {
        const QStringView name = QStringView(aFileName).mid(aFileName.lastIndexOf(PathDelim) + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        // Extensions are lowered, so ".TXT" and ".txt" share one cache entry, and every file
        // without an extension shares the empty key.
        key = dot < 0 ? QString() : name.mid(dot).toString().toLower();
    }
    const auto cached = FIconByKey.constFind(key);
    // A cache hit returns the stored index, -1 included, with no theme or database lookup.
    if (cached != FIconByKey.constEnd())
        return cached.value();

    QIcon icon;
    if (folder) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull())
            icon = FFallbackFolderIcon;
    } else {
        static const QMimeDatabase mimeDatabase;
        // By name alone: the database never opens a file for this.
        const QList<QMimeType> types =
            key.isEmpty() ? QList<QMimeType>() : mimeDatabase.mimeTypesForFileName(QStringLiteral("x") + key);
        // An empty key, or an unmatched one, falls back to the generic binary type.
        const QMimeType type = types.isEmpty()
                                   ? mimeDatabase.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                   : types.first();
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull())
            icon = FFallbackFileIcon;
    }
    int result = -1;
    if (!icon.isNull()) {
        // The new icon's index is its place in FIcons, which only grows.
        result = int(FIcons.size());
        FIcons.push_back(icon);
    }
    // A key that found no icon is cached as -1 as well, so it is not looked up again.
    FIconByKey.insert(key, result);
    return result;
}

QIcon TResultList::IconAt(int aIndex) const {
    // An out-of-range index yields a null icon.
    return aIndex >= 0 && aIndex < int(FIcons.size()) ? FIcons[std::size_t(aIndex)] : QIcon();
}

// ---- QAbstractItemModel

int TResultList::rowCount(const QModelIndex& parent) const {
    // Views only see FShownRows, which lags the rows held during a bulk update.
    return parent.isValid() ? 0 : FShownRows;
}

int TResultList::columnCount(const QModelIndex& parent) const {
    // A flat table: an index with a parent has no rows or columns.
    return parent.isValid() ? 0 : ResultColumnCount;
}

QVariant TResultList::data(const QModelIndex& index, int role) const {
    // Rows held beyond FShownRows yield nothing, even though RowData could reach them.
    if (!index.isValid() || index.row() >= FShownRows)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return GetText(RowData(row), column);
    case Qt::ToolTipRole: {
        const QString hint = GetHint(RowData(row), column);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole:
        return int((ResultColumnInfo(column).RightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        // Asking for the background also stores the row's shade, which the next row's shading
        // reads.
        const QColor color = BeforeItemErase(row);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor color = PaintTextColor(RowData(row), column);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::DecorationRole: {
        const int icon = GetImageIndex(row, column);
        return icon >= 0 ? QVariant(IconAt(icon)) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant TResultList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ResultColumnCount)
        return QVariant();
    const TResultColumnInfo& info = ResultColumnInfo(section);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromLatin1(info.Caption);
    case Qt::TextAlignmentRole:
        return int((info.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::InitialSortOrderRole:
        // Each column starts ascending when its header is first used for sorting.
        return int(Qt::AscendingOrder);
    default:
        return QVariant();
    }
}

Qt::ItemFlags TResultList::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Items can be selected but never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace trawlex
