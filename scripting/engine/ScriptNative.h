#pragma once
// What the host gives to scripts: routines (grouped in libraries), classes
// with methods and properties, and the call through which native code reads
// its arguments, writes back by-reference ones and returns its result.

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "scripting/engine/ScriptValue.h"

namespace trawlex {

class TScriptEngine;

// One native call: its arguments (by-reference ones point at the caller's
// variables), the object it runs on, and its result.
class TScriptCall {
public:
    TScriptCall(TScriptValue* const* aArgs, int aCount, const std::set<int>* aVarArgs, TScriptObject* aSelf)
        : FArgs(aArgs), FCount(aCount), FVarArgs(aVarArgs), FSelf(aSelf) {}

    int InputArgCount() const { return FCount; }
    const TScriptValue& Arg(int aIndex) const;
    QString GetInputArgAsString(int aIndex) const { return Arg(aIndex).ToString(); }
    std::int64_t GetInputArgAsInteger(int aIndex) const { return Arg(aIndex).ToInteger(); }
    bool GetInputArgAsBoolean(int aIndex) const { return Arg(aIndex).ToBoolean(); }
    double GetInputArgAsFloat(int aIndex) const { return Arg(aIndex).ToReal(); }
    double GetInputArgAsDateTime(int aIndex) const { return Arg(aIndex).ToReal(); }
    // Writes into a by-reference argument; other positions raise.
    void SetInputArg(int aIndex, const TScriptValue& aValue);
    void ReturnOutputArg(const TScriptValue& aValue) { FResult = aValue; }

    TScriptObject* Self() const { return FSelf; }
    TScriptValue& Result() { return FResult; }

private:
    TScriptValue* const* FArgs;
    int FCount;
    const std::set<int>* FVarArgs;
    TScriptObject* FSelf;
    TScriptValue FResult;
};

using TNativeRoutine = std::function<void(TScriptCall&)>;

// The result a routine is declared with; a procedure has none.
enum class TScriptResultType { None, Integer, Float, String, Int64, Variant };

struct TScriptRoutineDef {
    QString Name;
    int ArgCount = 0;
    TScriptResultType ResultType = TScriptResultType::None;
    // How many trailing arguments a call may leave out.
    int DefaultArgCount = 0;
    // Shown while the call is typed, e.g. "Filename; Encoding = EFE_UTF8".
    QString ParamHints;
    // 0-based positions passed by reference.
    std::set<int> VarArgs;
    TNativeRoutine Routine;
};

// A method of a class: constructors make a new object and get Self nullptr.
struct TScriptMethodDef {
    QString Name;
    int MinArgs = 0;
    int MaxArgs = 0;
    bool IsFunction = false;
    bool IsConstructor = false;
    std::set<int> VarArgs;
    TNativeRoutine Routine;
};

// A property; an indexed one takes IndexCount arguments. Without a setter it
// is read-only.
struct TScriptPropertyDef {
    QString Name;
    int IndexCount = 0;
    bool IsDefault = false;
    std::function<TScriptValue(TScriptObject*, const std::vector<TScriptValue>&)> Getter;
    std::function<void(TScriptObject*, const std::vector<TScriptValue>&, const TScriptValue&)> Setter;
};

class TScriptClass {
public:
    TScriptClass(QString aName, const TScriptClass* aParent) : FName(std::move(aName)), FParent(aParent) {}

    const QString& Name() const { return FName; }
    const TScriptClass* Parent() const { return FParent; }
    bool InheritsFrom(const TScriptClass* aOther) const;

    void AddMethod(TScriptMethodDef aMethod);
    void AddProperty(TScriptPropertyDef aProperty);
    // Looked up case-blind, this class first, then its ancestors.
    const TScriptMethodDef* FindMethod(const QString& aName) const;
    const TScriptPropertyDef* FindProperty(const QString& aName) const;
    const TScriptPropertyDef* DefaultProperty() const;
    // Member names of this class and its ancestors, for the editor's lists.
    QStringList MemberNames() const;

private:
    QString FName;
    const TScriptClass* FParent;
    std::vector<std::unique_ptr<TScriptMethodDef>> FMethods;
    std::vector<std::unique_ptr<TScriptPropertyDef>> FProperties;
    QHash<QString, const TScriptMethodDef*> FMethodIndex;
    QHash<QString, const TScriptPropertyDef*> FPropertyIndex;
};

// A library of routines. The engine creates one object per library class,
// runs its Init once, owns it, and makes its routines callable by their bare
// names (a default library) or after "uses" names it.
class TScriptLibrary {
public:
    virtual ~TScriptLibrary() = default;
    virtual void Init() = 0;
    virtual QString LibraryName() const = 0;

    // Adds a routine; used by Init. Returns it so that by-reference
    // positions can be marked.
    TScriptRoutineDef& DefineMethod(const QString& aName, int aArgCount, TScriptResultType aResultType,
                                    TNativeRoutine aRoutine, int aDefaultArgCount = 0,
                                    const QString& aParamHints = QString());
    void SetVarArgs(TScriptRoutineDef& aRoutine, const std::set<int>& aPositions) {
        aRoutine.VarArgs = aPositions;
    }

    const std::vector<std::unique_ptr<TScriptRoutineDef>>& Routines() const { return FRoutines; }
    TScriptEngine* Engine() const { return FEngine; }

private:
    friend class TScriptEngine;
    TScriptEngine* FEngine = nullptr;
    bool FDefault = false;
    std::vector<std::unique_ptr<TScriptRoutineDef>> FRoutines;
};

// The key every name lookup of the engine uses.
inline QString ScriptNameKey(const QString& aName) {
    return aName.toCaseFolded();
}

} // namespace trawlex
