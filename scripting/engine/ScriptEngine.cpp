/*
 * Keeps the host's registrations (constants, classes, libraries) in hashes keyed by ScriptNameKey,
 * which Clear leaves alone, beside one compiled program and its interpreter, which Compile
 * replaces. Compile parses, resolves and initialises on the script stack. ExecuteSubroutine finds
 * a routine by name and runs it through the interpreter on that stack. FRunning counts the calls
 * in progress: while it is nonzero Compile and Clear are refused, and CheckProgress, StopAsked and
 * RaiseStop reach the interpreter only then. The text helpers work on long texts a TextPiece at a
 * time and call CheckProgress between pieces, so the host's poll and the memory bound reach into
 * native work.
 */
#include "scripting/engine/ScriptEngine.h"

#include <algorithm>
#include <exception>

#include "platform/ProcessMemory.h"
#include "scripting/engine/ScriptInterpreter.h"
#include "scripting/engine/ScriptParser.h"
#include "scripting/engine/ScriptResolver.h"
#include "scripting/engine/ScriptStack.h"
#include "scripting/engine/ScriptSystemLibrary.h"

namespace trawlex {

namespace {

// Used only by the Message accessors of Exception, whose Self is taken to be a TScriptException.
TScriptException* ExceptionOf(TScriptObject* aSelf) {
    return static_cast<TScriptException*>(aSelf);
}

} // namespace

// The system classes come before any host registration, so TObject exists as the default parent
// for DefineClass.
TScriptEngine::TScriptEngine() {
    RegisterSystem();
}

TScriptEngine::~TScriptEngine() {
    // A deeply nested tree is freed recursively: on the script stack.
    RunOnScriptStack([this] {
        // The interpreter was built over the program, so it is dropped first.
        FInterpreter.reset();
        FProgram.reset();
    });
}

void TScriptEngine::RegisterSystem() {
    // FObjectClass is still null here, so TObject is made with no parent.
    FObjectClass = DefineClass(QStringLiteral("TObject"));
    FObjectClass->AddMethod({QStringLiteral("ClassName"), 0, 0, true, false, {}, [](TScriptCall& aCall) {
                                 aCall.ReturnOutputArg(TScriptValue::String(aCall.Self()->Class()->Name()));
                             }});
    FObjectClass->AddMethod(
        {QStringLiteral("Free"), 0, 0, false, false, {}, [](TScriptCall& aCall) { aCall.Self()->Free(); }});

    FExceptionClass = DefineClass(QStringLiteral("Exception"), FObjectClass);
    const auto addExceptionMembers = [](TScriptClass* aClass) {
        // Each class gets its own Create, which captures aClass: EDivByZero.Create('x') makes an
        // object whose Class() is EDivByZero, not Exception.
        aClass->AddMethod({QStringLiteral("Create"), 1, 1, true, true, {}, [aClass](TScriptCall& aCall) {
                               aCall.ReturnOutputArg(TScriptValue::Object(
                                   new TScriptException(aClass, aCall.GetInputArgAsString(0))));
                           }});
    };
    addExceptionMembers(FExceptionClass);
    FExceptionClass->AddProperty(
        {QStringLiteral("Message"), 0, false,
         [](TScriptObject* aSelf, const std::vector<TScriptValue>&) {
             return TScriptValue::String(ExceptionOf(aSelf)->Message);
         },
         [](TScriptObject* aSelf, const std::vector<TScriptValue>&, const TScriptValue& aValue) {
             // Any assigned value is turned into text with ToString.
             ExceptionOf(aSelf)->Message = aValue.ToString();
         }});
    // The exception classes of the run-time errors, so handlers can tell them apart.
    for (const char* name :
         {"EConvertError", "EVariantError", "EDivByZero", "EZeroDivide", "EIntOverflow", "EOverflow",
          "ERangeError", "EInvalidCast", "EAccessViolation", "EStringListError", "EInOutError", "EFOpenError",
          "EFCreateError", "EOutOfMemory", "EScriptError", "EStackOverflow", "EArgumentException"})
        addExceptionMembers(DefineClass(QString::fromLatin1(name), FExceptionClass));

    // Registered as default, so its routines answer to bare names with no "uses".
    AddLibrary<TScriptSystemLibrary>(true);
}

void TScriptEngine::AddConstant(const QString& aName, const TScriptValue& aValue) {
    FConstants.insert(ScriptNameKey(aName), aValue);
}

TScriptClass* TScriptEngine::DefineClass(const QString& aName, const TScriptClass* aParent) {
    const QString key = ScriptNameKey(aName);
    // A second definition of a name returns the first class and ignores aParent.
    if (const auto it = FClasses.constFind(key); it != FClasses.cend())
        return it.value().get();
    auto cls = std::make_shared<TScriptClass>(aName, aParent ? aParent : FObjectClass);
    FClasses.insert(key, cls);
    return cls.get();
}

const TScriptClass* TScriptEngine::FindClass(const QString& aName) const {
    const auto it = FClasses.constFind(ScriptNameKey(aName));
    return it == FClasses.cend() ? nullptr : it.value().get();
}

TScriptLibrary* TScriptEngine::FindLibrary(std::type_index aType) const {
    // A linear search by type; one entry is kept per library type.
    for (const auto& [type, library] : FLibraries)
        if (type == aType)
            return library.get();
    return nullptr;
}

TScriptLibrary* TScriptEngine::AdoptLibrary(std::type_index aType, std::unique_ptr<TScriptLibrary> aLibrary,
                                            bool aDefault) {
    TScriptLibrary* library = aLibrary.get();
    // The engine and the default flag are set before Init, and the routines are read only after
    // Init.
    library->FEngine = this;
    library->FDefault = aDefault;
    FLibraries.emplace_back(aType, std::move(aLibrary));
    library->Init();
    // The entry is made even for a library with no routines, so HasLibrary still answers True for
    // it. Two default libraries that both define a name are both reachable through "uses", but the
    // bare name goes to the later one.
    auto& byName = FLibraryRoutines[ScriptNameKey(library->LibraryName())];
    for (const auto& routine : library->Routines()) {
        const QString key = ScriptNameKey(routine->Name);
        byName.insert(key, routine.get());
        // A later library's routine of the same name takes over the bare name.
        if (aDefault)
            FDefaultRoutines.insert(key, routine.get());
    }
    return library;
}

bool TScriptEngine::HasLibrary(const QString& aName) const {
    return FLibraryRoutines.contains(ScriptNameKey(aName));
}

const TScriptValue* TScriptEngine::FindConstant(const QString& aName) const {
    const auto it = FConstants.constFind(ScriptNameKey(aName));
    return it == FConstants.cend() ? nullptr : &it.value();
}

const TScriptRoutineDef* TScriptEngine::FindNative(const QString& aName, const QStringList& aUses) const {
    const QString key = ScriptNameKey(aName);
    // Libraries named in "uses" come first, the last one named winning.
    for (auto it = aUses.crbegin(); it != aUses.crend(); ++it) {
        const auto lib = FLibraryRoutines.constFind(ScriptNameKey(*it));
        if (lib != FLibraryRoutines.cend())
            if (const TScriptRoutineDef* r = lib.value().value(key))
                return r;
    }
    // Null when no default library has the name either.
    return FDefaultRoutines.value(key);
}

QStringList TScriptEngine::WordList() const {
    QStringList words;
    // Lists the routines of every library, default or not; a name found in two libraries appears
    // twice.
    for (const auto& [type, library] : FLibraries)
        for (const auto& routine : library->Routines())
            words << routine->Name;
    return words;
}

QString TScriptEngine::CallTip(const QString& aRoutineName) const {
    const TScriptRoutineDef* r = FDefaultRoutines.value(ScriptNameKey(aRoutineName));
    // When no default library has the name, the first match is taken from the other libraries in
    // hash order. An empty hint means the name is unknown.
    if (!r)
        for (const auto& lib : FLibraryRoutines)
            if ((r = lib.value(ScriptNameKey(aRoutineName))))
                break;
    return r ? r->ParamHints : QString();
}

bool TScriptEngine::Clear() {
    if (FRunning)
        return false;
    // A deeply nested tree is freed recursively: on the script stack too.
    RunOnScriptStack([this] {
        FInterpreter.reset();
        FProgram.reset();
    });
    // Only the compiled state goes; the registrations stay.
    FInfo = TScriptInfo();
    FSource.clear();
    return true;
}

namespace {

// The error of a run that ended by an exception, at the interpreter's place.
TScriptErrorInfo ErrorOfCurrentException(const TInterpreter& aInterpreter, bool* aStopped = nullptr) {
    try {
        // Rethrows the exception being handled, so this must only be called from inside a catch
        // block.
        throw;
    } catch (const TScriptThrow& t) {
        const auto* e = dynamic_cast<const TScriptException*>(t.Exception.Get());
        // A script's raise of an object that is not a TScriptException gives an empty message and
        // class name.
        return {e ? e->Message : QString(), e ? e->Class()->Name() : QString(), t.Row, t.Column};
    } catch (const TScriptError& e) {
        return {e.Message, e.ClassName, aInterpreter.ErrorRow(), aInterpreter.ErrorColumn()};
    } catch (const TScriptFatal& f) {
        if (aStopped)
            *aStopped = f.ClassName == QLatin1String("EScriptAbort");
        return {f.Message, f.ClassName, f.Row, f.Column};
    } catch (const std::exception& e) {
        // Out of memory, say: the call fails, the host goes on.
        return {QString::fromLocal8Bit(e.what()), QStringLiteral("EOutOfMemory"), aInterpreter.ErrorRow(),
                aInterpreter.ErrorColumn()};
    }
}

} // namespace

// Parses, resolves and initialises; all three recurse as deep as the source nests.
bool TScriptEngine::CompileOnScriptStack(TScriptErrorInfo& aError, bool& aCompileError) {
    // The old program goes first, so a failed compile leaves nothing compiled.
    FInterpreter.reset();
    FProgram.reset();
    auto program = std::make_unique<TProgram>();
    TScriptSyntaxError syntax;
    if (!ParseScript(FSource, *program, syntax) || !ResolveScript(*program, *this, syntax)) {
        aError.Message = syntax.Message;
        aError.Row = syntax.Row;
        aError.Column = syntax.Column;
        // A parse or resolve error counts as a compile error. An exception in Initialise does not,
        // so Compile reports it through OnRuntimeError.
        aCompileError = true;
        return false;
    }
    auto interpreter = std::make_unique<TInterpreter>(*this, *program);
    // Initialise counts as running, so CheckProgress and the poll apply to it, and a nested
    // Compile or Clear is refused.
    ++FRunning;
    bool ok = true;
    try {
        interpreter->Initialise();
    } catch (...) {
        aError = ErrorOfCurrentException(*interpreter);
        ok = false;
    }
    --FRunning;
    if (!ok) {
        aCompileError = false;
        interpreter.reset();
        program.reset();
        return false;
    }
    // FInfo is filled only after a successful compile, with each routine's parameter count.
    for (const auto& r : program->Routines)
        FInfo.Routines.push_back({r->Name, int(r->Params.size()), r->IsFunction});
    FProgram = std::move(program);
    FInterpreter = std::move(interpreter);
    return true;
}

bool TScriptEngine::Compile(TScriptErrorInfo* aError) {
    TScriptErrorInfo error;
    if (FRunning) {
        // Refused with a message but no callback, and the current program stays.
        error.Message = QStringLiteral("The script cannot be compiled while it runs");
        if (aError)
            *aError = error;
        return false;
    }
    FInfo = TScriptInfo();
    bool ok = false, compileError = false;
    RunOnScriptStack([&] {
        ok = CompileOnScriptStack(error, compileError);
        if (!ok) {
            // A failed compile's partial tree is freed inside the lambda, so its recursive frees
            // also run on the script stack.
            FInterpreter.reset();
            FProgram.reset();
        }
    });
    if (ok)
        return true;
    FInfo = TScriptInfo();
    // Exactly one of the two callbacks runs, chosen by where the error arose.
    if (compileError && OnCompileError)
        OnCompileError(error);
    if (!compileError && OnRuntimeError)
        OnRuntimeError(error);
    if (aError)
        *aError = error;
    return false;
}

void TScriptEngine::ExecuteOnScriptStack(const TRoutine& aRoutine, std::span<TScriptValue> aArgs,
                                         TScriptRunResult& aResult, TScriptErrorInfo& aError) {
    // The interpreter must outlive this call even if the script asked for a
    // new compile meanwhile (which is refused, but stay safe).
    TInterpreter& interpreter = *FInterpreter;
    // Only the outermost call begins a host call; a host call made while a script runs just nests.
    if (FRunning == 0)
        interpreter.BeginHostCall();
    ++FRunning;
    try {
        aResult.Value = interpreter.CallFromHost(aRoutine, aArgs);
        aResult.Ok = true;
    } catch (...) {
        aError = ErrorOfCurrentException(interpreter, &aResult.Stopped);
        aResult.Ok = false;
    }
    --FRunning;
}

TScriptRunResult TScriptEngine::ExecuteSubroutine(const QString& aName, std::span<TScriptValue> aArgs,
                                                  bool aReportError) {
    TScriptRunResult result;
    const auto fail = [&](TScriptErrorInfo aInfo, bool aReport = true) {
        result.Ok = false;
        result.Error = std::move(aInfo);
        if (aReport && aReportError && OnRuntimeError)
            OnRuntimeError(result.Error);
        return result;
    };
    if (!FProgram)
        return fail({QStringLiteral("No script is compiled"), QStringLiteral("EScriptError"), 0, 0});
    const TRoutine* routine = nullptr;
    for (const auto& r : FProgram->Routines)
        if (r->Name.compare(aName, Qt::CaseInsensitive) == 0) {
            routine = r.get();
            break;
        }
    if (!routine)
        return fail(
            {QStringLiteral("Unknown routine '%1'").arg(aName), QStringLiteral("EScriptError"), 0, 0});
    // The count must match exactly: a routine with 2 parameters given 3 arguments fails with "'X'
    // takes 2 argument(s), not 3" at the routine's row and column, before anything runs.
    if (aArgs.size() != routine->Params.size())
        return fail({QStringLiteral("'%1' takes %2 argument(s), not %3")
                         .arg(routine->Name)
                         .arg(routine->Params.size())
                         .arg(aArgs.size()),
                     QStringLiteral("EScriptError"), routine->Row, routine->Column});
    TScriptErrorInfo error;
    RunOnScriptStack([&] { ExecuteOnScriptStack(*routine, aArgs, result, error); });
    if (!result.Ok)
        return fail(std::move(error), !result.Stopped);
    return result;
}

std::int64_t TScriptEngine::DefaultMaxMemoryGrowth() {
    constexpr std::int64_t Bound = std::int64_t(1) << 30;
    const std::int64_t physical = PhysicalMemorySize();
    // 8 GiB physical gives min(1 GiB, 2 GiB) = 1 GiB, and 2 GiB gives 512 MiB. An unknown size (0
    // or less) gives 1 GiB.
    return physical > 0 ? std::min(Bound, physical / 4) : Bound;
}

void TScriptEngine::CheckProgress(std::int64_t aMoreBytes) {
    if (FRunning > 0 && FInterpreter)
        FInterpreter->CheckProgress(aMoreBytes);
}

bool TScriptEngine::StopAsked() {
    return FRunning > 0 && FInterpreter && FInterpreter->StopAsked();
}

void TScriptEngine::RaiseStop() {
    if (FRunning > 0 && FInterpreter)
        FInterpreter->RaiseStop();
    // Throws even outside a call. Its EScriptAbort class is what marks the result as Stopped.
    throw TScriptFatal{QStringLiteral("EScriptAbort"), QStringLiteral("The script was stopped"), 0, 0};
}

namespace {

// The end of the piece of a long text that starts at aStart.
qsizetype PieceEnd(QStringView aText, qsizetype aStart) {
    qsizetype end = std::min(aText.size(), aStart + TScriptEngine::TextPiece);
    // A piece that would end on a high surrogate is cut one character short to keep the pair
    // whole. The end > aStart + 1 test still lets every piece advance by at least one character.
    if (end < aText.size() && end > aStart + 1 && aText[end - 1].isHighSurrogate())
        --end;
    return end;
}

} // namespace

QString TScriptEngine::MapText(QStringView aText, const std::function<void(QString&, QStringView)>& aMap) {
    QString out;
    // Short texts are mapped in one call with no progress check.
    if (aText.size() <= TextPiece) {
        aMap(out, aText);
        return out;
    }
    // The memory bound is checked once up front for the whole output, at two bytes a character. A
    // 3 Mi-character text is then mapped in three pieces, with CheckProgress after each.
    CheckProgress(std::int64_t(aText.size()) * qsizetype(sizeof(QChar)));
    out.reserve(aText.size());
    for (qsizetype start = 0; start < aText.size();) {
        const qsizetype end = PieceEnd(aText, start);
        aMap(out, aText.mid(start, end - start));
        start = end;
        CheckProgress();
    }
    return out;
}

QString TScriptEngine::JoinTexts(QStringView aLeft, QStringView aRight) {
    QString out;
    const qsizetype length = aLeft.size() + aRight.size();
    // Progress is checked only when the joined text is longer than one piece.
    if (length > TextPiece)
        CheckProgress(std::int64_t(length) * qsizetype(sizeof(QChar)));
    out.reserve(length);
    for (const QStringView part : {aLeft, aRight}) {
        for (qsizetype start = 0; start < part.size(); start += TextPiece) {
            out.append(part.mid(start, std::min(TextPiece, part.size() - start)));
            if (length > TextPiece)
                CheckProgress();
        }
    }
    return out;
}

qsizetype TScriptEngine::FindText(QStringView aText, QStringView aSub) {
    if (aText.size() <= TextPiece)
        return aText.indexOf(aSub);
    // Pieces overlap by the length of aSub less one, so no match is cut.
    for (qsizetype start = 0; start < aText.size(); start += TextPiece) {
        // With a 5-character aSub, the first window is [0, TextPiece + 4), so a match that starts
        // at TextPiece - 2 still lies inside it. Windows are searched in order, so the first match
        // found is the first in the text.
        const qsizetype end = std::min(aText.size(), start + TextPiece + aSub.size() - 1);
        const qsizetype found = aText.mid(start, end - start).indexOf(aSub);
        if (found >= 0)
            return start + found;
        // The window that reaches the end of the text is the last.
        if (end == aText.size())
            break;
        CheckProgress();
    }
    return -1;
}

} // namespace trawlex
