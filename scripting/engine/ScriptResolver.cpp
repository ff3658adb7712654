/*
 * Binds every name in a parsed program to a storage slot, a folded constant, a script routine, a
 * library routine or an engine class, and checks the rules the grammar alone cannot check.
 * ResolveScript runs one TResolver, whose Run works in a fixed order: used libraries, all routine
 * names, global constants, global variables, each routine body, then the main block. Per-routine
 * state (FRoutine, FScopes, FLocalConsts and the loop and handler depths) is set up again at the
 * start of each routine. The results are written back into the tree (Target, Slot, SlotType, Value
 * and the routine's frame layout). The first error is thrown as a TScriptSyntaxError, which ends
 * resolution and is caught in ResolveScript.
 */
#include "scripting/engine/ScriptResolver.h"

#include <QHash>

#include "scripting/engine/ScriptEngine.h"
#include "scripting/engine/ScriptOperators.h"

namespace trawlex {

namespace {

// What a name in scope stands for: its slot (in the routine frame, or the index into GlobalTypes
// for a global), its declared type and class, and whether the slot holds a reference.
struct TLocal {
    int Slot = -1;
    TTypeKind Type = TTypeKind::Variant;
    const TScriptClass* Class = nullptr;
    // True for var and out parameters; ResolveName then binds the name as LocalRef instead of
    // Local.
    bool IsRef = false;
};

class TResolver {
public:
    TResolver(TProgram& aProgram, const TScriptEngine& aEngine) : FProgram(aProgram), FEngine(aEngine) {}

    // Routine names are registered before any constant or variable, so CheckGlobalName sees them
    // and any body can call a routine declared later. Constants are folded in declaration order,
    // so a constant may use only earlier constants, while variable initializers may use any
    // constant.
    void Run() {
        for (const TUsesEntry& u : FProgram.Uses) {
            if (!FEngine.HasLibrary(u.Name))
                FailAt(QStringLiteral("Unknown library '%1'").arg(u.Name), u.Row, u.Column);
            // FUses limits FindNative in ResolveName to routines of the listed libraries.
            FUses << u.Name;
        }
        for (auto& routine : FProgram.Routines) {
            const QString key = ScriptNameKey(routine->Name);
            // Names are compared by their ScriptNameKey, so two routines whose names give the same
            // key clash.
            if (FRoutines.contains(key))
                FailAt(QStringLiteral("Identifier redeclared: '%1'").arg(routine->Name), routine->Row,
                       routine->Column);
            FRoutines.insert(key, routine.get());
        }
        for (TConstDecl& c : FProgram.Consts) {
            CheckGlobalName(c.Name, c.Row, c.Column);
            // Only the folded value is kept, so later uses of the constant never re-evaluate its
            // expression.
            FGlobalConsts.insert(ScriptNameKey(c.Name), FoldConstant(*c.Value));
        }
        for (TVarDecl& v : FProgram.Vars) {
            CheckGlobalName(v.Name, v.Row, v.Column);
            TLocal info;
            // The slot is the index the type is about to take in GlobalTypes: the first global
            // gets 0, the second 1.
            info.Slot = int(FProgram.GlobalTypes.size());
            ResolveType(v.Type);
            info.Type = v.Type.Kind;
            info.Class = v.Type.Class;
            v.Slot = info.Slot;
            FProgram.GlobalTypes.push_back(info.Type);
            FGlobals.insert(ScriptNameKey(v.Name), info);
            // The initializer is resolved after the variable is registered, so it may name the
            // variable itself and every earlier global; FRoutine is still null here, so Result is
            // not bound.
            if (v.Init)
                ResolveExpr(*v.Init);
        }
        for (auto& routine : FProgram.Routines)
            ResolveRoutine(*routine);
        // With FRoutine null, Result, exit with a value and exception variables are refused in the
        // main block; the scope reset hides the last routine's parameters and variables.
        if (FProgram.Main) {
            FRoutine = nullptr;
            FScopes.clear();
            FScopes.emplace_back();
            ResolveStmt(*FProgram.Main);
        }
    }

private:
    // Throwing unwinds straight to ResolveScript, so nothing after the first error is checked.
    [[noreturn]] void FailAt(const QString& aMessage, int aRow, int aColumn) {
        throw TScriptSyntaxError{aMessage, aRow, aColumn};
    }

    // A global clashes with any routine, earlier global variable or earlier global constant;
    // engine constants, natives and classes are not checked, and script names hide them in
    // ResolveName.
    void CheckGlobalName(const QString& aName, int aRow, int aColumn) {
        const QString key = ScriptNameKey(aName);
        if (FRoutines.contains(key) || FGlobals.contains(key) || FGlobalConsts.contains(key))
            FailAt(QStringLiteral("Identifier redeclared: '%1'").arg(aName), aRow, aColumn);
    }

    // An empty type name means an untyped Variant; otherwise built-in simple types are tried
    // before engine classes, and anything else fails at the type's own position.
    void ResolveType(TTypeRef& aType) {
        if (aType.Name.isEmpty()) {
            aType.Kind = TTypeKind::Variant;
            return;
        }
        if (SimpleTypeKind(aType.Name, aType.Kind))
            return;
        if (const TScriptClass* c = FEngine.FindClass(aType.Name)) {
            aType.Kind = TTypeKind::Object;
            aType.Class = c;
            return;
        }
        FailAt(QStringLiteral("Unknown type '%1'").arg(aType.Name), aType.Row, aType.Column);
    }

    // Appends the type and returns the previous FrameSize, which keeps SlotTypes[i] describing
    // slot i. Needs FRoutine to be set.
    int NewSlot(TTypeKind aType) {
        FRoutine->SlotTypes.push_back(aType);
        return FRoutine->FrameSize++;
    }

    // Only the innermost scope and local constants are checked, so a local may hide a global or a
    // routine of the same name.
    void Declare(const QString& aName, const TLocal& aLocal, int aRow, int aColumn) {
        const QString key = ScriptNameKey(aName);
        if (FScopes.back().contains(key) || FLocalConsts.contains(key))
            FailAt(QStringLiteral("Identifier redeclared: '%1'").arg(aName), aRow, aColumn);
        FScopes.back().insert(key, aLocal);
    }

    // Frame layout: the result slot first (slot 0, which ResolveName relies on), then parameters
    // in order, then variables, then exception variables as the body meets them. Example: a
    // function with two parameters and one variable uses slots 0, 1, 2 and 3.
    void ResolveRoutine(TRoutine& aRoutine) {
        FRoutine = &aRoutine;
        FScopes.clear();
        FScopes.emplace_back();
        FLocalConsts.clear();
        FLoopDepth = 0;
        FHandlerDepth = 0;
        if (aRoutine.IsFunction) {
            ResolveType(aRoutine.ResultType);
            NewSlot(aRoutine.ResultType.Kind);
        }
        for (TParam& p : aRoutine.Params) {
            ResolveType(p.Type);
            TLocal local;
            local.IsRef = p.Mode == TParamMode::Var || p.Mode == TParamMode::Out;
            local.Type = p.Type.Kind;
            local.Class = p.Type.Class;
            // A var or out parameter's slot is typed Variant, while the name keeps the declared
            // type as its SlotType.
            local.Slot = NewSlot(local.IsRef ? TTypeKind::Variant : p.Type.Kind);
            p.Slot = local.Slot;
            Declare(p.Name, local, p.Row, p.Column);
        }
        // Constants are checked against the parameters already in scope and earlier constants;
        // variables declared next are checked against the constants by Declare.
        for (TConstDecl& c : aRoutine.Consts) {
            const QString key = ScriptNameKey(c.Name);
            if (FScopes.back().contains(key) || FLocalConsts.contains(key))
                FailAt(QStringLiteral("Identifier redeclared: '%1'").arg(c.Name), c.Row, c.Column);
            FLocalConsts.insert(key, FoldConstant(*c.Value));
        }
        for (TVarDecl& v : aRoutine.Vars) {
            ResolveType(v.Type);
            TLocal local;
            local.Type = v.Type.Kind;
            local.Class = v.Type.Class;
            local.Slot = NewSlot(local.Type);
            v.Slot = local.Slot;
            Declare(v.Name, local, v.Row, v.Column);
        }
        ResolveStmt(*aRoutine.Body);
    }

    // Searches from the innermost scope outwards, so an exception variable hides an outer local of
    // the same name.
    bool LookupLocal(const QString& aKey, TLocal& aLocal) const {
        for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
            const auto found = it->constFind(aKey);
            if (found != it->cend()) {
                aLocal = found.value();
                return true;
            }
        }
        return false;
    }

    void SetConstant(TExpr& aExpr, const TScriptValue& aValue) {
        aExpr.Target = TNameTarget::Constant;
        aExpr.Value = aValue;
    }

    // Binds a name; aAssign is True for the left side of ":=" (where a
    // function's own name stands for its result).
    void ResolveName(TExpr& aExpr, bool aAssign) {
        // The lookup order decides what hides what: locals, the function result, local constants,
        // globals, global constants, script routines, engine constants, used natives, engine
        // classes, and true and false last.
        const QString key = ScriptNameKey(aExpr.Name);
        TLocal local;
        if (LookupLocal(key, local)) {
            aExpr.Target = local.IsRef ? TNameTarget::LocalRef : TNameTarget::Local;
            aExpr.Slot = local.Slot;
            aExpr.SlotType = local.Type;
            aExpr.SlotClass = local.Class;
            return;
        }
        // Result always names slot 0 in a function unless a local is called so. The function's own
        // name means the result only on the left of ":="; elsewhere it binds to the routine, as a
        // recursive call.
        if (FRoutine && FRoutine->IsFunction &&
            (key == QLatin1String("result") || (aAssign && key == ScriptNameKey(FRoutine->Name)))) {
            aExpr.Target = TNameTarget::Local;
            aExpr.Slot = 0;
            aExpr.SlotType = FRoutine->ResultType.Kind;
            aExpr.SlotClass = FRoutine->ResultType.Class;
            return;
        }
        if (const auto c = FLocalConsts.constFind(key); c != FLocalConsts.cend())
            return SetConstant(aExpr, c.value());
        if (const auto g = FGlobals.constFind(key); g != FGlobals.cend()) {
            aExpr.Target = TNameTarget::Global;
            aExpr.Slot = g->Slot;
            aExpr.SlotType = g->Type;
            aExpr.SlotClass = g->Class;
            return;
        }
        if (const auto c = FGlobalConsts.constFind(key); c != FGlobalConsts.cend())
            return SetConstant(aExpr, c.value());
        if (const TRoutine* r = FRoutines.value(key)) {
            aExpr.Target = TNameTarget::Routine;
            aExpr.Routine = r;
            return;
        }
        // Engine constants come after script routines, so a script routine hides an engine
        // constant that has the same name.
        if (const TScriptValue* v = FEngine.FindConstant(aExpr.Name))
            return SetConstant(aExpr, *v);
        if (const TScriptRoutineDef* n = FEngine.FindNative(aExpr.Name, FUses)) {
            aExpr.Target = TNameTarget::Native;
            aExpr.Native = n;
            return;
        }
        if (const TScriptClass* c = FEngine.FindClass(aExpr.Name)) {
            aExpr.Target = TNameTarget::ClassRef;
            aExpr.Class = c;
            return;
        }
        if (key == QLatin1String("true"))
            return SetConstant(aExpr, TScriptValue::Boolean(true));
        if (key == QLatin1String("false"))
            return SetConstant(aExpr, TScriptValue::Boolean(false));
        FailAt(QStringLiteral("Unknown identifier '%1'").arg(aExpr.Name), aExpr.Row, aExpr.Column);
    }

    // Only names bound to storage count; member and index expressions are not variables here, so
    // they cannot be passed to var parameters or serve as loop variables.
    static bool IsVariable(const TExpr& aExpr) {
        return aExpr.Kind == TExprKind::Name &&
               (aExpr.Target == TNameTarget::Local || aExpr.Target == TNameTarget::LocalRef ||
                aExpr.Target == TNameTarget::Global);
    }

    void CheckArity(const TExpr& aAt, const QString& aName, int aGiven, int aMin, int aMax) {
        if (aGiven < aMin)
            FailAt(QStringLiteral("Not enough actual parameters for '%1'").arg(aName), aAt.Row, aAt.Column);
        if (aGiven > aMax)
            FailAt(QStringLiteral("Too many actual parameters for '%1'").arg(aName), aAt.Row, aAt.Column);
    }

    void CheckVarArg(const TExpr& aArg) {
        if (IsVariable(aArg))
            return;
        // Point at where the argument starts, not at an operator inside it.
        const TExpr* start = &aArg;
        // Follows Left operands down: for `x.y + 1` the walk goes from the Binary to the Member to
        // the name x, so the error points at x.
        while ((start->Kind == TExprKind::Binary || start->Kind == TExprKind::Member ||
                start->Kind == TExprKind::Index || start->Kind == TExprKind::Call) &&
               start->Left)
            start = start->Left.get();
        FailAt(QStringLiteral("Variable required"), start->Row, start->Column);
    }

    // Arguments of a call to a script or library routine known at compile time.
    void CheckCallArgs(const TExpr& aCallee, const std::vector<std::unique_ptr<TExpr>>& aArgs) {
        // Needs aCallee to be bound as Routine or Native. Script routines take exactly their
        // parameter count; natives accept from ArgCount - DefaultArgCount up to ArgCount, so
        // ArgCount 3 with one default allows 2 or 3 arguments.
        const int given = int(aArgs.size());
        if (aCallee.Target == TNameTarget::Routine) {
            const TRoutine& r = *aCallee.Routine;
            CheckArity(aCallee, r.Name, given, int(r.Params.size()), int(r.Params.size()));
            for (int i = 0; i < given; ++i)
                if (r.Params[std::size_t(i)].Mode == TParamMode::Var ||
                    r.Params[std::size_t(i)].Mode == TParamMode::Out)
                    CheckVarArg(*aArgs[std::size_t(i)]);
        } else {
            const TScriptRoutineDef& n = *aCallee.Native;
            CheckArity(aCallee, n.Name, given, n.ArgCount - n.DefaultArgCount, n.ArgCount);
            for (int i = 0; i < given; ++i)
                if (n.VarArgs.count(i))
                    CheckVarArg(*aArgs[std::size_t(i)]);
        }
    }

    void ResolveExpr(TExpr& aExpr) {
        switch (aExpr.Kind) {
        case TExprKind::Literal:
            return;
        case TExprKind::Name:
            ResolveName(aExpr, false);
            // A bare routine name is a call without parentheses, so a routine that needs
            // parameters fails the arity check here.
            if (aExpr.Target == TNameTarget::Routine || aExpr.Target == TNameTarget::Native)
                CheckCallArgs(aExpr, aExpr.Args);
            return;
        case TExprKind::Unary:
        case TExprKind::Binary:
            ResolveExpr(*aExpr.Left);
            if (aExpr.Right)
                ResolveExpr(*aExpr.Right);
            return;
        case TExprKind::Call: {
            TExpr& callee = *aExpr.Left;
            // Arguments are resolved first, so an error inside an argument is reported before one
            // about the callee.
            for (auto& a : aExpr.Args)
                ResolveExpr(*a);
            if (callee.Kind == TExprKind::Name) {
                // The callee is bound directly rather than through ResolveExpr, so arity is
                // checked against this call's arguments and not against the name's own Args.
                ResolveName(callee, false);
                if (callee.Target != TNameTarget::Routine && callee.Target != TNameTarget::Native)
                    FailAt(QStringLiteral("'%1' is not a routine").arg(callee.Name), callee.Row,
                           callee.Column);
                CheckCallArgs(callee, aExpr.Args);
            } else {
                ResolveExpr(*callee.Left); // a method: looked up on the object at run time
            }
            return;
        }
        case TExprKind::Member:
            // Only the object is resolved; the member name is not bound here.
            ResolveExpr(*aExpr.Left);
            return;
        case TExprKind::Index:
            ResolveExpr(*aExpr.Left);
            for (auto& a : aExpr.Args)
                ResolveExpr(*a);
            return;
        }
    }

    // Resolution runs first, so a constant may name anything known; folding then succeeds only for
    // literals, names bound as constants and operators on them, and variables or calls give
    // "Constant expression expected".
    TScriptValue FoldConstant(TExpr& aExpr) {
        ResolveExpr(aExpr);
        TScriptValue value;
        if (!TryFold(aExpr, value))
            FailAt(QStringLiteral("Constant expression expected"), aExpr.Row, aExpr.Column);
        return value;
    }

    bool TryFold(const TExpr& aExpr, TScriptValue& aValue) {
        switch (aExpr.Kind) {
        case TExprKind::Literal:
            aValue = aExpr.Value;
            return true;
        case TExprKind::Name:
            if (aExpr.Target != TNameTarget::Constant)
                return false;
            aValue = aExpr.Value;
            return true;
        case TExprKind::Unary:
        case TExprKind::Binary: {
            TScriptValue left, right;
            if (!TryFold(*aExpr.Left, left) || (aExpr.Right && !TryFold(*aExpr.Right, right)))
                return false;
            try {
                aValue = aExpr.Kind == TExprKind::Unary ? ApplyUnary(aExpr.Op, left)
                                                        : ApplyBinary(aExpr.Op, left, right);
            } catch (const TScriptError& e) {
                // An operator error raised while folding is reported as a syntax error at the
                // operator's position.
                FailAt(e.Message, aExpr.Row, aExpr.Column);
            }
            return true;
        }
        default:
            return false;
        }
    }

    void ResolveBody(std::vector<std::unique_ptr<TStmt>>& aList) {
        for (auto& s : aList)
            ResolveStmt(*s);
    }

    void ResolveStmt(TStmt& aStmt) {
        switch (aStmt.Kind) {
        case TStmtKind::Empty:
        case TStmtKind::Break:
        case TStmtKind::Continue:
            // FLoopDepth counts the enclosing loops within the current routine, so Break and
            // Continue are refused outside them.
            if (aStmt.Kind != TStmtKind::Empty && FLoopDepth == 0)
                FailAt(QStringLiteral("%1 outside a loop")
                           .arg(aStmt.Kind == TStmtKind::Break ? QStringLiteral("Break")
                                                               : QStringLiteral("Continue")),
                       aStmt.Row, aStmt.Column);
            return;
        case TStmtKind::Compound:
            ResolveBody(aStmt.Body);
            return;
        case TStmtKind::Assign: {
            TExpr& target = *aStmt.Target;
            if (target.Kind == TExprKind::Name) {
                // Binding with aAssign set lets a function's own name be assigned as its result;
                // routines, natives and constants are then refused by IsVariable.
                ResolveName(target, true);
                if (!IsVariable(target))
                    FailAt(QStringLiteral("Left side cannot be assigned to"), target.Row, target.Column);
            } else if (target.Kind == TExprKind::Member || target.Kind == TExprKind::Index) {
                ResolveExpr(target);
            } else {
                FailAt(QStringLiteral("Left side cannot be assigned to"), target.Row, target.Column);
            }
            // The value is resolved after the target, so an error in the target is reported first.
            ResolveExpr(*aStmt.Expr);
            return;
        }
        case TStmtKind::Call: {
            TExpr& target = *aStmt.Target;
            ResolveExpr(target);
            // A statement must call something: a call, a member or a bare routine name. `x;` for a
            // variable x fails.
            const bool callable = target.Kind == TExprKind::Call || target.Kind == TExprKind::Member ||
                                  (target.Kind == TExprKind::Name && (target.Target == TNameTarget::Routine ||
                                                                      target.Target == TNameTarget::Native));
            if (!callable)
                FailAt(QStringLiteral("Statement expected but expression found"), target.Row, target.Column);
            return;
        }
        case TStmtKind::If:
            ResolveExpr(*aStmt.Expr);
            ResolveStmt(*aStmt.Then);
            if (aStmt.ElseStmt)
                ResolveStmt(*aStmt.ElseStmt);
            return;
        case TStmtKind::While:
            ResolveExpr(*aStmt.Expr);
            ++FLoopDepth;
            ResolveStmt(*aStmt.Then);
            --FLoopDepth;
            return;
        case TStmtKind::Repeat:
            ++FLoopDepth;
            ResolveBody(aStmt.Body);
            --FLoopDepth;
            // The until condition is resolved after the depth is restored; it is an expression and
            // cannot hold a Break.
            ResolveExpr(*aStmt.Expr);
            return;
        case TStmtKind::For: {
            TExpr& var = *aStmt.Target;
            // Bound with aAssign false, so a function's own name cannot be the control variable,
            // though Result can.
            ResolveName(var, false);
            if (!IsVariable(var))
                FailAt(QStringLiteral("For loop control variable must be a variable"), var.Row, var.Column);
            ResolveExpr(*aStmt.Expr);
            ResolveExpr(*aStmt.Limit);
            ++FLoopDepth;
            ResolveStmt(*aStmt.Then);
            --FLoopDepth;
            return;
        }
        case TStmtKind::Case:
            ResolveExpr(*aStmt.Expr);
            for (TCaseBranch& b : aStmt.Branches) {
                for (TCaseLabel& l : b.Labels) {
                    // Each label is folded and the value stored on the label expression itself,
                    // marked as a constant.
                    SetConstant(*l.Low, FoldConstant(*l.Low));
                    if (l.High)
                        SetConstant(*l.High, FoldConstant(*l.High));
                }
                ResolveStmt(*b.Body);
            }
            ResolveBody(aStmt.Else);
            return;
        case TStmtKind::TryExcept:
            ResolveBody(aStmt.Body);
            // The depth stays raised through the handlers and the else part, so a bare raise is
            // accepted in both.
            ++FHandlerDepth;
            for (TExceptHandler& h : aStmt.Handlers) {
                h.Class = FEngine.FindClass(h.ClassName);
                if (!h.Class || !h.Class->InheritsFrom(FEngine.ExceptionClass()))
                    FailAt(QStringLiteral("Unknown exception class '%1'").arg(h.ClassName), h.Row, h.Column);
                // Each handler gets its own scope, and its variable is inserted without Declare,
                // so it may hide any outer name; its slot is new and stays in the frame.
                FScopes.emplace_back();
                if (!h.VarName.isEmpty()) {
                    // NewSlot needs a routine frame, so the main block cannot bind exception
                    // variables.
                    if (!FRoutine)
                        FailAt(QStringLiteral("Exception variables need a routine"), h.Row, h.Column);
                    TLocal local;
                    local.Type = TTypeKind::Object;
                    local.Class = h.Class;
                    local.Slot = NewSlot(TTypeKind::Object);
                    h.Slot = local.Slot;
                    FScopes.back().insert(ScriptNameKey(h.VarName), local);
                }
                ResolveStmt(*h.Body);
                FScopes.pop_back();
            }
            ResolveBody(aStmt.Else);
            --FHandlerDepth;
            return;
        case TStmtKind::TryFinally:
            ResolveBody(aStmt.Body);
            ResolveBody(aStmt.Else);
            return;
        case TStmtKind::Raise:
            if (aStmt.Expr)
                ResolveExpr(*aStmt.Expr);
            else if (FHandlerDepth == 0)
                FailAt(QStringLiteral("Re-raising an exception is only allowed in an exception handler"),
                       aStmt.Row, aStmt.Column);
            return;
        case TStmtKind::Exit:
            if (aStmt.Expr) {
                if (!FRoutine || !FRoutine->IsFunction)
                    FailAt(QStringLiteral("Exit with a value is only allowed in a function"), aStmt.Row,
                           aStmt.Column);
                ResolveExpr(*aStmt.Expr);
                // Exit with a value gets a Target naming the result slot 0, typed like the
                // function result, so the value goes where Result is read from.
                auto result = std::make_unique<TExpr>(TExprKind::Name, aStmt.Row, aStmt.Column);
                result->Name = QStringLiteral("Result");
                result->Target = TNameTarget::Local;
                result->Slot = 0;
                result->SlotType = FRoutine->ResultType.Kind;
                result->SlotClass = FRoutine->ResultType.Class;
                aStmt.Target = std::move(result);
            }
            return;
        }
    }

    TProgram& FProgram;
    const TScriptEngine& FEngine;
    QStringList FUses;
    // Points into FProgram.Routines, so these pointers live as long as the program does.
    QHash<QString, TRoutine*> FRoutines;
    QHash<QString, TLocal> FGlobals;
    QHash<QString, TScriptValue> FGlobalConsts;
    // Null while globals and the main block are resolved; set for the routine being resolved.
    TRoutine* FRoutine = nullptr;
    // A stack of scopes: the base scope holds parameters and variables, and each exception handler
    // pushes one more.
    std::vector<QHash<QString, TLocal>> FScopes;
    QHash<QString, TScriptValue> FLocalConsts;
    int FLoopDepth = 0;
    int FHandlerDepth = 0;
};

} // namespace

// Returns true on success; otherwise copies the first error's message, row and column into aError
// and returns false, leaving the tree partly annotated.
bool ResolveScript(TProgram& aProgram, const TScriptEngine& aEngine, TScriptSyntaxError& aError) {
    try {
        TResolver(aProgram, aEngine).Run();
        return true;
    } catch (const TScriptSyntaxError& e) {
        aError = e;
        return false;
    }
}

} // namespace trawlex
