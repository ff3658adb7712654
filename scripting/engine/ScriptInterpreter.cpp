/*
 * Runs a parsed script program by walking its expression and statement trees. Locals live in a
 * value stack with a parallel array of reference pointers used by var and out parameters, and
 * globals live in their own vector. Each script routine call reserves its frame through
 * TFrameGuard, while native routines receive pointers to their argument values. Script exceptions
 * travel as TScriptThrow; a TScriptError raised by an operation becomes an exception object when
 * it reaches a try statement. A TScriptFatal (a host stop or the memory bound) passes through
 * every except handler, but finally blocks still run on its way out for a short grace period that
 * Poll enforces.
 */
#include "scripting/engine/ScriptInterpreter.h"

#include <new>

#include "platform/ProcessMemory.h"
#include "platform/ScopeExit.h"
#include "scripting/engine/ScriptEngine.h"
#include "scripting/engine/ScriptOperators.h"
#include "scripting/engine/ScriptStack.h"

namespace trawlex {

namespace {

// Upper bound on the arguments of one native call; InvokeNative rejects more, and both the
// argument buffer and its pointer array are sized by it.
constexpr int MaxNativeArgs = 16;
// How often the host is asked whether the script must stop, however long
// each step takes; and how long finally blocks may run after a stop.
constexpr auto PollPeriod = std::chrono::milliseconds(10);
constexpr auto StopGrace = std::chrono::milliseconds(100);

// Class names passed to Throw; MakeException falls back to the base exception class when the
// engine knows no exception class by such a name.
const QString EScriptError = QStringLiteral("EScriptError");
const QString EAccessViolation = QStringLiteral("EAccessViolation");

// Argument values of a native call, built in place.
class TArgBuffer {
public:
    TArgBuffer() = default;
    // Destroys exactly the FCount values that Add constructed, none of the unused storage.
    ~TArgBuffer() {
        for (int i = 0; i < FCount; ++i)
            At(i)->~TScriptValue();
    }
    TArgBuffer(const TArgBuffer&) = delete;
    TArgBuffer& operator=(const TArgBuffer&) = delete;
    // Constructs the value in the next free slot of the inline storage; the caller keeps the count
    // at most MaxNativeArgs, which InvokeNative checks before filling. The returned pointer stays
    // valid for the buffer's lifetime because the storage never moves.
    TScriptValue* Add(TScriptValue aValue) {
        TScriptValue* v =
            new (FRaw + sizeof(TScriptValue) * std::size_t(FCount)) TScriptValue(std::move(aValue));
        ++FCount;
        return v;
    }

private:
    // The values were created by placement new in raw bytes, so the cast pointer is laundered
    // before the destructor is reached through it.
    TScriptValue* At(int aIndex) {
        return std::launder(
            reinterpret_cast<TScriptValue*>(FRaw + sizeof(TScriptValue) * std::size_t(aIndex)));
    }
    // Raw aligned bytes, so no value is constructed until Add is called, instead of sixteen
    // default values for every native call.
    alignas(TScriptValue) unsigned char FRaw[sizeof(TScriptValue) * MaxNativeArgs];
    int FCount = 0;
};

} // namespace

// Reserves a frame on the value stack and gives it back however the call ends.
class TInterpreter::TFrameGuard {
public:
    // The new frame starts at the current top. Both the value array and the reference array are
    // reserved up to the new top, since the frame's slots are indexed in both. FBase is left alone
    // here: callers switch it only after evaluating arguments, so arguments still see the caller's
    // frame. The depth counter feeds EnterCall's limit.
    TFrameGuard(TInterpreter& aOwner, int aSize)
        : FOwner(aOwner), FOldBase(aOwner.FBase), FNewBase(aOwner.FTop) {
        FOwner.FStack.Reserve(std::size_t(FOwner.FTop + aSize));
        FOwner.FRefs.Reserve(std::size_t(FOwner.FTop + aSize));
        FOwner.FTop += aSize;
        ++FOwner.FDepth;
    }
    // Runs however the call ends, including by exception: every slot of the frame is reset so held
    // objects are released and no stale reference pointer survives, then top, base and depth are
    // put back. ExecTryExcept's assertion relies on this.
    ~TFrameGuard() {
        for (int i = FNewBase; i < FOwner.FTop; ++i) {
            FOwner.FStack[std::size_t(i)] = TScriptValue();
            FOwner.FRefs[std::size_t(i)] = nullptr;
        }
        FOwner.FTop = FNewBase;
        FOwner.FBase = FOldBase;
        --FOwner.FDepth;
    }
    TFrameGuard(const TFrameGuard&) = delete;
    TFrameGuard& operator=(const TFrameGuard&) = delete;
    int Base() const { return FNewBase; }

private:
    TInterpreter& FOwner;
    int FOldBase;
    int FNewBase;
};

// The memory baseline is taken here so CheckMemory measures growth from construction; every global
// starts as the default of its declared type, in slot order.
TInterpreter::TInterpreter(TScriptEngine& aEngine, const TProgram& aProgram)
    : FEngine(aEngine), FProgram(aProgram), FMemoryBase(ProcessMemoryInUse()) {
    FGlobals.reserve(aProgram.GlobalTypes.size());
    for (const TTypeKind t : aProgram.GlobalTypes)
        FGlobals.push_back(DefaultOfType(t));
}

TInterpreter::~TInterpreter() = default;

// Declared initialisers run in declaration order, each converted to its variable's type; globals
// without one keep their default. The main block, if any, runs after all of them.
void TInterpreter::Initialise() {
    for (const TVarDecl& v : FProgram.Vars) {
        if (v.Init) {
            TScriptValue value = Eval(*v.Init);
            Mark(v.Row, v.Column);
            FGlobals[std::size_t(v.Slot)] = ConvertToType(value, v.Type.Kind, v.Type.Class);
        }
    }
    if (FProgram.Main)
        Exec(*FProgram.Main);
}

// Raises a catchable script exception that carries the source position.
void TInterpreter::Throw(const QString& aClassName, const QString& aMessage, int aRow, int aColumn) {
    Mark(aRow, aColumn);
    throw TScriptThrow{MakeException(TScriptError{aClassName, aMessage}), aRow, aColumn};
}

// An unknown class name, or one that is not an exception class, falls back to the base exception
// class with the same message; for example, "EStackOverflow" becomes a plain exception if the
// engine registers no such class.
TObjectRef TInterpreter::MakeException(const TScriptError& aError) const {
    const TScriptClass* cls = FEngine.FindClass(aError.ClassName);
    if (!cls || !cls->InheritsFrom(FEngine.ExceptionClass()))
        cls = FEngine.ExceptionClass();
    return TObjectRef(new TScriptException(cls, aError.Message));
}

// Clears the ending state so an interpreter stopped earlier can run again, and restarts memory
// growth counting from the current use.
void TInterpreter::BeginHostCall() {
    FEnding = false;
    FMemoryBase = ProcessMemoryInUse();
}

// Only the first call of an ending sets the deadline, so a later fatal cannot extend the grace
// period; it does replace the stored fatal. This always throws.
void TInterpreter::End(TScriptFatal aFatal) {
    if (!FEnding) {
        FEnding = true;
        FEndDeadline = std::chrono::steady_clock::now() + StopGrace;
    }
    FEnd = aFatal;
    throw aFatal;
}

// Schedules the next poll one period ahead. While ending, it returns quietly until the deadline so
// finally blocks can go on, then rethrows the stored fatal. Otherwise it checks memory and asks
// the host whether to stop.
void TInterpreter::Poll(int aRow, int aColumn) {
    const auto now = std::chrono::steady_clock::now();
    FNextPoll = now + PollPeriod;
    if (FEnding) {
        // Ending: the finally blocks run, but not for long.
        if (now < FEndDeadline)
            return;
        throw FEnd;
    }
    CheckMemory(0, aRow, aColumn);
    if (FEngine.OnPoll && FEngine.OnPoll())
        End(TScriptFatal{QStringLiteral("EScriptAbort"), QStringLiteral("The script was stopped"), aRow, aColumn});
}

// Does nothing when no bound is set (zero or less), when the baseline could not be read
// (negative), or while already ending. Example: a 200 MiB baseline, a 64 MiB bound, 250 MiB in use
// and 20 MiB more planned gives 250 + 20 - 200 = 70 > 64, so the run ends with EOutOfMemory and
// the message shows 64.
void TInterpreter::CheckMemory(std::int64_t aMoreBytes, int aRow, int aColumn) {
    const std::int64_t bound = FEngine.MaxMemoryGrowth;
    if (bound <= 0 || FMemoryBase < 0 || FEnding)
        return;
    const std::int64_t inUse = ProcessMemoryInUse();
    // A negative reading means memory use is unknown, and no limit is applied.
    if (inUse >= 0 && inUse + aMoreBytes - FMemoryBase > bound)
        End(TScriptFatal{QStringLiteral("EOutOfMemory"),
                         QStringLiteral("Out of memory: a script may take at most %1 MiB").arg(bound >> 20), aRow,
                         aColumn});
}

// For long work outside the statement loop: checks a planned allocation, then polls, reporting the
// last marked position.
void TInterpreter::CheckProgress(std::int64_t aMoreBytes) {
    CheckMemory(aMoreBytes, FRow, FColumn);
    Poll(FRow, FColumn);
}

// Asks without throwing. While ending it answers true only once the grace deadline has passed;
// otherwise it asks the host. Memory is not checked here. RaiseStop turns a true answer into the
// stop.
bool TInterpreter::StopAsked() {
    const auto now = std::chrono::steady_clock::now();
    if (FEnding)
        return now >= FEndDeadline;
    FNextPoll = now + PollPeriod;
    return FEngine.OnPoll && FEngine.OnPoll();
}

// Rethrows a pending fatal unchanged, keeping its class and position, or else starts an abort at
// the last marked position.
void TInterpreter::RaiseStop() {
    if (FEnding)
        throw FEnd;
    End(TScriptFatal{QStringLiteral("EScriptAbort"), QStringLiteral("The script was stopped"), FRow, FColumn});
}

// Too deep a recursion is a script error that a handler may catch: the
// handler runs where the stack is shallow again.
void TInterpreter::CheckNativeStack(int aRow, int aColumn) {
    // Also checked from every Exec and EvalBinary, because deeply nested statements or expressions
    // recurse natively without any script call.
    if (ScriptStackLow())
        Throw(QStringLiteral("EStackOverflow"), QStringLiteral("Stack overflow: calls nested too deeply"), aRow,
              aColumn);
}

// Checks the frame count before the new frame is made, so the limit is never exceeded; FDepth is
// counted by TFrameGuard.
void TInterpreter::EnterCall(int aRow, int aColumn) {
    if (FDepth >= TScriptEngine::MaxCallDepth)
        Throw(QStringLiteral("EStackOverflow"), QStringLiteral("Stack overflow: calls nested too deeply"), aRow,
              aColumn);
    CheckNativeStack(aRow, aColumn);
    Step(aRow, aColumn);
}

// ---------------------------------------------------------------- calls

// The result and the variables start with their types' defaults; the
// parameters' slots (which follow the result) are filled by the caller.
void TInterpreter::InitialiseFrame(const TRoutine& aRoutine, int aBase) {
    // Slot 0 holds a function's result. Example: a function with two parameters and a frame of
    // five gets defaults in slots 0, 3 and 4, while slots 1 and 2 are left for the caller to fill.
    const int paramFirst = aRoutine.IsFunction ? 1 : 0;
    const int paramEnd = paramFirst + int(aRoutine.Params.size());
    for (int i = 0; i < aRoutine.FrameSize; ++i)
        if (i < paramFirst || i >= paramEnd)
            FStack[std::size_t(aBase + i)] = DefaultOfType(aRoutine.SlotTypes[std::size_t(i)]);
}

// Var and out parameters point into aArgs, so the host's values must outlive the call and receive
// what the routine writes. Variant value parameters are copied unconverted; others are converted
// to the declared type.
TScriptValue TInterpreter::CallFromHost(const TRoutine& aRoutine, std::span<TScriptValue> aArgs) {
    Mark(aRoutine.Row, aRoutine.Column);
    EnterCall(aRoutine.Row, aRoutine.Column);
    // Checked before the guard exists, so a failure leaves nothing to undo.
    if (FTop + aRoutine.FrameSize > TScriptEngine::StackSlots)
        Throw(QStringLiteral("EStackOverflow"), QStringLiteral("Stack overflow: out of stack space"), aRoutine.Row,
              aRoutine.Column);
    TFrameGuard frame(*this, aRoutine.FrameSize);
    const int base = frame.Base();
    InitialiseFrame(aRoutine, base);
    for (std::size_t i = 0; i < aRoutine.Params.size(); ++i) {
        const TParam& p = aRoutine.Params[i];
        const std::size_t slot = std::size_t(base + p.Slot);
        Mark(p.Row, p.Column);
        if (p.Mode == TParamMode::Var || p.Mode == TParamMode::Out) {
            if (p.Mode == TParamMode::Out)
                aArgs[i] = DefaultOfType(p.Type.Kind);
            FRefs[slot] = &aArgs[i];
        } else if (p.Type.Kind == TTypeKind::Variant) {
            FStack[slot] = aArgs[i];
        } else {
            FStack[slot] = ConvertToType(aArgs[i], p.Type.Kind, p.Type.Class);
        }
    }
    // Switched only now, after every parameter is filled.
    FBase = base;
    Exec(*aRoutine.Body);
    // The result is copied out of slot 0 before the guard's destructor clears the frame.
    return aRoutine.IsFunction ? FStack[std::size_t(base)] : TScriptValue();
}

// Mirrors CallFromHost, but the arguments are expressions evaluated in the caller's frame, which
// FBase still names until the body starts.
TScriptValue TInterpreter::CallScript(const TRoutine& aRoutine,
                                      const std::vector<std::unique_ptr<TExpr>>& aArgs, const TExpr& aAt) {
    EnterCall(aAt.Row, aAt.Column);
    if (FTop + aRoutine.FrameSize > TScriptEngine::StackSlots)
        Throw(QStringLiteral("EStackOverflow"), QStringLiteral("Stack overflow: out of stack space"), aAt.Row,
              aAt.Column);
    TFrameGuard frame(*this, aRoutine.FrameSize);
    const int base = frame.Base();
    InitialiseFrame(aRoutine, base);
    // Arguments are evaluated in the caller's frame, into the new one.
    for (std::size_t i = 0; i < aRoutine.Params.size(); ++i) {
        const TParam& p = aRoutine.Params[i];
        const std::size_t slot = std::size_t(base + p.Slot);
        if (p.Mode == TParamMode::Var || p.Mode == TParamMode::Out) {
            // A var or out argument must be a local, a reference parameter or a global; anything
            // else makes LValue throw "Variable required".
            TScriptValue* target = LValue(*aArgs[i]);
            if (p.Mode == TParamMode::Out)
                *target = DefaultOfType(p.Type.Kind);
            FRefs[slot] = target;
        } else {
            TScriptValue value = Eval(*aArgs[i]);
            Mark(aArgs[i]->Row, aArgs[i]->Column);
            FStack[slot] = ConvertToType(value, p.Type.Kind, p.Type.Class);
        }
    }
    FBase = base;
    Exec(*aRoutine.Body);
    return aRoutine.IsFunction ? FStack[std::size_t(base)] : TScriptValue();
}

// Argument positions listed in aVarArgs get pointers to the caller's variables; every other
// argument is copied into the buffer, whose values stay alive until the native routine returns.
TScriptValue TInterpreter::InvokeNative(const TNativeRoutine& aRoutine, const std::set<int>& aVarArgs,
                                        TScriptObject* aSelf,
                                        const std::vector<std::unique_ptr<TExpr>>& aArgs, const TExpr& aAt) {
    const int count = int(aArgs.size());
    if (count > MaxNativeArgs)
        Throw(EScriptError, QStringLiteral("Too many arguments"), aAt.Row, aAt.Column);
    TArgBuffer buffer;
    TScriptValue* pointers[MaxNativeArgs];
    for (int i = 0; i < count; ++i) {
        const TExpr& arg = *aArgs[std::size_t(i)];
        // The emptiness test skips the set lookup for the common case of routines without var
        // arguments.
        if (!aVarArgs.empty() && aVarArgs.count(i)) {
            if (arg.Kind != TExprKind::Name ||
                (arg.Target != TNameTarget::Local && arg.Target != TNameTarget::LocalRef &&
                 arg.Target != TNameTarget::Global))
                Throw(EScriptError, QStringLiteral("Variable required"), arg.Row, arg.Column);
            pointers[i] = LValue(arg);
        } else {
            // A copy, taken now: a later argument that changes the variable
            // (a call with a var parameter) must not change what this one shows.
            pointers[i] = buffer.Add(Eval(arg));
        }
    }
    TScriptCall call(pointers, count, &aVarArgs, aSelf);
    Mark(aAt.Row, aAt.Column);
    aRoutine(call);
    // The result is moved out of the call object before it and the buffer are destroyed.
    return std::move(call.Result());
}

// Coerces the native result to its declared kind: None drops it, Integer and Int64 both convert to
// the script integer type, Float keeps a DateTime value as it is, and Variant passes it through
// unchanged.
TScriptValue TInterpreter::CallNative(const TScriptRoutineDef& aDef,
                                      const std::vector<std::unique_ptr<TExpr>>& aArgs, const TExpr& aAt) {
    TScriptValue result = InvokeNative(aDef.Routine, aDef.VarArgs, nullptr, aArgs, aAt);
    switch (aDef.ResultType) {
    case TScriptResultType::None:
        return TScriptValue();
    case TScriptResultType::Integer:
    case TScriptResultType::Int64:
        return ConvertToType(result, TTypeKind::Integer, nullptr);
    case TScriptResultType::Float:
        return result.Kind() == TValueKind::DateTime ? result
                                                     : ConvertToType(result, TTypeKind::Real, nullptr);
    case TScriptResultType::String:
        return ConvertToType(result, TTypeKind::String, nullptr);
    case TScriptResultType::Variant:
        break;
    }
    return result;
}

// Never returns null. A nil object or an empty value is an EAccessViolation, and any other kind is
// a script error naming that kind; for example, calling a member on an integer reports "'Foo'
// needs an object, not a value of type ..." with the kind's name.
TScriptObject* TInterpreter::ObjectOf(const TScriptValue& aValue, const TExpr& aAt, const QString& aMember) {
    if (TScriptObject* o = aValue.AsObject())
        return o;
    if (aValue.Kind() == TValueKind::Object || aValue.Kind() == TValueKind::Empty)
        Throw(EAccessViolation, QStringLiteral("Access to '%1' of a nil object").arg(aMember), aAt.Row,
              aAt.Column);
    Throw(EScriptError,
          QStringLiteral("'%1' needs an object, not a value of type %2").arg(aMember, aValue.KindName()),
          aAt.Row, aAt.Column);
}

// The member node caches the lookups for the last class it met; on a miss both the method and the
// property are looked up, so FindProperty and CallMethod can read CacheProperty afterwards. A node
// that sees alternating classes repeats the lookups each time.
const TScriptMethodDef* TInterpreter::FindMethod(const TExpr& aMember, const TScriptClass* aClass) {
    if (aMember.CacheClass != aClass) {
        aMember.CacheClass = aClass;
        aMember.CacheMethod = aClass->FindMethod(aMember.Name);
        aMember.CacheProperty = aClass->FindProperty(aMember.Name);
    }
    return aMember.CacheMethod;
}

const TScriptPropertyDef* TInterpreter::FindProperty(const TExpr& aMember, TScriptObject* aObject) {
    FindMethod(aMember, aObject->Class());
    return aMember.CacheProperty;
}

// obj.Method(args), Class.Create(args), or a member without arguments.
TScriptValue TInterpreter::CallMethod(const TExpr& aMember, const std::vector<std::unique_ptr<TExpr>>& aArgs,
                                      const TExpr& aAt) {
    const TExpr& base = *aMember.Left;
    // A class reference as the base allows only constructors, which run without self after their
    // argument count is checked.
    if (base.Kind == TExprKind::Name && base.Target == TNameTarget::ClassRef) {
        const TScriptMethodDef* m = FindMethod(aMember, base.Class);
        if (!m || !m->IsConstructor)
            Throw(
                EScriptError,
                QStringLiteral("Unknown constructor '%1' of class %2").arg(aMember.Name, base.Class->Name()),
                aMember.Row, aMember.Column);
        if (int(aArgs.size()) < m->MinArgs || int(aArgs.size()) > m->MaxArgs)
            Throw(EScriptError, QStringLiteral("Wrong number of arguments for '%1'").arg(aMember.Name),
                  aAt.Row, aAt.Column);
        return InvokeNative(m->Routine, m->VarArgs, nullptr, aArgs, aAt);
    }
    // The base is evaluated once; its value decides every later case.
    const TScriptValue target = Eval(base);
    // Free on nil is allowed and does nothing, as usual in the language.
    if (!target.AsObject() && (target.Kind() == TValueKind::Object || target.IsEmpty()) &&
        aMember.Name.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0 && aArgs.empty())
        return TScriptValue();
    TScriptObject* object = ObjectOf(target, aMember, aMember.Name);
    const TScriptMethodDef* m = FindMethod(aMember, object->Class());
    // A constructor name used on an instance is not called; it falls through to the property
    // lookup and then to the "no method" error.
    if (m && !m->IsConstructor) {
        if (int(aArgs.size()) < m->MinArgs || int(aArgs.size()) > m->MaxArgs)
            Throw(EScriptError, QStringLiteral("Wrong number of arguments for '%1'").arg(aMember.Name),
                  aAt.Row, aAt.Column);
        // Keeps the object alive while its method runs, even if the method frees it.
        const TObjectRef keep(object);
        return InvokeNative(m->Routine, m->VarArgs, object, aArgs, aAt);
    }
    // Filled for this class by the FindMethod call above.
    const TScriptPropertyDef* p = aMember.CacheProperty;
    // Only an unindexed property read without arguments, as obj.Prop, is served here.
    if (p && p->IndexCount == 0 && aArgs.empty()) {
        Mark(aMember.Row, aMember.Column);
        return p->Getter(object, {});
    }
    Throw(EScriptError,
          QStringLiteral("Class %1 has no method '%2'").arg(object->Class()->Name(), aMember.Name),
          aMember.Row, aMember.Column);
}

// ---------------------------------------------------------------- expressions

TScriptValue TInterpreter::Eval(const TExpr& aExpr) {
    switch (aExpr.Kind) {
    case TExprKind::Literal:
        return aExpr.Value;
    case TExprKind::Name:
        return EvalName(aExpr);
    case TExprKind::Unary: {
        TScriptValue v = Eval(*aExpr.Left);
        Mark(aExpr.Row, aExpr.Column);
        return ApplyUnary(aExpr.Op, v);
    }
    case TExprKind::Binary:
        return EvalBinary(aExpr);
    case TExprKind::Call:
        return EvalCall(aExpr);
    case TExprKind::Member:
        return EvalMember(aExpr);
    case TExprKind::Index:
        return EvalIndex(aExpr);
    }
    return TScriptValue();
}

TScriptValue TInterpreter::EvalName(const TExpr& aExpr) {
    switch (aExpr.Target) {
    case TNameTarget::Local:
        return FStack[std::size_t(FBase + aExpr.Slot)];
    case TNameTarget::LocalRef:
        return *FRefs[std::size_t(FBase + aExpr.Slot)];
    case TNameTarget::Global:
        return FGlobals[std::size_t(aExpr.Slot)];
    case TNameTarget::Constant:
        return aExpr.Value;
    case TNameTarget::Routine:
        // A routine named without parentheses is still called, with the arguments stored on the
        // name node.
        return CallScript(*aExpr.Routine, aExpr.Args, aExpr);
    case TNameTarget::Native:
        return CallNative(*aExpr.Native, aExpr.Args, aExpr);
    // Throw does not return, so neither this case nor Unresolved reaches past the final Throw.
    case TNameTarget::ClassRef:
        Throw(EScriptError, QStringLiteral("The class %1 cannot be used as a value").arg(aExpr.Class->Name()),
              aExpr.Row, aExpr.Column);
    case TNameTarget::Unresolved:
        break;
    }
    Throw(EScriptError, QStringLiteral("Unresolved name '%1'").arg(aExpr.Name), aExpr.Row, aExpr.Column);
}

// And and or short-circuit only when the left value is Boolean; with any other left value, both
// sides are always evaluated and combined by ApplyBinary. Example: False and X gives False without
// evaluating X, while True and X gives X when X is Boolean.
TScriptValue TInterpreter::EvalBinary(const TExpr& aExpr) {
    CheckNativeStack(aExpr.Row, aExpr.Column);
    TScriptValue left = Eval(*aExpr.Left);
    // Boolean "and" and "or" stop as soon as the answer is known.
    if ((aExpr.Op == TOperator::And || aExpr.Op == TOperator::Or) && left.Kind() == TValueKind::Boolean) {
        if (left.AsBool() == (aExpr.Op == TOperator::Or))
            return left;
        TScriptValue right = Eval(*aExpr.Right);
        if (right.Kind() == TValueKind::Boolean)
            return right;
        Mark(aExpr.Row, aExpr.Column);
        return ApplyBinary(aExpr.Op, left, right);
    }
    TScriptValue right = Eval(*aExpr.Right);
    Mark(aExpr.Row, aExpr.Column);
    // The combined length is checked against the engine's limit before any text is built.
    if (aExpr.Op == TOperator::Add && left.Kind() == TValueKind::String &&
        right.Kind() == TValueKind::String) {
        const qsizetype length = left.AsString().size() + right.AsString().size();
        if (length > FEngine.MaxTextLength)
            Throw(QStringLiteral("EOutOfMemory"), QStringLiteral("Text too long"), aExpr.Row, aExpr.Column);
        // A long text is built a piece at a time, heard the stop between pieces.
        if (length > TScriptEngine::TextPiece)
            return TScriptValue::String(FEngine.JoinTexts(left.AsString(), right.AsString()));
    }
    return ApplyBinary(aExpr.Op, left, right);
}

// A name callee that is not a script routine is treated as native; any other callee is a member
// call.
TScriptValue TInterpreter::EvalCall(const TExpr& aExpr) {
    const TExpr& callee = *aExpr.Left;
    if (callee.Kind == TExprKind::Name) {
        if (callee.Target == TNameTarget::Routine)
            return CallScript(*callee.Routine, aExpr.Args, callee);
        return CallNative(*callee.Native, aExpr.Args, callee);
    }
    return CallMethod(callee, aExpr.Args, aExpr);
}

// A member without parentheses; the static empty list saves building one on every evaluation.
TScriptValue TInterpreter::EvalMember(const TExpr& aExpr) {
    static const std::vector<std::unique_ptr<TExpr>> noArgs;
    return CallMethod(aExpr, noArgs, aExpr);
}

// The object and property an index expression reads or writes; for a text
// instead, aText receives it and the object stays nil.
void TInterpreter::ResolveIndexed(const TExpr& aExpr, TScriptObject*& aObject,
                                  const TScriptPropertyDef*& aProperty, TScriptValue& aText,
                                  TScriptValue** aVariable) {
    const TExpr& base = *aExpr.Left;
    aObject = nullptr;
    aProperty = nullptr;
    TScriptValue value;
    // A member of an instance, not of a class reference: an indexed property is returned as is,
    // and the caller evaluates its indexes. Any other member is read and its value indexed.
    if (base.Kind == TExprKind::Member &&
        !(base.Left->Kind == TExprKind::Name && base.Left->Target == TNameTarget::ClassRef)) {
        const TScriptValue target = Eval(*base.Left);
        TScriptObject* object = ObjectOf(target, base, base.Name);
        const TScriptPropertyDef* p = FindProperty(base, object);
        if (p && p->IndexCount > 0) {
            aObject = object;
            aProperty = p;
            return;
        }
        // A property or function without index whose value is indexed.
        value = CallMethod(base, {}, base);
    } else if (aVariable && base.Kind == TExprKind::Name &&
               (base.Target == TNameTarget::Local || base.Target == TNameTarget::LocalRef ||
                base.Target == TNameTarget::Global)) {
        *aVariable = LValue(base);
        value = **aVariable;
    } else {
        value = Eval(base);
    }
    if (value.Kind() == TValueKind::String) {
        aText = std::move(value);
        return;
    }
    // A non-text value must be an object with a default property; for example, L[0], where L holds
    // an object, reads L's default property.
    aObject = ObjectOf(value, aExpr, QStringLiteral("[]"));
    aProperty = aObject->Class()->DefaultProperty();
    if (!aProperty)
        Throw(EScriptError, QStringLiteral("Class %1 has no default property").arg(aObject->Class()->Name()),
              aExpr.Row, aExpr.Column);
}

// The 1-based position of a character of a text of that length.
qsizetype TInterpreter::CharIndex(const TExpr& aExpr, qsizetype aLength) {
    // The index must lie in 1..aLength; for a text of four characters, 0 and 5 both raise
    // ERangeError and 4 is returned, which callers use as position 3.
    TScriptValue index = Eval(*aExpr.Args[0]);
    Mark(aExpr.Row, aExpr.Column);
    const std::int64_t i = index.ToInteger();
    if (aExpr.Args.size() != 1 || i < 1 || i > aLength)
        Throw(QStringLiteral("ERangeError"), QStringLiteral("String index %1 out of range").arg(i), aExpr.Row,
              aExpr.Column);
    return qsizetype(i);
}

// The index values of a property access; the object must outlive their evaluation.
std::vector<TScriptValue> TInterpreter::IndexValues(const TExpr& aExpr, TScriptObject* aObject,
                                                    const TScriptPropertyDef& aProperty) {
    if (int(aExpr.Args.size()) != aProperty.IndexCount)
        Throw(
            EScriptError,
            QStringLiteral("Property '%1' takes %2 index(es)").arg(aProperty.Name).arg(aProperty.IndexCount),
            aExpr.Row, aExpr.Column);
    // The reference is held while index expressions run; an object freed by one of them is
    // reported as EAccessViolation instead of being used.
    const TObjectRef keep(aObject);
    std::vector<TScriptValue> indexes;
    indexes.reserve(aExpr.Args.size());
    for (const auto& a : aExpr.Args)
        indexes.push_back(Eval(*a));
    if (!keep.Get())
        Throw(EAccessViolation, QStringLiteral("The object was freed"), aExpr.Row, aExpr.Column);
    Mark(aExpr.Row, aExpr.Column);
    return indexes;
}

TScriptValue TInterpreter::EvalIndex(const TExpr& aExpr) {
    TScriptObject* object = nullptr;
    const TScriptPropertyDef* p = nullptr;
    TScriptValue text;
    ResolveIndexed(aExpr, object, p, text, nullptr);
    if (!object) {
        const qsizetype i = CharIndex(aExpr, text.AsString().size());
        // The 1-based index picks a one-character text; for example, 'abcd'[2] gives 'b'.
        return TScriptValue::String(QString(text.AsString()[i - 1]));
    }
    const TObjectRef keep(object);
    const std::vector<TScriptValue> indexes = IndexValues(aExpr, object, *p);
    return p->Getter(object, indexes);
}

// Gives the storage of a local, of a reference parameter's target, or of a global; every other
// target throws "Variable required".
TScriptValue* TInterpreter::LValue(const TExpr& aExpr) {
    switch (aExpr.Target) {
    case TNameTarget::Local:
        return &FStack[std::size_t(FBase + aExpr.Slot)];
    case TNameTarget::LocalRef:
        return FRefs[std::size_t(FBase + aExpr.Slot)];
    case TNameTarget::Global:
        return &FGlobals[std::size_t(aExpr.Slot)];
    default:
        break;
    }
    Throw(EScriptError, QStringLiteral("Variable required"), aExpr.Row, aExpr.Column);
}

// The value is already evaluated, so the right side runs before the target's object or indexes.
// Names convert to the slot type unless that type is Variant.
void TInterpreter::Assign(const TExpr& aTarget, TScriptValue aValue) {
    if (aTarget.Kind == TExprKind::Name) {
        TScriptValue* slot = LValue(aTarget);
        Mark(aTarget.Row, aTarget.Column);
        *slot = aTarget.SlotType == TTypeKind::Variant
                    ? std::move(aValue)
                    : ConvertToType(aValue, aTarget.SlotType, aTarget.SlotClass);
        return;
    }
    // A member target needs an unindexed property that has a setter.
    if (aTarget.Kind == TExprKind::Member) {
        const TScriptValue target = Eval(*aTarget.Left);
        TScriptObject* object = ObjectOf(target, aTarget, aTarget.Name);
        const TScriptPropertyDef* p = FindProperty(aTarget, object);
        if (!p || p->IndexCount != 0)
            Throw(EScriptError,
                  QStringLiteral("Class %1 has no property '%2'").arg(object->Class()->Name(), aTarget.Name),
                  aTarget.Row, aTarget.Column);
        if (!p->Setter)
            Throw(EScriptError, QStringLiteral("Property '%1' is read-only").arg(p->Name), aTarget.Row,
                  aTarget.Column);
        Mark(aTarget.Row, aTarget.Column);
        p->Setter(object, {}, aValue);
        return;
    }
    // Index: an indexed or default property, or a character of a string variable.
    TScriptObject* object = nullptr;
    const TScriptPropertyDef* p = nullptr;
    TScriptValue text;
    TScriptValue* variable = nullptr;
    ResolveIndexed(aTarget, object, p, text, &variable);
    // A character of a text can be set only through a variable; a text from any other expression
    // is rejected.
    if (!object) {
        if (!variable)
            Throw(EScriptError, QStringLiteral("Left side cannot be assigned to"), aTarget.Row,
                  aTarget.Column);
        const qsizetype i = CharIndex(aTarget, text.AsString().size());
        const QString ch = aValue.ToString();
        if (ch.size() != 1)
            Throw(EScriptError, QStringLiteral("A single character is required"), aTarget.Row,
                  aTarget.Column);
        // A new string is built and stored; for example, S = 'abcd' with S[2] := 'x' gives 'axcd'.
        QString changed = text.AsString();
        changed[i - 1] = ch[0];
        *variable = TScriptValue::String(changed);
        return;
    }
    const TObjectRef keep(object);
    const std::vector<TScriptValue> indexes = IndexValues(aTarget, object, *p);
    if (!p->Setter)
        Throw(EScriptError, QStringLiteral("Property '%1' is read-only").arg(p->Name), aTarget.Row,
              aTarget.Column);
    p->Setter(object, indexes, aValue);
}

// ---------------------------------------------------------------- statements

TInterpreter::TFlow TInterpreter::ExecList(const std::vector<std::unique_ptr<TStmt>>& aList) {
    for (const auto& s : aList) {
        const TFlow flow = Exec(*s);
        if (flow != TFlow::Normal)
            return flow;
    }
    return TFlow::Normal;
}

TInterpreter::TFlow TInterpreter::Exec(const TStmt& aStmt) {
    CheckNativeStack(aStmt.Row, aStmt.Column);
    switch (aStmt.Kind) {
    case TStmtKind::Empty:
        return TFlow::Normal;
    case TStmtKind::Compound:
        return ExecList(aStmt.Body);
    case TStmtKind::Assign:
        Assign(*aStmt.Target, Eval(*aStmt.Expr));
        return TFlow::Normal;
    case TStmtKind::Call:
        Eval(*aStmt.Target);
        return TFlow::Normal;
    case TStmtKind::If: {
        TScriptValue c = Eval(*aStmt.Expr);
        Mark(aStmt.Expr->Row, aStmt.Expr->Column);
        if (c.ToBoolean())
            return Exec(*aStmt.Then);
        return aStmt.ElseStmt ? Exec(*aStmt.ElseStmt) : TFlow::Normal;
    }
    case TStmtKind::While:
        for (;;) {
            TScriptValue c = Eval(*aStmt.Expr);
            Mark(aStmt.Expr->Row, aStmt.Expr->Column);
            if (!c.ToBoolean())
                return TFlow::Normal;
            // Called once per iteration, before the body. A body yielding Continue simply goes on
            // to the next test.
            Step(aStmt.Row, aStmt.Column);
            const TFlow flow = Exec(*aStmt.Then);
            if (flow == TFlow::Break)
                return TFlow::Normal;
            if (flow == TFlow::Exit)
                return flow;
        }
    // The body runs at least once; the loop ends when the condition becomes true.
    case TStmtKind::Repeat:
        for (;;) {
            Step(aStmt.Row, aStmt.Column);
            const TFlow flow = ExecList(aStmt.Body);
            if (flow == TFlow::Break)
                return TFlow::Normal;
            if (flow == TFlow::Exit)
                return flow;
            TScriptValue c = Eval(*aStmt.Expr);
            Mark(aStmt.Expr->Row, aStmt.Expr->Column);
            if (c.ToBoolean())
                return TFlow::Normal;
        }
    case TStmtKind::For:
        return ExecFor(aStmt);
    case TStmtKind::Case:
        return ExecCase(aStmt);
    case TStmtKind::TryExcept:
        return ExecTryExcept(aStmt);
    case TStmtKind::TryFinally:
        return ExecTryFinally(aStmt);
    case TStmtKind::Raise: {
        if (!aStmt.Expr) {
            // A bare raise rethrows the exception most recently caught by an active handler.
            TScriptThrow again = FHandling.back();
            throw again;
        }
        const TScriptValue value = Eval(*aStmt.Expr);
        TScriptObject* o = value.AsObject();
        if (!o || !o->Class()->InheritsFrom(FEngine.ExceptionClass()))
            Throw(EScriptError, QStringLiteral("Only exception objects can be raised"), aStmt.Row,
                  aStmt.Column);
        Mark(aStmt.Row, aStmt.Column);
        throw TScriptThrow{TObjectRef(o), aStmt.Row, aStmt.Column};
    }
    case TStmtKind::Exit:
        // Exit with a value assigns it to the target first, then leaves the routine.
        if (aStmt.Expr) {
            Assign(*aStmt.Target, Eval(*aStmt.Expr));
        }
        return TFlow::Exit;
    case TStmtKind::Break:
        return TFlow::Break;
    case TStmtKind::Continue:
        return TFlow::Continue;
    }
    return TFlow::Normal;
}

// Start and limit are evaluated once. The variable is set from the counter at the start of each
// iteration, so changing it in the body does not change the iteration. The loop stops when the
// counter equals the limit, before stepping past it: 1 to 3 runs 1, 2, 3, and 5 downto 5 runs
// once. An empty range never assigns the variable.
TInterpreter::TFlow TInterpreter::ExecFor(const TStmt& aStmt) {
    TScriptValue startValue = Eval(*aStmt.Expr);
    Mark(aStmt.Expr->Row, aStmt.Expr->Column);
    const std::int64_t start = startValue.ToInteger();
    TScriptValue limitValue = Eval(*aStmt.Limit);
    Mark(aStmt.Limit->Row, aStmt.Limit->Column);
    const std::int64_t limit = limitValue.ToInteger();
    const TExpr& var = *aStmt.Target;
    if (aStmt.Downto ? start < limit : start > limit)
        return TFlow::Normal;
    for (std::int64_t i = start;;) {
        *LValue(var) = var.SlotType == TTypeKind::Variant || var.SlotType == TTypeKind::Integer
                           ? TScriptValue::Integer(i)
                           : ConvertToType(TScriptValue::Integer(i), var.SlotType, var.SlotClass);
        Step(aStmt.Row, aStmt.Column);
        const TFlow flow = Exec(*aStmt.Then);
        if (flow == TFlow::Break)
            break;
        if (flow == TFlow::Exit)
            return flow;
        if (i == limit)
            break;
        i += aStmt.Downto ? -1 : 1;
    }
    return TFlow::Normal;
}

// The first matching label wins; ranges are inclusive at both ends. When nothing matches, the else
// list runs, which yields Normal when empty.
TInterpreter::TFlow TInterpreter::ExecCase(const TStmt& aStmt) {
    const TScriptValue selector = Eval(*aStmt.Expr);
    for (const TCaseBranch& b : aStmt.Branches) {
        for (const TCaseLabel& l : b.Labels) {
            // A label of another kind (a text against a number) does not match.
            bool match = false;
            try {
                if (l.High)
                    match = ApplyBinary(TOperator::GreaterEqual, selector, l.Low->Value).AsBool() &&
                            ApplyBinary(TOperator::LessEqual, selector, l.High->Value).AsBool();
                else
                    match = ValuesEqual(selector, l.Low->Value);
            } catch (const TScriptError&) {
                match = false;
            }
            if (match)
                return Exec(*b.Body);
        }
    }
    return ExecList(aStmt.Else);
}

// The stack state and handler depth at entry are recorded. A script exception is caught as is, and
// an operation error is made into an exception object at the last marked position; a TScriptFatal
// is not caught, so stops pass through.
TInterpreter::TFlow TInterpreter::ExecTryExcept(const TStmt& aStmt) {
    TScriptThrow caught;
    const int top = FTop, base = FBase, depth = FDepth;
    const std::size_t handling = FHandling.size();
    try {
        return ExecList(aStmt.Body);
    } catch (TScriptThrow& t) {
        caught = std::move(t);
    } catch (const TScriptError& e) {
        caught = TScriptThrow{MakeException(e), FRow, FColumn};
    }
    // Frames of the calls the exception left were given back by their guards.
    Q_ASSERT(FTop == top && FBase == base && FDepth == depth);
    (void)top;
    (void)base;
    (void)depth;
    // Puts the stack of handled exceptions back to its size at entry.
    FHandling.resize(handling);
    TScriptObject* exception = caught.Exception.Get();
    const std::vector<std::unique_ptr<TStmt>>* elsePart = nullptr;
    const TExceptHandler* handler = nullptr;
    // A bare except block catches everything and is stored in Else. Otherwise the first handler,
    // in order, whose class the exception inherits from is chosen; if none matches, the else part
    // runs when present, or else the exception is rethrown.
    if (aStmt.CatchAll) {
        elsePart = &aStmt.Else;
    } else {
        for (const TExceptHandler& h : aStmt.Handlers) {
            if (exception && exception->Class()->InheritsFrom(h.Class)) {
                handler = &h;
                break;
            }
        }
        if (!handler && aStmt.HasElse)
            elsePart = &aStmt.Else;
        if (!handler && !elsePart)
            throw caught;
    }
    // Makes the exception visible to a bare raise while the handler runs; the scope exit removes
    // it however the handler ends.
    FHandling.push_back(caught);
    const TScopeExit pop([this, handling] { FHandling.resize(handling); });
    if (handler) {
        // A handler that names a variable gets the exception object in that slot.
        if (handler->Slot >= 0)
            FStack[std::size_t(FBase + handler->Slot)] = TScriptValue::Object(exception);
        return Exec(*handler->Body);
    }
    return ExecList(*elsePart);
}

// The finally block is stored in Else. It runs after the body completes normally or throws any of
// the three kinds, and the pending exception is rethrown afterwards; an operation error is
// rethrown as a script exception object. A throw from the finally block itself replaces the
// pending one.
TInterpreter::TFlow TInterpreter::ExecTryFinally(const TStmt& aStmt) {
    TFlow flow;
    try {
        flow = ExecList(aStmt.Body);
    } catch (TScriptThrow& t) {
        TScriptThrow pending = std::move(t);
        ExecList(aStmt.Else);
        throw pending;
    } catch (const TScriptError& e) {
        TScriptThrow pending{MakeException(e), FRow, FColumn};
        ExecList(aStmt.Else);
        throw pending;
    } catch (TScriptFatal& f) {
        // A stop runs the finally blocks on its way out.
        TScriptFatal pending = std::move(f);
        ExecList(aStmt.Else);
        throw pending;
    }
    const TFlow after = ExecList(aStmt.Else);
    // A Break, Continue or Exit from the finally block takes precedence over the body's flow.
    return after != TFlow::Normal ? after : flow;
}

} // namespace trawlex
