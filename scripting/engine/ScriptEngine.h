#pragma once
// The script engine: the host registers constants, classes and libraries,
// gives the source text and compiles it; it then calls the script's routines
// by name with value and by-reference arguments. A call answers success or a
// run-time error with row and column; compile errors carry them too. The
// engine does no input or output of its own: printing, polling for an abort
// and the error reports go through the host's callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <typeindex>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "scripting/engine/ScriptAst.h"
#include "scripting/engine/ScriptNative.h"
#include "scripting/engine/ScriptValue.h"

namespace trawlex {

class TInterpreter;

struct TScriptErrorInfo {
    QString Message;
    QString ClassName; // of the exception for run-time errors
    int Row = 0;
    int Column = 0;
};

struct TScriptRunResult {
    bool Ok = false;
    // The host's poll asked the script to stop (not reported as an error).
    bool Stopped = false;
    TScriptValue Value;
    TScriptErrorInfo Error;
};

struct TScriptRoutineInfo {
    QString Name;
    int ArgCount = 0;
    bool IsFunction = false;
};

struct TScriptInfo {
    std::vector<TScriptRoutineInfo> Routines;
};

class TScriptEngine {
public:
    // Call depth and value-stack limits of a run (the native stack is
    // checked as well: see ScriptStack.h).
    static constexpr int MaxCallDepth = 16384;
    static constexpr int StackSlots = 4 * 1024 * 1024;

    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    // Registrations. They survive Clear; registering a name again is harmless.
    void AddConstant(const QString& aName, const TScriptValue& aValue);
    // A class with the given parent (nullptr: TObject); an existing class of
    // that name is returned unchanged.
    TScriptClass* DefineClass(const QString& aName, const TScriptClass* aParent = nullptr);
    const TScriptClass* FindClass(const QString& aName) const;
    const TScriptClass* ObjectClass() const { return FObjectClass; }
    const TScriptClass* ExceptionClass() const { return FExceptionClass; }
    // The library object of that class, made, registered and initialised on first use.
    template <class T> T* AddLibrary(bool aDefault) {
        if (auto* existing = FindLibrary(typeid(T)))
            return static_cast<T*>(existing);
        return static_cast<T*>(AdoptLibrary(typeid(T), std::make_unique<T>(), aDefault));
    }
    int LibraryCount() const { return int(FLibraries.size()); }
    // Routine names and their parameter hints, for the editor's lists and call tips.
    QStringList WordList() const;
    QString CallTip(const QString& aRoutineName) const;

    // Source and compilation.
    void SetSourceCode(const QString& aSource) { FSource = aSource; }
    const QString& SourceCode() const { return FSource; }
    // Drops the compiled script and its source; refused (False) while a call runs.
    bool Clear();
    // On an error the compile-error callback runs first; refused while a call runs.
    bool Compile(TScriptErrorInfo* aError = nullptr);
    bool Compiled() const { return FProgram != nullptr; }
    const TScriptInfo& ScriptInfo() const { return FInfo; }
    bool Running() const { return FRunning > 0; }

    // Calls a routine of the compiled script. Every argument is the caller's
    // variable: a by-reference parameter writes its final value back into it.
    // A run-time error runs the run-time error callback (unless aReportError
    // is False) and answers with Ok False; so does a stop asked by the host's
    // poll, without the callback.
    TScriptRunResult ExecuteSubroutine(const QString& aName, std::span<TScriptValue> aArgs = {},
                                       bool aReportError = true);

    // The longest text a script may build (at most MaxScriptStringLength).
    qsizetype MaxTextLength = 64 * 1024 * 1024;
    // How much a call of the script may make the program's memory grow:
    // 1 GiB, or a quarter of the machine's memory where that is less (0: no
    // bound). More ends the call with an error that no handler catches.
    std::int64_t MaxMemoryGrowth = DefaultMaxMemoryGrowth();
    static std::int64_t DefaultMaxMemoryGrowth();

    // For native routines whose work takes long. Outside a call they do
    // nothing. CheckProgress asks the host's poll now and checks the memory
    // bound, counting aMoreBytes about to be taken: a stop or an exceeded
    // bound ends the running call. StopAsked asks the poll too, for work that
    // must first leave its step and then call RaiseStop.
    void CheckProgress(std::int64_t aMoreBytes = 0);
    bool StopAsked();
    [[noreturn]] void RaiseStop();
    // Long texts are made a piece of TextPiece characters at a time, with
    // CheckProgress between pieces (pieces never split a surrogate pair).
    static constexpr qsizetype TextPiece = 1024 * 1024;
    QString JoinTexts(QStringView aLeft, QStringView aRight);
    // aMap appends its form of each piece to the text it is given.
    QString MapText(QStringView aText, const std::function<void(QString&, QStringView)>& aMap);
    // The index of the first aSub in aText, or -1.
    qsizetype FindText(QStringView aText, QStringView aSub);

    // Host callbacks.
    std::function<void(const TScriptErrorInfo&)> OnCompileError;
    std::function<void(const TScriptErrorInfo&)> OnRuntimeError;
    // Text printed by the script's WriteLn.
    std::function<void(const QString&)> OnPrint;
    // Asked every few thousand steps and at least every 10 ms while a script
    // runs; True stops the running script with a run-time error that the
    // script cannot catch (its finally blocks still run).
    std::function<bool()> OnPoll;

    // Lookups for the resolver.
    const TScriptValue* FindConstant(const QString& aName) const;
    const TScriptRoutineDef* FindNative(const QString& aName, const QStringList& aUses) const;
    bool HasLibrary(const QString& aName) const;

private:
    friend class TInterpreter;
    bool CompileOnScriptStack(TScriptErrorInfo& aError, bool& aCompileError);
    void ExecuteOnScriptStack(const TRoutine& aRoutine, std::span<TScriptValue> aArgs, TScriptRunResult& aResult,
                              TScriptErrorInfo& aError);
    TScriptLibrary* FindLibrary(std::type_index aType) const;
    TScriptLibrary* AdoptLibrary(std::type_index aType, std::unique_ptr<TScriptLibrary> aLibrary,
                                 bool aDefault);
    void RegisterSystem();

    QHash<QString, TScriptValue> FConstants;
    QHash<QString, std::shared_ptr<TScriptClass>> FClasses;
    TScriptClass* FObjectClass = nullptr;
    TScriptClass* FExceptionClass = nullptr;
    std::vector<std::pair<std::type_index, std::unique_ptr<TScriptLibrary>>> FLibraries;
    // Default libraries' routines by name, then per library name.
    QHash<QString, const TScriptRoutineDef*> FDefaultRoutines;
    QHash<QString, QHash<QString, const TScriptRoutineDef*>> FLibraryRoutines;

    QString FSource;
    std::unique_ptr<TProgram> FProgram;
    TScriptInfo FInfo;
    std::unique_ptr<TInterpreter> FInterpreter;
    int FRunning = 0;
};

} // namespace trawlex
