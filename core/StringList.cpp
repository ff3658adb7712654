/*
 * Implements TStringList, a vector of text-and-integer items. While Sorted, it stays in
 * CompareStrings order, so Find can search by halves and AddObject can insert at the point found.
 * The file also holds the comma-text and line converters. Comparisons use per-thread system-locale
 * collators with a code-unit tie break. Duplicate rules take effect only while sorted, and every
 * sort, search and bulk add goes through the virtual CompareStrings.
 */
#include "core/StringList.h"

#include <algorithm>
#include <utility>

#include <QCollator>
#include <QLocale>

namespace trawlex {

namespace {

const QCollator& Collator(bool caseSensitive) {
    // One collator per thread and case rule, built with the system locale of its first use; a
    // later locale change does not reach it.
    static thread_local QCollator sensitive = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    static thread_local QCollator blind = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return caseSensitive ? sensitive : blind;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Locale order first; texts the collation finds equal but that differ are
// ordered by code units, so that distinct names (for instance ones that
// differ only in ignorable characters) never count as duplicates.
int LocaleCompare(const QString& a, const QString& b, bool caseSensitive) {
    const int c = Sign(Collator(caseSensitive).compare(a, b));
    if (c != 0)
        return c;
    // The tie break uses the same case rule, so with case ignored Abc and ABC stay equal.
    return Sign(a.compare(b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive));
}

// Control characters and space. NUL is left out, as SplitCommaText treats it as the end of the
// text.
bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

int AnsiCompareText(const QString& a, const QString& b) {
    return LocaleCompare(a, b, false);
}
int AnsiCompareStr(const QString& a, const QString& b) {
    return LocaleCompare(a, b, true);
}

TStringList TStringList::SortedList(bool caseSensitive) {
    TStringList list;
    list.FCaseSensitive = caseSensitive;
    list.FDuplicates = TDuplicates::dupIgnore;
    list.SetSorted(true);
    return list;
}

void TStringList::SetSorted(bool value) {
    if (value && !FSorted) {
        // Set before sorting, since Sort drops duplicates only on a sorted list.
        FSorted = true;
        Sort();
    }
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == FCaseSensitive)
        return;
    FCaseSensitive = value;
    // A new case rule can reorder items and make some equal, so a sorted list is sorted again.
    if (FSorted)
        Sort();
}

int TStringList::CompareStrings(const QString& a, const QString& b) const {
    return LocaleCompare(a, b, FCaseSensitive);
}

// Binary search for a match or the insertion point. With duplicates accepted, it keeps going left
// and ends on the first equal item: in [a, b, b, c], b gives 1. Otherwise the first match ends the
// search there, as lo becomes mid, above hi. A miss, such as bb in [a, b, c], ends at 2.
bool TStringList::Find(const QString& text, int& index) const {
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(FItems[std::size_t(mid)].Text, text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(const QString& text) const {
    // Unsorted lists are searched in order with the same comparison, so case is ignored unless
    // CaseSensitive.
    if (FSorted) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[std::size_t(i)].Text, text) == 0)
            return i;
    return -1;
}

int TStringList::AddObject(const QString& text, std::int64_t object) {
    // An unsorted list appends. A sorted one inserts where Find points, which puts an accepted
    // duplicate in front of its equals.
    int index = Count();
    if (FSorted) {
        if (Find(text, index)) {
            if (FDuplicates == TDuplicates::dupIgnore)
                return index;
            if (FDuplicates == TDuplicates::dupError)
                return -1;
        }
    }
    FItems.insert(FItems.begin() + index, TItem{text, object});
    return index;
}

void TStringList::AddStrings(const QStringList& texts) {
    AddItems(std::size_t(texts.size()), [&](std::size_t j) { return TItem{texts[qsizetype(j)], 0}; });
}

void TStringList::AddStrings(const TStringList& other) {
    // A copy first: Other may be this list.
    const std::vector<TItem> items = other.FItems;
    AddItems(items.size(), [&](std::size_t j) { return items[j]; });
}

template <typename TItemAt> void TStringList::AddItems(std::size_t added, TItemAt itemAt) {
    // A few items go in one by one; many are merged in by one sort, which
    // gives the same list as adding them one by one but in n log n.
    if (!FSorted || added < 16) {
        for (std::size_t j = 0; j < added; ++j) {
            TItem item = itemAt(j);
            AddObject(item.Text, item.Object);
        }
        return;
    }
    // The rank of each item says where adding one by one would have put it
    // among items that compare equal: after those before it when duplicates
    // are dropped (the first one stays), before them when they are accepted
    // (an item goes in front of its equals).
    const std::size_t old = FItems.size();
    const bool accept = FDuplicates == TDuplicates::dupAccept;
    std::vector<std::pair<std::size_t, TItem>> ranked;
    ranked.reserve(old + added);
    for (std::size_t i = 0; i < old; ++i)
        ranked.emplace_back(accept ? added + i : i, std::move(FItems[i]));
    for (std::size_t j = 0; j < added; ++j) {
        TItem item = itemAt(j);
        // A repeat of the item just before it is dropped at once (files of
        // one line over and over cost a compare per line, not a sort).
        if (!accept && j > 0 && ranked.size() > old &&
            CompareStrings(item.Text, ranked.back().second.Text) == 0)
            continue;
        // Accepted new items rank in reverse, ahead of the old ones. Old [x] and new y1, y2, all
        // equal, give ranks x 2, y1 1, y2 0, hence y2, y1, x, the order Add would make.
        ranked.emplace_back(accept ? added - 1 - j : old + j, std::move(item));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [this](const auto& a, const auto& b) {
        const int c = CompareStrings(a.second.Text, b.second.Text);
        return c != 0 ? c < 0 : a.first < b.first;
    });
    FItems.clear();
    FItems.reserve(ranked.size());
    for (auto& entry : ranked) {
        // A new item equal to one before it is dropped; the list's own items stay.
        const bool isNew = entry.first >= old;
        // Old items rank lowest among equals, so the first of a run is kept and later new equals
        // are dropped. Under dupError this gives the list AddObject would, as it refuses but does
        // not add.
        if (!accept && isNew && !FItems.empty() && CompareStrings(FItems.back().Text, entry.second.Text) == 0)
            continue;
        FItems.push_back(std::move(entry.second));
    }
}

int TStringList::Insert(int index, const QString& text, std::int64_t object) {
    if (FSorted)
        return AddObject(text, object);
    // A position outside 0..Count is clamped, so -5 inserts first and a large value appends.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, TItem{text, object});
    return index;
}

void TStringList::SetString(int index, const QString& text) {
    if (FSorted) {
        // The index must be valid. The object moves with the text, and the item may change place
        // or, as an ignored or refused duplicate, vanish.
        const std::int64_t object = Objects(index);
        Delete(index);
        AddObject(text, object);
        return;
    }
    FItems[std::size_t(index)].Text = text;
}

void TStringList::Delete(int index) {
    // An index out of range is ignored.
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

void TStringList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const TItem& a, const TItem& b) { return CompareStrings(a.Text, b.Text) < 0; });
    // The stable sort keeps equal items in their earlier order, and std::unique keeps the first of
    // each run, so the oldest of a set of equals survives.
    if (FSorted && FDuplicates != TDuplicates::dupAccept) {
        auto last = std::unique(FItems.begin(), FItems.end(), [this](const TItem& a, const TItem& b) {
            return CompareStrings(a.Text, b.Text) == 0;
        });
        FItems.erase(last, FItems.end());
    }
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    // Sorting is switched off first so later adds append. Compare sees the list unchanged during
    // the sort, as only the permutation moves.
    FSorted = false;
    // Sort a permutation, since the comparison speaks in indexes of this list.
    std::vector<int> order(FItems.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int i : order)
        sorted.push_back(std::move(FItems[std::size_t(i)]));
    FItems = std::move(sorted);
}

QString TStringList::CommaText() const {
    return JoinCommaText(ToQStringList());
}

void TStringList::SetCommaText(const QString& text) {
    Clear();
    AddStrings(SplitCommaText(text));
}

QString TStringList::Text() const {
    QString result;
    for (const TItem& item : FItems) {
        result += item.Text;
        // Every item, the last too, ends in CR LF; an empty list gives an empty text.
        result += QLatin1String("\r\n");
    }
    return result;
}

// On a sorted list the lines go in through AddStrings, so duplicate rules apply.
void TStringList::SetText(const QString& text) {
    Clear();
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // A final terminator adds no empty line: a CR LF b LF gives a and b, while a LF LF gives a and
    // an empty line.
    if (start < n)
        lines.append(text.mid(start));
    AddStrings(lines);
}

QStringList TStringList::ToQStringList() const {
    QStringList result;
    result.reserve(Count());
    for (const TItem& item : FItems)
        result.append(item.Text);
    return result;
}

// Exact code-unit equality, not CompareStrings, so case always counts here.
bool TStringList::SameStrings(const TStringList& other) const {
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (FItems[std::size_t(i)].Text != other.FItems[std::size_t(i)].Text)
            return false;
    return true;
}

// Leading blanks are skipped and NUL ends the text. A quoted item runs to its closing quote, with
// two quotes giving one. An unquoted item stops at a blank, control character or delimiter. For a,
// "b ""c""" ,d the items are a, b "c" and d.
QStringList SplitCommaText(const QString& text, QChar delimiter) {
    QStringList result;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto atEnd = [&] { return p >= n || text[p].unicode() == 0; };
    while (!atEnd() && IsBlank(text[p]))
        ++p;
    while (!atEnd()) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            while (!atEnd() && text[p].unicode() > 32 && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        result.append(item);
        while (!atEnd() && IsBlank(text[p]))
            ++p;
        if (!atEnd() && text[p] == delimiter) {
            // Only a delimiter as the last character adds the empty item: "a," gives a and an
            // empty item, while "a, " with a blank after gives just a.
            if (p + 1 >= n)
                result.append(QString()); // a trailing delimiter ends in an empty item
            do
                ++p;
            while (!atEnd() && IsBlank(text[p]));
        }
    }
    return result;
}

QString JoinCommaText(const QStringList& items) {
    // A lone empty item is written as two quotes so it reads back as one item, not none. Elsewhere
    // an empty item is written as nothing between commas.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& s = items[i];
        // Blanks, control characters, quotes and commas force quoting, and inner quotes are
        // doubled, so say "hi" becomes "say ""hi""".
        const bool quote = std::any_of(s.begin(), s.end(),
                                       [](QChar c) { return c.unicode() <= 32 || c == u'"' || c == u','; });
        if (i > 0)
            result += u',';
        if (quote) {
            QString inner = s;
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            result += u'"' + inner + u'"';
        } else {
            result += s;
        }
    }
    return result;
}

} // namespace trawlex
