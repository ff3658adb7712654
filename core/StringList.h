#pragma once
// An ordered list of texts with an integer beside each: optionally kept sorted,
// with duplicates ignored, accepted or refused, compared case-sensitively or
// not in the user's locale. The one list type for every such list of the program.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

namespace trawlex {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    // Plain list: unsorted, case-insensitive, duplicates kept.
    TStringList() = default;
    // Sorted list with duplicates ignored.
    static TStringList SortedList(bool caseSensitive = false);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    // Applies to sorted lists only, as an unsorted list keeps whatever is added.
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    const QString& operator[](int index) const { return FItems[std::size_t(index)].Text; }
    const QString& Strings(int index) const { return FItems[std::size_t(index)].Text; }
    std::int64_t Objects(int index) const { return FItems[std::size_t(index)].Object; }
    void SetObject(int index, std::int64_t value) { FItems[std::size_t(index)].Object = value; }
    // Replaces a text in place; a sorted list deletes and re-adds it instead.
    void SetString(int index, const QString& text);

    // The index of the new (or, when ignored as a duplicate, the existing) item;
    // -1 when a duplicate is refused.
    int Add(const QString& text) { return AddObject(text, 0); }
    int AddObject(const QString& text, std::int64_t object);
    void AddStrings(const QStringList& texts);
    void AddStrings(const TStringList& other);
    // At a position; on a sorted list the same as Add.
    int Insert(int index, const QString& text, std::int64_t object = 0);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    void Assign(const TStringList& other) { *this = other; }

    // -1 when absent. Sorted lists search by halves.
    int IndexOf(const QString& text) const;
    // Sorted lists only: True when found; Index is the match or the insertion point.
    bool Find(const QString& text, int& index) const;

    // The list's comparison: the user's locale, with case ignored unless CaseSensitive.
    virtual int CompareStrings(const QString& a, const QString& b) const;
    void Sort();
    // Switches automatic sorting off and orders by Compare(list, i, j).
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    // Comma text: items separated by commas or blanks, an item holding either
    // (or a quote) enclosed in double quotes with inner quotes doubled.
    QString CommaText() const;
    void SetCommaText(const QString& text);
    // One item per line, CR LF after each.
    QString Text() const;
    // Lines split at CR LF, LF or CR.
    void SetText(const QString& text);

    QStringList ToQStringList() const;
    // Same texts in the same order (objects and options aside).
    bool SameStrings(const TStringList& other) const;
    // Same items (texts and objects) in the same order, and the same options.
    bool operator==(const TStringList& other) const = default;

private:
    struct TItem {
        QString Text;
        std::int64_t Object = 0;
        bool operator==(const TItem& other) const = default;
    };
    // Adds the Count items that ItemAt(0 .. Count - 1) gives, as Add would
    // one after another.
    template <typename TItemAt> void AddItems(std::size_t count, TItemAt itemAt);

    std::vector<TItem> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

// The locale comparison of two texts, as the lists use it.
int AnsiCompareText(const QString& a, const QString& b); // case ignored
int AnsiCompareStr(const QString& a, const QString& b);  // case significant

// The platform's comma-text rules, usable without a list; another delimiter
// splits as the platform's delimited text does (blanks still separate).
QStringList SplitCommaText(const QString& text, QChar delimiter = u',');
QString JoinCommaText(const QStringList& items);

} // namespace trawlex
