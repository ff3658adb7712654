/*
 * Ties a script engine to the editor whose text it compiles. Compile resets the entry-point flags
 * and the routine table, clears the engine, and registers classes, libraries and constants, which
 * refills the editor's word list. It then compiles the editor's lines joined by CRLF, copies each
 * compiled routine into the table, and sets an entry-point flag only when a routine of that name
 * has the expected kind and parameter count. A failed clear or compile clears the engine and
 * leaves every flag false.
 */
#include "scripting/ScriptDetails.h"

#include "scripting/ScrMemo.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptConstants.h"
#include "scripting/ScriptLibraries.h"
#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

namespace {

// Added to a function's parameter count in the table: a function of three parameters is stored as
// 1003, a procedure of three as 3.
constexpr int FunctionCode = 1000;

} // namespace

TScriptDetails::TScriptDetails(TScriptEngine* aScriptEngine, TScrMemo* aScript)
    : FScriptEngine(aScriptEngine), FScriptEditor(aScript) {}

bool TScriptDetails::Compiled() const {
    return FScriptEngine && FScriptEngine->Compiled();
}

void TScriptDetails::Register() {
    TScriptClasses::AddClasses(FScriptEngine);
    TScriptLibraries::AddLibraries(FScriptEngine, this);
    if (FScriptEditor) {
        // Every compile hands the words over again: each stays in the list once.
        TScriptConstants::AddConstants(FScriptEngine, &FScriptEditor->AutoCompletion());
        FScriptEditor->AutoCompletion().removeDuplicates();
    } else {
        TScriptConstants::AddConstants(FScriptEngine, nullptr);
    }
}

void TScriptDetails::SetupEditor() {
    Register();
}

bool TScriptDetails::FindRoutine(const QString& Name, int& ArgCount, bool& IsFunction) const {
    if (!FProcs)
        return false;
    const int index = FProcs->IndexOf(Name);
    if (index < 0)
        return false;
    ArgCount = int(FProcs->Objects(index));
    IsFunction = ArgCount >= FunctionCode;
    if (IsFunction)
        ArgCount -= FunctionCode;
    return true;
}

bool TScriptDetails::Compile() {
    FAbort = false;
    FHasInclude = FHasDoPostFiltering = FHasPostInclude = FHasPostIncludeEx = false;
    FHasSearchBegin = FHasSearchEnd = FHasTestProcedure = false;
    if (FProcs) {
        FProcs->Clear();
    } else {
        // Made on the first compile and only emptied afterwards: case-blind and sorted, with a
        // repeated name ignored.
        FProcs = std::make_unique<TStringList>();
        FProcs->SetCaseSensitive(false);
        FProcs->SetDuplicates(TDuplicates::dupIgnore);
        FProcs->SetSorted(true);
    }
    if (!FScriptEngine)
        return false;

    // The engine reports failures by its answers, not by raising: a refused
    // Clear (a call is running) or a failed compile both end here.
    bool ok = FScriptEngine->Clear();
    if (ok) {
        Register();
        FScriptEngine->SetSourceCode(FScriptEditor ? FScriptEditor->Lines().join(QStringLiteral("\r\n"))
                                                   : QString());
        ok = FScriptEngine->Compile();
    }
    if (!ok) {
        FScriptEngine->Clear();
        return false;
    }

    for (const TScriptRoutineInfo& r : FScriptEngine->ScriptInfo().Routines)
        FProcs->AddObject(r.Name, r.ArgCount + (r.IsFunction ? FunctionCode : 0));

    struct TEntryPoint {
        const char* Name;
        int Kind;     // 1 function, 0 procedure, -1 either
        int ArgCount; // -1 any
        bool TScriptDetails::*Flag;
    };
    // Kind and count must both fit: an Include with nine parameters, or a SearchBegin declared as
    // a function, leaves its flag false; __Test__ is accepted in any shape.
    static const TEntryPoint entryPoints[] = {
        {"Include", 1, 10, &TScriptDetails::FHasInclude},
        {"DoPostFiltering", 1, 0, &TScriptDetails::FHasDoPostFiltering},
        {"PostInclude", 1, 10, &TScriptDetails::FHasPostInclude},
        {"PostIncludeEx", 1, 1, &TScriptDetails::FHasPostIncludeEx},
        {"SearchBegin", 0, 2, &TScriptDetails::FHasSearchBegin},
        {"SearchEnd", 0, 0, &TScriptDetails::FHasSearchEnd},
        {"__Test__", -1, -1, &TScriptDetails::FHasTestProcedure},
    };
    for (const TEntryPoint& e : entryPoints) {
        int argCount = 0;
        bool isFunction = false;
        // A name not found leaves its flag as reset above.
        if (FindRoutine(QString::fromLatin1(e.Name), argCount, isFunction))
            this->*e.Flag =
                (e.Kind < 0 || isFunction == (e.Kind == 1)) && (e.ArgCount < 0 || argCount == e.ArgCount);
    }
    return true;
}

} // namespace trawlex
