/*
 * Supplies the native side of the script bridge: argument access for a native call, member lookup
 * on script classes, and registration of library routines. TScriptClass keeps each member twice,
 * once owned in a vector in the order it was added and once in an index keyed by ScriptNameKey.
 * Every lookup walks from the class up through FParent, so a member in a subclass hides one with
 * the same key in an ancestor.
 */
#include "scripting/engine/ScriptNative.h"

namespace trawlex {

// An index outside the call's argument count yields one shared empty value instead of failing, so
// arguments that were not passed read as empty.
const TScriptValue& TScriptCall::Arg(int aIndex) const {
    static const TScriptValue empty;
    if (aIndex < 0 || aIndex >= FCount)
        return empty;
    return *FArgs[aIndex];
}

// Only arguments listed in FVarArgs may be written; any other index, or a call with no
// var-argument set, raises EScriptError with the argument number counted from 1.
void TScriptCall::SetInputArg(int aIndex, const TScriptValue& aValue) {
    if (aIndex < 0 || aIndex >= FCount || !FVarArgs || !FVarArgs->count(aIndex))
        RaiseScriptError(QStringLiteral("EScriptError"),
                         QStringLiteral("Argument %1 is not passed by reference").arg(aIndex + 1));
    *FArgs[aIndex] = aValue;
}

// A class counts as inheriting from itself, since the walk starts at this.
bool TScriptClass::InheritsFrom(const TScriptClass* aOther) const {
    for (const TScriptClass* c = this; c; c = c->FParent)
        if (c == aOther)
            return true;
    return false;
}

// A second method whose key already exists in this class is dropped silently, so the first one
// added wins. The index holds raw pointers, which stay valid as the vector grows because each
// definition has its own allocation.
void TScriptClass::AddMethod(TScriptMethodDef aMethod) {
    const QString key = ScriptNameKey(aMethod.Name);
    if (FMethodIndex.contains(key))
        return;
    FMethods.push_back(std::make_unique<TScriptMethodDef>(std::move(aMethod)));
    FMethodIndex.insert(key, FMethods.back().get());
}

void TScriptClass::AddProperty(TScriptPropertyDef aProperty) {
    const QString key = ScriptNameKey(aProperty.Name);
    if (FPropertyIndex.contains(key))
        return;
    FProperties.push_back(std::make_unique<TScriptPropertyDef>(std::move(aProperty)));
    FPropertyIndex.insert(key, FProperties.back().get());
}

const TScriptMethodDef* TScriptClass::FindMethod(const QString& aName) const {
    const QString key = ScriptNameKey(aName);
    for (const TScriptClass* c = this; c; c = c->FParent)
        if (const TScriptMethodDef* m = c->FMethodIndex.value(key))
            return m;
    return nullptr;
}

const TScriptPropertyDef* TScriptClass::FindProperty(const QString& aName) const {
    const QString key = ScriptNameKey(aName);
    for (const TScriptClass* c = this; c; c = c->FParent)
        if (const TScriptPropertyDef* p = c->FPropertyIndex.value(key))
            return p;
    return nullptr;
}

// Returns the first property marked default, searching this class before its ancestors and each
// class in the order its properties were added.
const TScriptPropertyDef* TScriptClass::DefaultProperty() const {
    for (const TScriptClass* c = this; c; c = c->FParent)
        for (const auto& p : c->FProperties)
            if (p->IsDefault)
                return p.get();
    return nullptr;
}

// Names appear as written, this class first; a name declared again in a subclass appears once for
// each class that declares it.
QStringList TScriptClass::MemberNames() const {
    QStringList names;
    for (const TScriptClass* c = this; c; c = c->FParent) {
        for (const auto& m : c->FMethods)
            names << m->Name;
        for (const auto& p : c->FProperties)
            names << p->Name;
    }
    return names;
}

// Returns the stored definition so the caller can set more fields on it; the reference stays valid
// as later routines are added, because each one lives in its own allocation.
TScriptRoutineDef& TScriptLibrary::DefineMethod(const QString& aName, int aArgCount,
                                                TScriptResultType aResultType, TNativeRoutine aRoutine,
                                                int aDefaultArgCount, const QString& aParamHints) {
    auto def = std::make_unique<TScriptRoutineDef>();
    def->Name = aName;
    def->ArgCount = aArgCount;
    def->ResultType = aResultType;
    def->DefaultArgCount = aDefaultArgCount;
    def->ParamHints = aParamHints;
    def->Routine = std::move(aRoutine);
    FRoutines.push_back(std::move(def));
    return *FRoutines.back();
}

} // namespace trawlex
