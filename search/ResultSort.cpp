#include "search/ResultSort.h"

#include <algorithm>
#include <cstring>

#include "core/AttributeTexts.h"
#include "platform/FileTimes.h"
#include "search/ResultColumns.h"

namespace trawlex {

namespace {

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

int CompareRows(const TTreeData* a1, const TTreeData* a2, int aColumn, const TLogicalOrder& aOrder) {
    if (!a1 || !a2 || aColumn >= ResultColumnCount)
        return 0;
    switch (aColumn) {
    case RC_Extension:
        if (RowIsFolder(a1))
            return 0;
        return aOrder.Compare(RowExtension(a1), RowExtension(a2));
    case RC_DOSFilename:
        return aOrder.Compare(a1->DOSFilename, a2->DOSFilename);
    case RC_Size:
        return Sign(RowIsFolder(a1) ? std::int64_t(-1) : a1->CachedSize,
                    RowIsFolder(a2) ? std::int64_t(-1) : a2->CachedSize);
    case RC_Attributes:
        return CompareTextAscii(AttributesToLetters(a1->Attr), AttributesToLetters(a2->Attr));
    case RC_Created:
    case RC_Modified:
    case RC_Accessed:
        return CompareLocalTimes(RowDate(a1, aColumn), RowDate(a2, aColumn));
    case RC_Streams:
        return Sign(RowIsFolder(a1) ? -1 : a1->Streams, RowIsFolder(a2) ? -1 : a2->Streams);
    case RC_Hash:
        return CompareTextAscii(a1->Hash, a2->Hash);
    case RC_Version:
        return CompareTextAscii(a1->Version, a2->Version);
    case RC_MP3Title:
    case RC_MP3Artist:
    case RC_MP3Album:
    case RC_MP3Comment:
    case RC_MP3Genre:
        return CompareTextAscii(RowTagText(a1, aColumn), RowTagText(a2, aColumn));
    case RC_MP3Year:
        return RowTagYear(a1) - RowTagYear(a2);
    case RC_Filename:
        return aOrder.Compare(RowNamePart(a1), RowNamePart(a2));
    default: {
        // Full name and Path (and no column): folder parts, then name parts.
        const int byFolder = aOrder.Compare(RowFolderPart(a1), RowFolderPart(a2));
        return byFolder != 0 ? byFolder : aOrder.Compare(RowNamePart(a1), RowNamePart(a2));
    }
    }
}

std::vector<int> SortedRowOrder(const std::vector<const TTreeData*>& aRows, int aColumn, bool aDescending,
                                const TLogicalOrder& aOrder) {
    const int count = int(aRows.size());
    const int column = aColumn;
    const bool descending = aDescending;
    const auto data = [&aRows](int row) { return aRows[std::size_t(row)]; };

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
        TKeyTable firstKeys(aOrder);
        TLazyKeys secondKeys(aOrder, std::size_t(count));
        std::vector<TTextItem> items;
        items.reserve(std::size_t(count));
        std::vector<int> firstKeyOf;
        if (aOrder.Linguistic())
            firstKeyOf.reserve(std::size_t(count));
        for (int row = 0; row < count; ++row) {
            const TTreeData* d = data(row);
            const QStringView first = twoParts                 ? RowFolderPart(d)
                                      : column == RC_Filename  ? RowNamePart(d)
                                      : column == RC_Extension ? RowExtension(d)
                                                               : QStringView(d->DOSFilename);
            // The first text's collation key (linguistic order only) is
            // kept apart, by row.
            if (aOrder.Linguistic())
                firstKeyOf.push_back(firstKeys.Add(first));
            items.push_back(TTextItem{first.data(),
                                      twoParts && !RowIsFolder(d) ? d->Filename.NameBlock() : nullptr,
                                      int(first.size()), row});
        }
        if (!aOrder.Linguistic()) {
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
                key = RowIsFolder(d) ? -1 : d->CachedSize;
            else if (column == RC_Streams)
                key = RowIsFolder(d) ? -1 : d->Streams;
            else if (column == RC_MP3Year)
                key = RowTagYear(d);
            else
                key = LocalSecondsKey(RowDate(d, column));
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
                key = RowTagText(d, column);
            items.push_back(TStringItem{std::move(key), row});
        }
        return OrderOf(items, descending, [](const TStringItem& a, const TStringItem& b) {
            return CompareTextAscii(a.Key, b.Key);
        });
    }
    }
}

} // namespace trawlex
