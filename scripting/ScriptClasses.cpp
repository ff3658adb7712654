/*
 * Implements TFileList, a list of names, each with an integer value, looked up by name through
 * FList. It also registers two classes with the script engine. One is TFileList, whose routines
 * check arguments through ToInt32 and CheckIndex and forward to the C++ members. The other is
 * TEnumVariant, whose enumerating calls all raise script errors. Failures reach the script as
 * script errors named after the matching exception classes. Lists are saved as lines of the form
 * "name",value, which ParseFileListLine reads back.
 */
#include "scripting/ScriptClasses.h"

#include <limits>

#include "core/LineFiles.h"

namespace trawlex {

namespace {

const QString EStringListError = QStringLiteral("EStringListError");

// ToInteger gives 64 bits; a value such as 2147483648 raises ERangeError here rather than being
// cut down by the int cast.
int ToInt32(const TScriptValue& aValue) {
    const std::int64_t v = aValue.ToInteger();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        RaiseScriptError(QStringLiteral("ERangeError"), QStringLiteral("%1 is not a 32-bit integer").arg(v));
    return int(v);
}

// No class check: it is only used by TFileList's own routines, whose Self is taken to be a
// TFileList.
TFileList* ListOf(TScriptObject* aSelf) {
    return static_cast<TFileList*>(aSelf);
}

} // namespace

TFileList::TFileList(const TScriptClass* aClass, TFileListType aType)
    : TScriptObject(aClass), FList(TStringList::SortedList(false)), FListType(aType) {}

// A name already present keeps its value and only gives its index; a new name starts with the
// value 1.
int TFileList::Add(const QString& aFilename) {
    int index = 0;
    if (FList.Find(aFilename, index))
        return index;
    return FList.AddObject(aFilename, 1);
}

// A present name's value goes up by one, for example 4 to 5; a new name starts at 1, as in Add.
int TFileList::AddInc(const QString& aFilename) {
    int index = 0;
    if (!FList.Find(aFilename, index))
        return FList.AddObject(aFilename, 1);
    // Raising at int's maximum keeps every stored value in int range, which the int casts in
    // Value, Highest, Lowest and RemoveWhere rely on.
    std::int64_t value = FList.Objects(index);
    if (value == std::numeric_limits<int>::max())
        RaiseScriptError(QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow"));
    FList.SetObject(index, value + 1);
    return index;
}

// Inserts or overwrites; either way the name's index comes back.
int TFileList::AddWithValue(const QString& aFilename, int aValue) {
    int index = 0;
    if (!FList.Find(aFilename, index))
        return FList.AddObject(aFilename, aValue);
    FList.SetObject(index, aValue);
    return index;
}

// An absent name is ignored, unlike Delete, which raises on a bad index.
void TFileList::Remove(const QString& aFilename) {
    int index = 0;
    if (FList.Find(aFilename, index))
        FList.Delete(index);
}

// Each entry's value is handed to the predicate as an int.
template <class TPredicate> void TFileList::RemoveWhere(TPredicate aPredicate) {
    // A deleted entry is not stepped over: the next one moved into its place.
    for (int i = 0; i < FList.Count();) {
        if (aPredicate(int(FList.Objects(i))))
            FList.Delete(i);
        else
            ++i;
    }
}

void TFileList::RemoveNotValue(int aValue) {
    RemoveWhere([aValue](int v) { return v != aValue; });
}

void TFileList::RemoveValue(int aValue) {
    RemoveWhere([aValue](int v) { return v == aValue; });
}

void TFileList::RemoveLowerThan(int aValue) {
    RemoveWhere([aValue](int v) { return v < aValue; });
}

void TFileList::RemoveHigherThan(int aValue) {
    RemoveWhere([aValue](int v) { return v > aValue; });
}

// With Count 3, indexes 0 to 2 pass; 3 or -1 raises EStringListError naming the index.
void TFileList::CheckIndex(int aIndex) const {
    if (aIndex < 0 || aIndex >= FList.Count())
        RaiseScriptError(EStringListError, QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

void TFileList::Delete(int aIndex) {
    CheckIndex(aIndex);
    FList.Delete(aIndex);
}

int TFileList::Exists(const QString& aFilename) const {
    int index = 0;
    return FList.Find(aFilename, index) ? index : -1;
}

// An absent name gives index -1 and value 0, so only the index tells a stored 0 from a missing
// name.
int TFileList::ExistsGetValue(const QString& aFilename, int& aValue) const {
    const int index = Exists(aFilename);
    aValue = index < 0 ? 0 : int(FList.Objects(index));
    return index;
}

QString TFileList::Filename(int aIndex) const {
    CheckIndex(aIndex);
    return FList.Strings(aIndex);
}

int TFileList::Value(int aIndex) const {
    CheckIndex(aIndex);
    return int(FList.Objects(aIndex));
}

void TFileList::SetValue(int aIndex, int aValue) {
    CheckIndex(aIndex);
    FList.SetObject(aIndex, aValue);
}

// Starts from -1, so an empty list gives -1, as does a list whose values are all below -1.
int TFileList::Highest() const {
    int result = -1;
    for (int i = 0; i < FList.Count(); ++i)
        result = std::max(result, int(FList.Objects(i)));
    return result;
}

// An empty list gives int's maximum.
int TFileList::Lowest() const {
    int result = std::numeric_limits<int>::max();
    for (int i = 0; i < FList.Count(); ++i)
        result = std::min(result, int(FList.Objects(i)));
    return result;
}

// Control characters are trimmed first, and every way out starts from the whole line as the name,
// with value 1 and no value flag.
void ParseFileListLine(const QString& aLine, QString& aName, int& aValue, bool& aHasValue) {
    const QString s = TrimControls(aLine);
    aHasValue = false;
    aValue = 1;
    aName = s;
    // Lines of four characters or fewer, or not starting with a quote, are names as they stand.
    if (s.size() <= 4 || !s.startsWith(u'"'))
        return;
    // Positions below count from 1, as in the format's description.
    const qsizetype comma = s.lastIndexOf(u',') + 1;
    // For "abc",5 the last comma is at 0-based 5, so comma is 6, s[4] is the closing quote, the
    // name is abc and the value comes from up to 32 characters after the comma, with 0 as the
    // default.
    if (comma >= 4 && s[comma - 2] == u'"') {
        aName = s.mid(1, comma - 3);
        aValue = StrToIntDef(s.mid(comma, 32), 0);
        aHasValue = true;
        return;
    }
    // Without a usable comma, "abc" gives abc, while a line with only the opening quote keeps it.
    if (s.endsWith(u'"'))
        aName = s.mid(1, s.size() - 2);
}

// The list is cleared before the file is read, so a file that cannot be opened leaves the list
// empty when the error is raised.
void TFileList::LoadFromFile(const QString& aFilename, const std::function<void()>& aProgress) {
    FList.Clear();
    QStringList lines;
    QString error;
    if (!ReadLineFile(aFilename, lines, &error))
        RaiseScriptError(QStringLiteral("EFOpenError"),
                         QStringLiteral("Cannot open file \"%1\". %2").arg(aFilename, error));
    qsizetype done = 0;
    for (const QString& line : std::as_const(lines)) {
        // The progress callback runs once per 4096 lines rather than once per line.
        if (aProgress && ++done % 4096 == 0)
            aProgress();
        QString name;
        int value = 1;
        bool hasValue = false;
        ParseFileListLine(line, name, value, hasValue);
        // For a repeated name, a line with a value overwrites the earlier value, while a line
        // without one keeps it.
        if (hasValue)
            AddWithValue(name, value);
        else
            Add(name);
    }
}

void TFileList::SaveToFile(const QString& aFilename) const {
    QStringList lines;
    lines.reserve(FList.Count());
    // Writes the form ParseFileListLine reads back, for example "a.txt",3.
    for (int i = 0; i < FList.Count(); ++i)
        lines << QStringLiteral("\"%1\",%2").arg(FList.Strings(i)).arg(FList.Objects(i));
    QString error;
    if (!WriteLineFile(aFilename, lines, &error))
        RaiseScriptError(QStringLiteral("EFCreateError"),
                         QStringLiteral("Cannot create file \"%1\". %2").arg(aFilename, error));
}

namespace {

// Returning when the class exists keeps a second call on the same engine from defining it twice.
void AddFileListClass(TScriptEngine& aEngine) {
    if (aEngine.FindClass(QStringLiteral("TFileList")))
        return;
    TScriptClass* cls = aEngine.DefineClass(QStringLiteral("TFileList"));
    // Helper for plain instance methods; aVarArgs names the arguments a routine writes back into.
    const auto method = [cls](const char* aName, int aArgs, bool aFunction, TNativeRoutine aRoutine,
                              std::set<int> aVarArgs = {}) {
        cls->AddMethod({QString::fromLatin1(aName), aArgs, aArgs, aFunction, false, std::move(aVarArgs),
                        std::move(aRoutine)});
    };
    cls->AddMethod({QStringLiteral("Create"), 1, 1, true, true, {}, [cls](TScriptCall& aCall) {
                        const std::int64_t type = aCall.GetInputArgAsInteger(0);
                        // The type is checked before the cast, so a TFileListType outside
                        // EFLT_None to EFLT_JustFilenames is never built.
                        if (type < EFLT_None || type > EFLT_JustFilenames)
                            RaiseScriptError(QStringLiteral("ERangeError"),
                                             QStringLiteral("%1 is not a file list type").arg(type));
                        aCall.ReturnOutputArg(TScriptValue::Object(new TFileList(cls, TFileListType(type))));
                    }});
    const auto integer = [](int aValue) { return TScriptValue::Integer(aValue); };
    method("Add", 1, true, [integer](TScriptCall& c) {
        c.ReturnOutputArg(integer(ListOf(c.Self())->Add(c.GetInputArgAsString(0))));
    });
    method("AddInc", 1, true, [integer](TScriptCall& c) {
        c.ReturnOutputArg(integer(ListOf(c.Self())->AddInc(c.GetInputArgAsString(0))));
    });
    method("AddWithValue", 2, true, [integer](TScriptCall& c) {
        c.ReturnOutputArg(
            integer(ListOf(c.Self())->AddWithValue(c.GetInputArgAsString(0), ToInt32(c.Arg(1)))));
    });
    method("Remove", 1, false, [](TScriptCall& c) { ListOf(c.Self())->Remove(c.GetInputArgAsString(0)); });
    method("RemoveNotValue", 1, false,
           [](TScriptCall& c) { ListOf(c.Self())->RemoveNotValue(ToInt32(c.Arg(0))); });
    method("RemoveValue", 1, false, [](TScriptCall& c) { ListOf(c.Self())->RemoveValue(ToInt32(c.Arg(0))); });
    method("RemoveLowerThan", 1, false,
           [](TScriptCall& c) { ListOf(c.Self())->RemoveLowerThan(ToInt32(c.Arg(0))); });
    method("RemoveHigherThan", 1, false,
           [](TScriptCall& c) { ListOf(c.Self())->RemoveHigherThan(ToInt32(c.Arg(0))); });
    method("Delete", 1, false, [](TScriptCall& c) { ListOf(c.Self())->Delete(ToInt32(c.Arg(0))); });
    method("Clear", 0, false, [](TScriptCall& c) { ListOf(c.Self())->Clear(); });
    method("Exists", 1, true, [integer](TScriptCall& c) {
        c.ReturnOutputArg(integer(ListOf(c.Self())->Exists(c.GetInputArgAsString(0))));
    });
    method("ExistsGetValue", 2, true,
           [integer](TScriptCall& c) {
               int value = 0;
               const int index = ListOf(c.Self())->ExistsGetValue(c.GetInputArgAsString(0), value);
               // Argument 1 is listed in the method's aVarArgs, so the value written here goes
               // back to the script's argument.
               c.SetInputArg(1, integer(value));
               c.ReturnOutputArg(integer(index));
           },
           {1});
    // The engine is captured by reference for CheckProgress, so the routine relies on the engine
    // outliving its class.
    method("LoadFromFile", 1, false,
           [&aEngine](TScriptCall& c) {
               // A long file grows the list for a while: the stop and the memory bound are heard meanwhile.
               ListOf(c.Self())->LoadFromFile(c.GetInputArgAsString(0), [&aEngine] { aEngine.CheckProgress(); });
           });
    method("SaveToFile", 1, false,
           [](TScriptCall& c) { ListOf(c.Self())->SaveToFile(c.GetInputArgAsString(0)); });

    // Readable by index; any write raises EStringListError.
    cls->AddProperty({QStringLiteral("Filename"), 1, true,
                      [](TScriptObject* aSelf, const std::vector<TScriptValue>& aIndex) {
                          return TScriptValue::String(ListOf(aSelf)->Filename(ToInt32(aIndex[0])));
                      },
                      [](TScriptObject*, const std::vector<TScriptValue>&, const TScriptValue&) {
                          RaiseScriptError(EStringListError,
                                           QStringLiteral("Operation not allowed on sorted list"));
                      }});
    // Readable and writable; both the index and the new value go through ToInt32, and the index
    // also through CheckIndex.
    cls->AddProperty(
        {QStringLiteral("Value"), 1, false,
         [integer](TScriptObject* aSelf, const std::vector<TScriptValue>& aIndex) {
             return integer(ListOf(aSelf)->Value(ToInt32(aIndex[0])));
         },
         [](TScriptObject* aSelf, const std::vector<TScriptValue>& aIndex, const TScriptValue& aValue) {
             ListOf(aSelf)->SetValue(ToInt32(aIndex[0]), ToInt32(aValue));
         }});
    // Properties with no index arguments and no setter (nullptr).
    const auto readOnly = [cls](const char* aName, std::function<int(const TFileList&)> aGet) {
        cls->AddProperty({QString::fromLatin1(aName), 0, false,
                          [aGet](TScriptObject* aSelf, const std::vector<TScriptValue>&) {
                              return TScriptValue::Integer(aGet(*ListOf(aSelf)));
                          },
                          nullptr});
    };
    readOnly("Count", [](const TFileList& l) { return l.Count(); });
    readOnly("Highest", [](const TFileList& l) { return l.Highest(); });
    readOnly("Lowest", [](const TFileList& l) { return l.Lowest(); });
    readOnly("ListType", [](const TFileList& l) { return int(l.ListType()); });
}

// There are no COM collections to walk here: an enumerator can never be
// attached, so every call that needs one fails with a script error.
void AddEnumVariantClass(TScriptEngine& aEngine) {
    if (aEngine.FindClass(QStringLiteral("TEnumVariant")))
        return;
    TScriptClass* cls = aEngine.DefineClass(QStringLiteral("TEnumVariant"));
    const QString noEnumeration = QStringLiteral("Object does not support enumeration (IEnumVariant)");
    const auto noInterface = [](const TScriptValue& aValue) {
        RaiseScriptError(
            QStringLiteral("EVariantError"),
            QStringLiteral("Could not convert a value of type %1 into an interface").arg(aValue.KindName()));
    };
    const auto isNothing = [](const TScriptValue& aValue) {
        return aValue.IsEmpty() || (aValue.Kind() == TValueKind::Object && !aValue.AsObject());
    };
    const auto noEnumerator = [] {
        RaiseScriptError(QStringLiteral("EScriptError"), QStringLiteral("No enumerator is attached"));
    };
    // An empty argument gives a new object. A null object raises the no-enumeration error;
    // isNothing can only match that case here, since empty was ruled out. Any other value raises
    // the interface error.
    cls->AddMethod({QStringLiteral("Create"), 1, 1, true, true, {}, [=](TScriptCall& c) {
                        if (!c.Arg(0).IsEmpty()) {
                            if (isNothing(c.Arg(0)))
                                RaiseScriptError(QStringLiteral("EScriptError"), noEnumeration);
                            noInterface(c.Arg(0));
                        }
                        c.ReturnOutputArg(TScriptValue::Object(new TScriptObject(cls)));
                    }});
    // Empty or a null object gives a new object; anything else raises.
    cls->AddMethod({QStringLiteral("CreateUnknown"), 1, 1, true, true, {}, [=](TScriptCall& c) {
                        if (!isNothing(c.Arg(0)))
                            noInterface(c.Arg(0));
                        c.ReturnOutputArg(TScriptValue::Object(new TScriptObject(cls)));
                    }});
    // Always raises: the interface error for a real value, otherwise the no-enumeration error.
    cls->AddMethod({QStringLiteral("AttachUnknown"), 2, 2, false, false, {}, [=](TScriptCall& c) {
                        if (!isNothing(c.Arg(0)))
                            noInterface(c.Arg(0));
                        RaiseScriptError(QStringLiteral("EScriptError"), noEnumeration);
                    }});
    cls->AddMethod({QStringLiteral("Attach"), 1, 1, false, false, {}, [=](TScriptCall& c) {
                        if (!isNothing(c.Arg(0)))
                            noInterface(c.Arg(0));
                        RaiseScriptError(QStringLiteral("EScriptError"), noEnumeration);
                    }});
    // Nothing can be attached, so there is nothing to detach.
    cls->AddMethod({QStringLiteral("Detach"), 0, 0, false, false, {}, [](TScriptCall&) {}});
    // The output arguments are set to empty and 0 before raising.
    cls->AddMethod({QStringLiteral("Next"), 3, 3, true, false, {1, 2}, [=](TScriptCall& c) {
                        c.SetInputArg(1, TScriptValue());
                        c.SetInputArg(2, TScriptValue::Integer(0));
                        noEnumerator();
                    }});
    for (const char* name : {"ForEach", "ForEachEx"})
        cls->AddMethod({QString::fromLatin1(name), 1, 1, true, false, {0}, [=](TScriptCall& c) {
                            c.SetInputArg(0, TScriptValue());
                            noEnumerator();
                        }});
    cls->AddMethod({QStringLiteral("Reset"), 0, 0, false, false, {}, [=](TScriptCall&) { noEnumerator(); }});
    // Always reads Nil, since no enumerator exists.
    cls->AddProperty({QStringLiteral("EnumVariant"), 0, false,
                      [](TScriptObject*, const std::vector<TScriptValue>&) { return TScriptValue::Nil(); },
                      nullptr});
}

} // namespace

// A null engine is ignored; because of the FindClass checks, repeated calls add no class twice.
void TScriptClasses::AddClasses(TScriptEngine* aScriptEngine) {
    if (!aScriptEngine)
        return;
    AddEnumVariantClass(*aScriptEngine);
    AddFileListClass(*aScriptEngine);
}

} // namespace trawlex
