#pragma once
// File kinds: named comma lists of extensions, the six kinds the program
// ships with, the kinds file beside the settings file and the normaliser of
// typed extension lists.

#include <memory>
#include <vector>

#include <QString>

namespace trawlex {

class TFileKind {
public:
    TFileKind() = default;
    TFileKind(const QString& name, const QString& ext) : FName(name), FExt(ext) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    // The extensions as one comma text, items normally starting with "." and
    // possibly holding wildcards (".xl*").
    const QString& Ext() const { return FExt; }
    void SetExt(const QString& value) { FExt = value; }

    std::unique_ptr<TFileKind> Clone() const { return std::make_unique<TFileKind>(FName, FExt); }
    // Name and Ext each equal, with the letters A to Z compared case-blind.
    bool Equal(const TFileKind& kind) const;

private:
    QString FName;
    QString FExt;
};

// An ordered list that owns its kinds. Copies are deep.
class TFileKindList {
public:
    TFileKindList() = default;
    TFileKindList(const TFileKindList& other);
    TFileKindList& operator=(const TFileKindList& other);
    TFileKindList(TFileKindList&&) noexcept = default;
    TFileKindList& operator=(TFileKindList&&) noexcept = default;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // The default kinds are read through a const list, which gives only const kinds.
    TFileKind* Items(int index) { return FItems[std::size_t(index)].get(); }
    const TFileKind* Items(int index) const { return FItems[std::size_t(index)].get(); }
    TFileKind* operator[](int index) { return Items(index); }
    const TFileKind* operator[](int index) const { return Items(index); }

    // Appends a new kind; the list owns it.
    TFileKind* AddNew(const QString& name, const QString& ext);
    // Frees the kind at Index; False (nothing done) for an index out of range.
    bool Delete(int index);
    void Clear() { FItems.clear(); }

    // The Ext of the first kind whose name equals Name case-blind; empty when none.
    QString GetExtByName(const QString& name) const;
    TFileKindList Clone() const { return *this; }
    // Same count and each kind Equal to the one at the same index.
    bool Equal(const TFileKindList& list) const;

private:
    std::vector<std::unique_ptr<TFileKind>> FItems;
};

// The installation-default kinds, built on first use and read-only.
const TFileKindList& DefaultFileKinds();
// The name of the first default kind, the documents kind.
const QString& DocumentsKindName();

// Appends the kinds of the kinds file to List (two lines per kind: name, then
// extensions; a final name without its extensions line is dropped). A missing
// or empty file gives List the defaults instead, and so does a file that does
// not read as a kinds file (too large, UTF-16 without its mark, no text): it
// is first kept aside, and KeptAs (when given) receives its new name. True
// except when giving the defaults fails.
bool LoadFileKinds(const QString& fileName, TFileKindList* list, QString* keptAs = nullptr);
// List becomes a copy of the defaults.
bool ResetFileKinds(TFileKindList* list);
// Writes the kinds file, or deletes it when List equals the defaults (no file
// means the defaults). A nil List counts as empty.
bool SaveFileKinds(const QString& fileName, const TFileKindList* list);

// The stored form of a typed extension list: items split as comma text, empty
// items and case-blind duplicates dropped, "." put in front where missing
// (dropping the item when its dotted form is already there), sorted
// case-blind in the user's locale order, joined by commas.
QString NormalizeExtensionList(const QString& value);

} // namespace trawlex
