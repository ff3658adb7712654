#pragma once
// The values a script computes with: empty, Boolean, 64-bit integer, real,
// date-time, text (UTF-16) and object references, with the conversions the
// language applies between them. Objects are reference counted; a freed
// object reads as nil, so a script never reaches released memory.

#include <cstdint>
#include <utility>

#include <QString>

namespace trawlex {

class TScriptClass;

// An error raised by native code or a conversion; the interpreter turns it
// into a script exception of the named class at the current position.
struct TScriptError {
    QString ClassName;
    QString Message;
};

[[noreturn]] void RaiseScriptError(const QString& aClassName, const QString& aMessage);

class TScriptObject {
public:
    explicit TScriptObject(const TScriptClass* aClass) : FClass(aClass) {}
    virtual ~TScriptObject() = default;
    TScriptObject(const TScriptObject&) = delete;
    TScriptObject& operator=(const TScriptObject&) = delete;

    const TScriptClass* Class() const { return FClass; }
    bool Freed() const { return FFreed; }
    // The script's Free: the object's own data goes at once; references that
    // remain read as nil from then on.
    void Free() {
        if (!FFreed) {
            FFreed = true;
            OnFree();
        }
    }

    void AddRef() { ++FRefCount; }
    void Release() {
        if (--FRefCount == 0)
            delete this;
    }

protected:
    virtual void OnFree() {}

private:
    const TScriptClass* FClass;
    int FRefCount = 0;
    bool FFreed = false;
};

// An owning reference to a script object (null for nil).
class TObjectRef {
public:
    TObjectRef() = default;
    explicit TObjectRef(TScriptObject* aObject) : FObject(aObject) {
        if (FObject)
            FObject->AddRef();
    }
    TObjectRef(const TObjectRef& aOther) : TObjectRef(aOther.FObject) {}
    TObjectRef(TObjectRef&& aOther) noexcept : FObject(std::exchange(aOther.FObject, nullptr)) {}
    TObjectRef& operator=(TObjectRef aOther) noexcept {
        std::swap(FObject, aOther.FObject);
        return *this;
    }
    ~TObjectRef() {
        if (FObject)
            FObject->Release();
    }
    // Nil for a freed object.
    TScriptObject* Get() const { return FObject && !FObject->Freed() ? FObject : nullptr; }
    void Reset() { *this = TObjectRef(); }

private:
    TScriptObject* FObject = nullptr;
};

enum class TValueKind : std::uint8_t { Empty, Boolean, Integer, Real, DateTime, String, Object };

class TScriptValue {
public:
    TScriptValue() { FData.Int = 0; }
    TScriptValue(const TScriptValue& aOther);
    TScriptValue(TScriptValue&& aOther) noexcept;
    TScriptValue& operator=(const TScriptValue& aOther);
    TScriptValue& operator=(TScriptValue&& aOther) noexcept;
    ~TScriptValue() {
        if (FKind == TValueKind::Object && FData.Object)
            FData.Object->Release();
    }

    static TScriptValue Boolean(bool aValue);
    static TScriptValue Integer(std::int64_t aValue);
    static TScriptValue Real(double aValue);
    static TScriptValue DateTime(double aValue);
    static TScriptValue String(QString aValue);
    static TScriptValue Object(TScriptObject* aObject);
    static TScriptValue Nil() { return Object(nullptr); }

    TValueKind Kind() const { return FKind; }
    bool IsEmpty() const { return FKind == TValueKind::Empty; }
    bool IsNumber() const {
        return FKind == TValueKind::Integer || FKind == TValueKind::Real || FKind == TValueKind::DateTime;
    }
    // Raw access; the kind must match.
    bool AsBool() const { return FData.Bool; }
    std::int64_t AsInt() const { return FData.Int; }
    double AsDouble() const { return FData.Real; }
    const QString& AsString() const { return FString; }
    // The object, or nullptr for nil, a freed object and a value of another kind.
    TScriptObject* AsObject() const {
        return FKind == TValueKind::Object && FData.Object && !FData.Object->Freed() ? FData.Object : nullptr;
    }
    TObjectRef ObjectRef() const { return TObjectRef(AsObject()); }

    // The language's conversions; a value that does not convert raises an
    // EConvertError (texts) or EVariantError (other kinds).
    bool ToBoolean() const;
    std::int64_t ToInteger() const;
    double ToReal() const;
    QString ToString() const;

    // "Empty", "Boolean", "Integer", "Real", "DateTime", "String", "Object".
    QString KindName() const { return KindName(FKind); }
    static QString KindName(TValueKind aKind);

private:
    TValueKind FKind = TValueKind::Empty;
    union {
        bool Bool;
        std::int64_t Int;
        double Real;
        TScriptObject* Object;
    } FData;
    QString FString;
};

// Number formatting shared by ToString and the printing routines: integral
// reals without a point, others with up to 15 significant digits.
QString FormatScriptReal(double aValue);
// A date-time value as "yyyy-mm-dd hh:nn:ss" (".zzz" when it has milliseconds).
QString FormatScriptDateTime(double aValue);
// Reads an integer text: optional sign, decimal digits or $, x, 0x and hex digits.
bool ParseScriptInteger(QStringView aText, std::int64_t& aValue);

} // namespace trawlex
