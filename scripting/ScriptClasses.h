#pragma once
// The classes scripts create and use: TFileList, a sorted list of unique
// names (case-blind) each with an integer value, which PostIncludeEx hands to
// the search and which a script can save and load; and TEnumVariant, the
// walker of COM collections, which has nothing to enumerate on this platform
// beyond an empty value.

#include <functional>

#include <QString>

#include "core/StringList.h"
#include "scripting/engine/ScriptEngine.h"
#include "search/ScriptRunners.h"

namespace trawlex {

class TFileList : public TScriptObject, public TScriptFileList {
public:
    TFileList(const TScriptClass* aClass, TFileListType aType);

    int Add(const QString& aFilename);
    int AddInc(const QString& aFilename);
    int AddWithValue(const QString& aFilename, int aValue);
    void Remove(const QString& aFilename);
    void RemoveNotValue(int aValue);
    void RemoveValue(int aValue);
    void RemoveLowerThan(int aValue);
    void RemoveHigherThan(int aValue);
    // Index errors raise "List index out of bounds (%d)".
    void Delete(int aIndex);
    void Clear() { FList.Clear(); }
    int Exists(const QString& aFilename) const override;
    int ExistsGetValue(const QString& aFilename, int& aValue) const;
    // File errors raise (EFOpenError, EFCreateError). LoadFromFile calls
    // aProgress (when given) every few thousand entries.
    void LoadFromFile(const QString& aFilename, const std::function<void()>& aProgress = {});
    void SaveToFile(const QString& aFilename) const;

    QString Filename(int aIndex) const;
    int Value(int aIndex) const;
    void SetValue(int aIndex, int aValue);
    int Count() const override { return FList.Count(); }
    int Highest() const;
    int Lowest() const;
    TFileListType ListType() const override { return FListType; }

protected:
    void OnFree() override { FList.Clear(); }

private:
    void CheckIndex(int aIndex) const;
    template <class TPredicate> void RemoveWhere(TPredicate aPredicate);

    TStringList FList;
    TFileListType FListType;
};

// The entry of a list file that a line holds (name and value), as LoadFromFile reads it.
void ParseFileListLine(const QString& aLine, QString& aName, int& aValue, bool& aHasValue);

class TScriptClasses {
public:
    // Registers TEnumVariant and TFileList; nothing without an engine.
    static void AddClasses(TScriptEngine* aScriptEngine);
};

} // namespace trawlex
