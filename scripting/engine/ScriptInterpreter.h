#pragma once
// Runs a resolved script tree: one value stack for the frames of all calls,
// the globals, script exceptions as objects, and the guards that keep a
// runaway script from hanging or crashing the host (host polling, call
// depth, native stack use).

#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "scripting/engine/ScriptAst.h"
#include "scripting/engine/ScriptNative.h"
#include "scripting/engine/ScriptValue.h"

namespace trawlex {

class TScriptEngine;

// Slots that never move once made: frames hold pointers into earlier frames,
// so the stack grows by whole chunks instead of reallocating.
template <class T> class TChunkedStack {
public:
    static constexpr std::size_t ChunkBits = 12;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;
    T& operator[](std::size_t aIndex) { return FChunks[aIndex >> ChunkBits][aIndex & (ChunkSize - 1)]; }
    // Makes the slots below aCount exist.
    void Reserve(std::size_t aCount) {
        while (FChunks.size() * ChunkSize < aCount)
            FChunks.push_back(std::make_unique<T[]>(ChunkSize));
    }

private:
    std::vector<std::unique_ptr<T[]>> FChunks;
};

// An exception object of a script (class Exception or a descendant).
class TScriptException : public TScriptObject {
public:
    TScriptException(const TScriptClass* aClass, QString aMessage)
        : TScriptObject(aClass), Message(std::move(aMessage)) {}
    QString Message;
};

// A script exception on its way up, with the place it was raised.
struct TScriptThrow {
    TObjectRef Exception;
    int Row = 0;
    int Column = 0;
};

// An error no script handler may catch: a stop asked by the host, or the
// memory bound of a call exceeded.
struct TScriptFatal {
    QString ClassName;
    QString Message;
    int Row = 0;
    int Column = 0;
};

class TInterpreter {
public:
    TInterpreter(TScriptEngine& aEngine, const TProgram& aProgram);
    ~TInterpreter();

    // Global initial values and the main block, once after compiling.
    void Initialise();
    // A call from the host; every argument is the host's variable.
    TScriptValue CallFromHost(const TRoutine& aRoutine, std::span<TScriptValue> aArgs);
    // Where the last native failure happened.
    int ErrorRow() const { return FRow; }
    int ErrorColumn() const { return FColumn; }
    // The script exception object for a native error.
    TObjectRef MakeException(const TScriptError& aError) const;
    // A new call from the host starts: an end of an earlier one is forgotten,
    // and the memory the call may take is counted from here.
    void BeginHostCall();
    // For native work that takes long: asks the host now and checks the
    // memory bound, counting aMoreBytes about to be taken; ends the call
    // (raises a TScriptFatal) on a stop or an exceeded bound.
    void CheckProgress(std::int64_t aMoreBytes);
    // Whether the host asks to stop, for work that must first leave its
    // step and then call RaiseStop.
    bool StopAsked();
    [[noreturn]] void RaiseStop();

private:
    enum class TFlow { Normal, Break, Continue, Exit };
    class TFrameGuard;

    void InitialiseFrame(const TRoutine& aRoutine, int aBase);
    TFlow Exec(const TStmt& aStmt);
    TFlow ExecList(const std::vector<std::unique_ptr<TStmt>>& aList);
    TFlow ExecFor(const TStmt& aStmt);
    TFlow ExecCase(const TStmt& aStmt);
    TFlow ExecTryExcept(const TStmt& aStmt);
    TFlow ExecTryFinally(const TStmt& aStmt);

    TScriptValue Eval(const TExpr& aExpr);
    TScriptValue EvalBinary(const TExpr& aExpr);
    TScriptValue EvalName(const TExpr& aExpr);
    TScriptValue EvalMember(const TExpr& aExpr);
    TScriptValue EvalIndex(const TExpr& aExpr);
    void ResolveIndexed(const TExpr& aExpr, TScriptObject*& aObject, const TScriptPropertyDef*& aProperty,
                        TScriptValue& aText, TScriptValue** aVariable);
    qsizetype CharIndex(const TExpr& aExpr, qsizetype aLength);
    std::vector<TScriptValue> IndexValues(const TExpr& aExpr, TScriptObject* aObject,
                                          const TScriptPropertyDef& aProperty);
    TScriptValue EvalCall(const TExpr& aExpr);

    TScriptValue* LValue(const TExpr& aExpr);
    void Assign(const TExpr& aTarget, TScriptValue aValue);

    TScriptValue CallScript(const TRoutine& aRoutine, const std::vector<std::unique_ptr<TExpr>>& aArgs,
                            const TExpr& aAt);
    TScriptValue CallNative(const TScriptRoutineDef& aDef, const std::vector<std::unique_ptr<TExpr>>& aArgs,
                            const TExpr& aAt);
    TScriptValue CallMethod(const TExpr& aMember, const std::vector<std::unique_ptr<TExpr>>& aArgs,
                            const TExpr& aAt);
    TScriptValue InvokeNative(const TNativeRoutine& aRoutine, const std::set<int>& aVarArgs,
                              TScriptObject* aSelf, const std::vector<std::unique_ptr<TExpr>>& aArgs,
                              const TExpr& aAt);
    TScriptObject* ObjectOf(const TScriptValue& aValue, const TExpr& aAt, const QString& aMember);
    const TScriptPropertyDef* FindProperty(const TExpr& aMember, TScriptObject* aObject);
    const TScriptMethodDef* FindMethod(const TExpr& aMember, const TScriptClass* aClass);

    void EnterCall(int aRow, int aColumn);
    void CheckNativeStack(int aRow, int aColumn);
    // One step of a loop or call: the host is asked every PollInterval
    // steps, and whenever PollPeriod has passed, however long steps take.
    void Step(int aRow, int aColumn) {
        if (++FSteps % PollIntervalSteps == 0 || std::chrono::steady_clock::now() >= FNextPoll)
            Poll(aRow, aColumn);
    }
    void Poll(int aRow, int aColumn);
    void CheckMemory(std::int64_t aMoreBytes, int aRow, int aColumn);
    // Ends the call with an error no handler catches; finally blocks still
    // run, but only for a short grace.
    [[noreturn]] void End(TScriptFatal aFatal);
    void Mark(int aRow, int aColumn) {
        FRow = aRow;
        FColumn = aColumn;
    }
    [[noreturn]] void Throw(const QString& aClassName, const QString& aMessage, int aRow, int aColumn);

    TScriptEngine& FEngine;
    const TProgram& FProgram;
    std::vector<TScriptValue> FGlobals;
    static constexpr unsigned PollIntervalSteps = 4096;
    TChunkedStack<TScriptValue> FStack;
    TChunkedStack<TScriptValue*> FRefs;
    int FTop = 0;
    int FBase = 0;
    int FDepth = 0;
    unsigned FSteps = 0;
    std::chrono::steady_clock::time_point FNextPoll{};
    // The call is ending (a stop or the memory bound): finally blocks get a
    // short grace to run, then the end is raised again.
    bool FEnding = false;
    TScriptFatal FEnd;
    std::chrono::steady_clock::time_point FEndDeadline{};
    // The memory held when the host's call began; -1 when unknown.
    std::int64_t FMemoryBase = -1;
    int FRow = 0;
    int FColumn = 0;
    // The exceptions being handled, innermost last, for "raise;".
    std::vector<TScriptThrow> FHandling;
};

} // namespace trawlex
