#include "search/ResultRows.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <QDate>
#include <QtNumeric>

#include "core/AttributeTexts.h"
#include "core/ID3v1Tags.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/StringList.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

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
// row's full name; a folder row is all folder part (its path ends with the
// delimiter).
QStringView FolderPart(const TTreeData* data) {
    return data->Filename.Folder();
}

QStringView NamePart(const TTreeData* data) {
    if (IsFolderRow(data))
        return {};
    return data->Filename.Name();
}

// The extension with its dot: from the last "." of the name part; a folder
// row has none.
QStringView ExtensionPart(const TTreeData* data) {
    const QStringView name = NamePart(data);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot);
}

// A tag text field: 8-bit characters up to the first zero byte, untrimmed.
QString TagField(const char* field, std::size_t size) {
    std::size_t length = 0;
    while (length < size && field[length] != '\0')
        ++length;
    return QString::fromLatin1(field, qsizetype(length));
}

QString TagText(const TTreeData* data, int column) {
    const TID3v1Tag* tag = data->MP3.get();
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
    if (i == text.size())
        return 0;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

template <typename T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t FoldLogical(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

// A UTC file time as local ticks, bounded as FileTimeToLocalDateTime bounds
// it: every time before its earliest value counts as that value.
std::int64_t LocalTicks(FILETIME fileTime) {
    // 1899-12-31, the earliest local date-time, is 109206 days after 1601-01-01.
    constexpr std::int64_t earliest = 109206LL * 864000000000LL;
    constexpr std::int64_t maxTicks = INT64_MAX - 14 * 3600 * FileTimeTicksPerSecond;
    const std::int64_t ticks = fileTime > FILETIME(maxTicks) ? maxTicks : std::int64_t(fileTime);
    const std::int64_t local =
        ticks + std::int64_t(CurrentLocalTimeZone().OffsetSecondsAt(FILETIME(ticks))) * FileTimeTicksPerSecond;
    return local < earliest ? earliest : local;
}

// Local times of the date columns: equal when less than one second apart.
int CompareLocalTimes(FILETIME t1, FILETIME t2) {
    const std::int64_t difference = LocalTicks(t1) - LocalTicks(t2);
    if (difference <= -FileTimeTicksPerSecond)
        return -1;
    if (difference >= FileTimeTicksPerSecond)
        return 1;
    return 0;
}

// The sort key of a date column: whole local seconds. Times a second or
// more apart always get different keys in their order, so sorting by it
// agrees with CompareLocalTimes and is a proper order.
std::int64_t LocalSecondsKey(FILETIME fileTime) {
    return LocalTicks(fileTime) / FileTimeTicksPerSecond;
}

FILETIME DateOfColumn(const TTreeData* data, int column) {
    return column == RC_Created ? data->TimeCreation
                                : (column == RC_Modified ? data->TimeLastWrite : data->TimeLastAccess);
}

} // namespace

const TResultColumnInfo& ResultColumnInfo(int column) {
    return ColumnTable[column >= 0 && column < ResultColumnCount ? column : 0];
}

QString FileTimeToDisplayText(FILETIME fileTime) {
    // A local file time beyond the largest one is refused, as the system's
    // conversion does. Held as UTC: the wall-clock value must not be moved by
    // the local zone's rules.
    return FormatDateTimeText(FileTimeToLocalWallClock(fileTime));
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
        std::memcpy(&wordA, a.data() + same, sizeof wordA);
        std::memcpy(&wordB, b.data() + same, sizeof wordB);
        if (wordA != wordB)
            break;
        same += 4;
    }
    while (same < shorter && a[same] == b[same])
        ++same;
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
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            if (zeroTie == 0 && si - i != sj - j)
                zeroTie = si - i > sj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb) {
            const char16_t fa = FoldLogical(ca);
            const char16_t fb = FoldLogical(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return zeroTie;
}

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

// ---- TLogicalOrder

TLogicalOrder::TLogicalOrder(const QLocale& aLocale) {
    if (aLocale.language() == QLocale::C)
        return;
    QCollator collator(aLocale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // A collation without numbers by value would order file10 before file2.
    if (collator.compare(u"2", u"10") >= 0)
        return;
    FCollator.emplace(std::move(collator));
}

int TLogicalOrder::Compare(QStringView a, QStringView b) const {
    if (FCollator) {
        const int byLocale = FCollator->compare(a, b);
        if (byLocale != 0)
            return byLocale < 0 ? -1 : 1;
    }
    return CompareLogical(a, b);
}

// ---- TResultRows

TResultRows::TResultRows() {
    // The list's own column definitions hide Filename and Path until the
    // settings say otherwise.
    for (int column = 0; column < ResultColumnCount; ++column)
        FColumnVisible[column] = column != RC_Filename && column != RC_Path;
}

TResultRows::~TResultRows() = default;

void TResultRows::Clear() {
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
    if (FBulkDepth == 0)
        return;
    if (--FBulkDepth == 0)
        Announce();
}

// Brings the listener up to the rows held after a bulk update.
void TResultRows::Announce() {
    const int count = RowCount();
    if (FBulkReshaped) {
        FBulkReshaped = false;
        if (FListener)
            FListener->BeginResetRows();
        FShownRows = count;
        if (FListener)
            FListener->EndResetRows();
    } else if (count > FShownRows) {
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
    const auto dupe = std::uint8_t(aData->CachedIsDupe);
    FRows.push_back(TRow{std::move(aData), ShadeNone, dupe});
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
    if (FBulkDepth > 0) {
        FRows.erase(FRows.begin() + aRow);
        FBulkReshaped = true;
    } else {
        if (FListener)
            FListener->BeginRemoveRows(aRow, aRow);
        FRows.erase(FRows.begin() + aRow);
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
    const std::unordered_set<const TTreeData*> doomed(aRows.begin(), aRows.end());
    // Runs of rows to go, first row and length, top to bottom.
    std::vector<std::pair<int, int>> runs;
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
    const int firstGone = runs.front().first;
    // Few runs keep the views' selection and position; many are cheaper as
    // one pass and a reset.
    constexpr std::size_t maxAnnouncedRuns = 64;
    if (FBulkDepth == 0 && runs.size() <= maxAnnouncedRuns) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (FListener)
                FListener->BeginRemoveRows(run->first, run->first + run->second - 1);
            FRows.erase(FRows.begin() + run->first, FRows.begin() + run->first + run->second);
            FShownRows = RowCount();
            if (FListener)
                FListener->EndRemoveRows();
        }
    } else if (FBulkDepth > 0) {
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
    const int last = std::min({aLast, FShownRows - 1, RowCount() - 1});
    const int first = std::max(aFirst, 0);
    if (FListener && first <= last)
        FListener->RowsChanged(first, last);
}

// ---- Sorting

void TResultRows::SetResultSort(int aColumn, Qt::SortOrder aOrder) {
    if (aColumn < 0 || aColumn >= ResultColumnCount)
        return;
    FSortColumn = aColumn;
    FSortDirection = aOrder;
    if (FListener)
        FListener->SortStateChanged(FSortColumn, FSortDirection);
}

void TResultRows::SetSortLocale(const QLocale& aLocale) {
    FLogical = TLogicalOrder(aLocale);
}

namespace {

// One or two texts of a row in logical order (folder part then name part),
// with the index of the first one's collation key when the order is linguistic.
// The second text (a name part) is held as the name's own storage, which
// keeps an item small: the items of all rows are held while sorting.
struct TTextItem {
    const QChar* Text; // the first text
    const std::uint32_t* SecondBlock;
    int FirstLength;
    int Row;

    QStringView First() const { return QStringView(Text, FirstLength); }
    QStringView Second() const { return TFilename::NameOf(SecondBlock); }
    // Rows of one folder share one copy of its path.
    bool SameFirst(const TTextItem& aOther) const {
        return Text == aOther.Text && FirstLength == aOther.FirstLength;
    }
};

struct TIntItem {
    std::int64_t Key;
    int Row;
};

struct TStringItem {
    QString Key;
    int Row;
};

// Sorts items ascending by Compare, reversed when descending; the row index
// decides ties in both directions, so rows of equal keys keep their order.
template <typename TItem, typename TCompare>
std::vector<int> OrderOf(std::vector<TItem>& items, bool descending, TCompare compare) {
    std::sort(items.begin(), items.end(), [&](const TItem& a, const TItem& b) {
        const int c = descending ? compare(b, a) : compare(a, b);
        return c < 0 || (c == 0 && a.Row < b.Row);
    });
    std::vector<int> order;
    order.reserve(items.size());
    for (const TItem& item : items)
        order.push_back(item.Row);
    return order;
}

// Collation keys of texts, the key of a text equal to the one before shared
// (rows of one folder follow each other).
class TKeyTable {
public:
    explicit TKeyTable(const TLogicalOrder& aOrder) : FOrder(aOrder) {}
    int Add(QStringView aText) {
        if (!FOrder.Linguistic())
            return -1;
        if (FKeys.empty() || aText != FLast)
            FKeys.push_back(FOrder.Key(aText));
        FLast = aText;
        return int(FKeys.size()) - 1;
    }
    int Compare(int a, int b) const {
        return a == b ? 0 : FKeys[std::size_t(a)].compare(FKeys[std::size_t(b)]);
    }

private:
    const TLogicalOrder& FOrder;
    std::vector<QCollatorSortKey> FKeys;
    QStringView FLast;
};

// Collation keys of the name parts, made when first needed: names are
// compared only among rows of one folder, and many rows have a folder of
// their own.
class TLazyKeys {
public:
    TLazyKeys(const TLogicalOrder& aOrder, std::size_t aCount) : FOrder(aOrder) {
        if (FOrder.Linguistic())
            FKeys.resize(aCount);
    }
    int Compare(const TTextItem& a, const TTextItem& b) { return FKeys.empty() ? 0 : Key(a).compare(Key(b)); }

private:
    const QCollatorSortKey& Key(const TTextItem& aItem) {
        std::optional<QCollatorSortKey>& key = FKeys[std::size_t(aItem.Row)];
        if (!key)
            key.emplace(FOrder.Key(aItem.Second()));
        return *key;
    }

    const TLogicalOrder& FOrder;
    std::vector<std::optional<QCollatorSortKey>> FKeys;
};

} // namespace

// order[k]: the row that goes to place k.
std::vector<int> TResultRows::SortedOrder() const {
    const int count = RowCount();
    const int column = FSortColumn;
    const bool descending = FSortDirection == Qt::DescendingOrder;
    const auto data = [this](int row) { return FRows[std::size_t(row)].Data.get(); };

    switch (column) {
    case -1:
    case RC_FullFilename:
    case RC_Path:
    case RC_Filename:
    case RC_Extension:
    case RC_DOSFilename: {
        // The extension's comparison takes a folder row as first node to be
        // equal to anything; its key is the empty extension, which agrees
        // with every order that comparison does state.
        const bool twoParts = column != RC_Filename && column != RC_Extension && column != RC_DOSFilename;
        TKeyTable firstKeys(FLogical);
        TLazyKeys secondKeys(FLogical, std::size_t(count));
        std::vector<TTextItem> items;
        items.reserve(std::size_t(count));
        std::vector<int> firstKeyOf;
        if (FLogical.Linguistic())
            firstKeyOf.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            const QStringView first = twoParts                 ? FolderPart(d)
                                      : column == RC_Filename  ? NamePart(d)
                                      : column == RC_Extension ? ExtensionPart(d)
                                                               : QStringView(d->DOSFilename);
            // The first text's collation key (linguistic order only) is
            // kept apart, by row.
            if (FLogical.Linguistic())
                firstKeyOf.push_back(firstKeys.Add(first));
            items.push_back(TTextItem{first.data(),
                                      twoParts && !IsFolderRow(d) ? d->Filename.NameBlock() : nullptr,
                                      int(first.size()), row});
        }
        if (!FLogical.Linguistic()) {
            return OrderOf(items, descending, [twoParts](const TTextItem& a, const TTextItem& b) {
                const int c = a.SameFirst(b) ? 0 : CompareLogical(a.First(), b.First());
                return c != 0 || !twoParts ? c : CompareLogical(a.Second(), b.Second());
            });
        }
        return OrderOf(items, descending, [&](const TTextItem& a, const TTextItem& b) {
            // The locale's order from the keys; what it leaves equal,
            // CompareLogical. One key for both: the same text.
            int c = 0;
            const int aKey = firstKeyOf[std::size_t(a.Row)];
            const int bKey = firstKeyOf[std::size_t(b.Row)];
            if (aKey != bKey && !a.SameFirst(b)) {
                c = firstKeys.Compare(aKey, bKey);
                if (c == 0)
                    c = CompareLogical(a.First(), b.First());
            }
            if (c != 0 || !twoParts)
                return c;
            c = secondKeys.Compare(a, b);
            return c != 0 ? c : CompareLogical(a.Second(), b.Second());
        });
    }
    case RC_Size:
    case RC_Streams:
    case RC_MP3Year:
    case RC_Created:
    case RC_Modified:
    case RC_Accessed: {
        std::vector<TIntItem> items;
        items.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            std::int64_t key = 0;
            if (column == RC_Size)
                key = IsFolderRow(d) ? -1 : d->CachedSize;
            else if (column == RC_Streams)
                key = IsFolderRow(d) ? -1 : d->Streams;
            else if (column == RC_MP3Year)
                key = TagYear(d);
            else
                key = LocalSecondsKey(DateOfColumn(d, column));
            items.push_back(TIntItem{key, row});
        }
        return OrderOf(items, descending,
                       [](const TIntItem& a, const TIntItem& b) { return Sign(a.Key, b.Key); });
    }
    default: {
        // Text order: attribute letters, hash, version and the tag texts.
        std::vector<TStringItem> items;
        items.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            QString key;
            if (column == RC_Attributes)
                key = AttributesToLetters(d->Attr);
            else if (column == RC_Hash)
                key = d->Hash;
            else if (column == RC_Version)
                key = d->Version;
            else
                key = TagText(d, column);
            items.push_back(TStringItem{std::move(key), row});
        }
        return OrderOf(items, descending, [](const TStringItem& a, const TStringItem& b) {
            return CompareTextAscii(a.Key, b.Key);
        });
    }
    }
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
        newRowOf.resize(std::size_t(count));
        for (int place = 0; place < count; ++place)
            newRowOf[std::size_t(order[std::size_t(place)])] = place;
    }
    // The rows move in place, cycle by cycle.
    for (int start = 0; start < count; ++start) {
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
    if (aColumn < 0 || aColumn >= ResultColumnCount || FColumnVisible[aColumn] == aVisible)
        return;
    FColumnVisible[aColumn] = aVisible;
    if (FListener)
        FListener->ColumnVisibilitySet(aColumn, aVisible);
}

// ---- Texts, comparisons, hints, colours

QString TResultRows::GetText(const TTreeData* aData, int aColumn) {
    if (!aData || aColumn >= ResultColumnCount)
        return QString();
    switch (aColumn) {
    case -1:
    case RC_FullFilename:
        return aData->Filename.ToString();
    case RC_Extension:
        return ExtensionPart(aData).toString();
    case RC_DOSFilename:
        return aData->DOSFilename;
    case RC_Size:
        // Details that could not be read are unknown, not zero.
        if ((IsFolderRow(aData) && aData->CachedSize <= 0) || aData->DetailsUnknown)
            return QString();
        return aData->CachedSize > 0 ? FormatNumber0(double(aData->CachedSize)) : QStringLiteral("0");
    case RC_Attributes:
        return AttributesToLetters(aData->Attr);
    case RC_Created:
    case RC_Modified:
    case RC_Accessed:
        return aData->DetailsUnknown ? QString() : FileTimeToDisplayText(DateOfColumn(aData, aColumn));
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

int TResultRows::CompareNodes(const TTreeData* a1, const TTreeData* a2, int aColumn) const {
    if (!a1 || !a2 || aColumn >= ResultColumnCount)
        return 0;
    switch (aColumn) {
    case RC_Extension:
        if (IsFolderRow(a1))
            return 0;
        return FLogical.Compare(ExtensionPart(a1), ExtensionPart(a2));
    case RC_DOSFilename:
        return FLogical.Compare(a1->DOSFilename, a2->DOSFilename);
    case RC_Size:
        return Sign(IsFolderRow(a1) ? std::int64_t(-1) : a1->CachedSize,
                    IsFolderRow(a2) ? std::int64_t(-1) : a2->CachedSize);
    case RC_Attributes:
        return CompareTextAscii(AttributesToLetters(a1->Attr), AttributesToLetters(a2->Attr));
    case RC_Created:
    case RC_Modified:
    case RC_Accessed:
        return CompareLocalTimes(DateOfColumn(a1, aColumn), DateOfColumn(a2, aColumn));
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
        return TagYear(a1) - TagYear(a2);
    case RC_Filename:
        return FLogical.Compare(NamePart(a1), NamePart(a2));
    default: {
        // Full name and Path (and no column): folder parts, then name parts.
        const int byFolder = FLogical.Compare(FolderPart(a1), FolderPart(a2));
        return byFolder != 0 ? byFolder : FLogical.Compare(NamePart(a1), NamePart(a2));
    }
    }
}

QString TResultRows::GetHint(const TTreeData* aData, int aColumn) {
    if (!aData)
        return QString();
    QString hint;
    if (aColumn == RC_FullFilename) {
        hint = aData->Filename.ToString();
    } else if (aColumn == RC_Attributes) {
        hint = AttributesToNames(aData->Attr);
    } else if (aColumn == RC_Size) {
        const double size = double(aData->CachedSize);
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
    return TrimControls(hint);
}

TTextTint TResultRows::TextTint(const TTreeData* aData, int aColumn) {
    if (!aData || (aColumn != RC_FullFilename && aColumn != RC_DOSFilename))
        return TTextTint::Default;
    if (aData->Attr & FILE_ATTRIBUTE_COMPRESSED)
        return TTextTint::Compressed;
    if (aData->Attr & FILE_ATTRIBUTE_ENCRYPTED)
        return TTextTint::Encrypted;
    return TTextTint::Default;
}

// ---- Duplicate shading

void TResultRows::SetHashValues(const TStringList* aHashValues) {
    FHashValues = aHashValues;
    HashValuesChanged();
}

void TResultRows::HashValuesChanged() {
    Shade(0, false, true);
}

void TResultRows::Shade(int aFrom, bool aUntilSettled, bool aReadRecords) {
    const bool haveCounts = FHashValues && !FHashValues->IsEmpty();
    // The rows whose look changed, for the listener.
    int first = -1;
    int last = -1;
    for (int row = std::max(aFrom, 0); row < RowCount(); ++row) {
        TRow& current = FRows[std::size_t(row)];
        bool changed = false;
        if (aReadRecords && current.Dupe != current.Data->CachedIsDupe) {
            current.Dupe = std::uint8_t(current.Data->CachedIsDupe);
            changed = true;
        }
        // The duplicate state is looked up once; hashing sets it anew.
        if (haveCounts && current.Dupe == EDupe_DontKnow) {
            TTreeData* data = current.Data.get();
            int at = -1;
            const bool found = FHashValues->Find(data->Hash, at);
            data->CachedIsDupe = found && FHashValues->Objects(at) > 1 ? EDupe_Yes : EDupe_No;
            current.Dupe = std::uint8_t(data->CachedIsDupe);
            changed = true;
        }
        // Adjacent rows of one hash share a shade; the next group of
        // duplicates takes the other one. Only duplicates need their records.
        std::uint8_t shade = ShadeNone;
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
    if (aRow < 0 || aRow >= RowCount() || FRows[std::size_t(aRow)].Dupe != EDupe_Yes)
        return TRowShade::Normal;
    return ShadeMark(aRow) == ShadeDark ? TRowShade::Dark : TRowShade::Light;
}

// ---- Incremental search

int TResultRows::IncrementalSearch(const TTreeData* aData, const QString& aText) {
    if (!aData)
        return 1;
    // The first n characters of the name, compared part by part.
    const qsizetype n = std::min(aData->Filename.size(), aText.size());
    const QStringView text = QStringView(aText).first(n);
    const QStringView folder(aData->Filename.Folder());
    const qsizetype inFolder = std::min(n, folder.size());
    const int byFolder = folder.first(inFolder).compare(text.first(inFolder), Qt::CaseInsensitive);
    if (byFolder != 0 || n <= folder.size())
        return byFolder;
    return aData->Filename.Name().first(n - inFolder).compare(text.sliced(inFolder), Qt::CaseInsensitive);
}

int TResultRows::FindIncremental(const QString& aText, int aStart) const {
    const int count = RowCount();
    if (count == 0)
        return -1;
    const int start = aStart >= 0 && aStart < count ? aStart : 0;
    for (int k = 0; k < count; ++k) {
        const int row = (start + k) % count;
        if (IncrementalSearch(RowData(row), aText) == 0)
            return row;
    }
    return -1;
}

} // namespace trawlex
