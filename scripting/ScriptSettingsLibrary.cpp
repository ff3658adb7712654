/*
 * The SearchSettings library: argument-free getters and one-argument indexed getters over the
 * search description, plus AbortSearch. Three local helpers register the kinds: get wraps any
 * value, flag reads a bool member, and indexed fetches one list entry by a script integer. Each
 * routine finds its record at call time through the settings lambda. A FScriptDetails set after
 * Init therefore reaches routines that are already defined.
 */
#include <limits>

#include "core/SearchSettings.h"
#include "scripting/ScriptDetails.h"
#include "scripting/ScriptLibraries.h"

namespace trawlex {

namespace {

using R = TScriptResultType;

// A negative or too-large index gives an empty text. The 64-bit index is checked before narrowing,
// so 4294967296 does not wrap to entry 0.
QString EntryOf(const QStringList& aList, std::int64_t aIndex) {
    return aIndex >= 0 && aIndex < aList.size() ? aList[qsizetype(aIndex)] : QString();
}

QString EntryOf(const TStringList& aList, std::int64_t aIndex) {
    return aIndex >= 0 && aIndex < aList.Count() ? aList.Strings(int(aIndex)) : QString();
}

} // namespace

void TSearchSettingsLibrary::Init() {
    FScriptDetails = nullptr;
    // Every call reads the live record: a script sees the search that runs,
    // or outside a search the current description.
    const auto settings = [this]() -> const TSearchSettings& {
        // This record is built once by ResetSearchSettings and shared by every instance. It is
        // used when there are no script details or they hold no settings.
        static const TSearchSettings none = [] {
            TSearchSettings s;
            ResetSearchSettings(s);
            return s;
        }();
        const TSearchSettings* s = FScriptDetails ? FScriptDetails->SearchSettings() : nullptr;
        return s ? *s : none;
    };
    using TGetter = std::function<TScriptValue(const TSearchSettings&)>;
    // The registered routine copies settings and the getter, so it still works after Init returns.
    // The helpers capture by reference and are used only during Init.
    const auto get = [&](const char* aName, R aResult, TGetter aGetter) {
        DefineMethod(QString::fromLatin1(aName), 0, aResult, [settings, aGetter](TScriptCall& aCall) {
            aCall.ReturnOutputArg(aGetter(settings()));
        });
    };
    using TIndexed = std::function<QString(const TSearchSettings&, std::int64_t)>;
    // An index outside the list gives an empty text, as EntryOf decides.
    const auto indexed = [&](const char* aName, TIndexed aGetter) {
        DefineMethod(
            QString::fromLatin1(aName), 1, R::String,
            [settings, aGetter](TScriptCall& aCall) {
                const std::int64_t index = aCall.GetInputArgAsInteger(0);
                aCall.ReturnOutputArg(TScriptValue::String(aGetter(settings(), index)));
            },
            0, QStringLiteral("Index"));
    };
    // Turns a pointer to a bool member into a Variant routine that returns the member as a
    // Boolean.
    const auto flag = [&](const char* aName, bool TSearchSettings::*aField) {
        get(aName, R::Variant, [aField](const TSearchSettings& s) { return TScriptValue::Boolean(s.*aField); });
    };
    // count wraps an int as a script Integer, and date hands the stored double out as a Real.
    const auto count = [](int aCount) { return TScriptValue::Integer(aCount); };
    const auto date = [](double aValue) { return TScriptValue::Real(aValue); };

    get("SS_SearchPaths", R::Integer, [=](const TSearchSettings& s) { return count(int(s.SearchPath.size())); });
    indexed("SS_SearchPath", [](const TSearchSettings& s, std::int64_t i) { return EntryOf(s.SearchPath, i); });
    flag("SS_SearchPathsAreRegEx", &TSearchSettings::SearchPathIsRegEx);
    get("SS_RegExDrives", R::String, [](const TSearchSettings& s) {
        // The drive text is reported only for regular-expression paths; otherwise it is empty,
        // whatever the field holds.
        return TScriptValue::String(s.SearchPathIsRegEx ? s.RegExDrives : QString());
    });
    get("SS_FilenameFilters", R::Integer, [=](const TSearchSettings& s) { return count(s.FilenameFilters.Count()); });
    indexed("SS_FilenameFilter",
            [](const TSearchSettings& s, std::int64_t i) { return EntryOf(s.FilenameFilters, i); });
    get("SS_PathFilters", R::Integer, [=](const TSearchSettings& s) { return count(s.PathFilters.Count()); });
    indexed("SS_PathFilter", [](const TSearchSettings& s, std::int64_t i) { return EntryOf(s.PathFilters, i); });
    flag("SS_SlowSearch", &TSearchSettings::SlowSearch);
    flag("SS_DrivesAB", &TSearchSettings::DrivesAB);
    get("SS_MinSize", R::Int64, [](const TSearchSettings& s) {
        // Without a limit, the extreme 64-bit value comes back. A script test such as Size >=
        // SS_MinSize and Size <= SS_MaxSize then passes every size.
        return TScriptValue::Integer(s.HaveMinSize ? s.MinSizeBytes : std::numeric_limits<std::int64_t>::min());
    });
    get("SS_MaxSize", R::Int64, [](const TSearchSettings& s) {
        return TScriptValue::Integer(s.HaveMaxSize ? s.MaxSizeBytes : std::numeric_limits<std::int64_t>::max());
    });
    flag("SS_HaveMinSize", &TSearchSettings::HaveMinSize);
    flag("SS_HaveMaxSize", &TSearchSettings::HaveMaxSize);
    flag("SS_HaveMinModDate", &TSearchSettings::HaveMinMDate);
    flag("SS_HaveMaxModDate", &TSearchSettings::HaveMaxMDate);
    get("SS_MinModDate", R::Float, [=](const TSearchSettings& s) { return date(s.MinMDate); });
    get("SS_MaxModDate", R::Float, [=](const TSearchSettings& s) { return date(s.MaxMDate); });
    flag("SS_HaveMinCreateDate", &TSearchSettings::HaveMinCDate);
    flag("SS_HaveMaxCreateDate", &TSearchSettings::HaveMaxCDate);
    get("SS_MinCreateDate", R::Float, [=](const TSearchSettings& s) { return date(s.MinCDate); });
    get("SS_MaxCreateDate", R::Float, [=](const TSearchSettings& s) { return date(s.MaxCDate); });
    get("SS_IncludeExtensions", R::Integer, [=](const TSearchSettings& s) { return count(s.TotalExtInc.Count()); });
    get("SS_ExcludeExtensions", R::Integer, [=](const TSearchSettings& s) { return count(s.TotalExtExc.Count()); });
    indexed("SS_IncludeExtension", [](const TSearchSettings& s, std::int64_t i) { return EntryOf(s.TotalExtInc, i); });
    indexed("SS_ExcludeExtension", [](const TSearchSettings& s, std::int64_t i) { return EntryOf(s.TotalExtExc, i); });
    get("SS_HashType", R::Integer, [=](const TSearchSettings& s) { return count(int(s.HashType)); });
    flag("SS_DuplicatesOnly", &TSearchSettings::OnlyDupes);
    get("SS_Attrs", R::Int64, [](const TSearchSettings& s) { return TScriptValue::Integer(s.Attribs); });
    get("SS_AttrsChoice", R::Integer, [=](const TSearchSettings& s) { return count(int(s.AttribsChoice)); });
    get("SS_SearchString", R::String, [](const TSearchSettings& s) { return TScriptValue::String(s.SearchString); });
    flag("SS_SearchStringIsRegEx", &TSearchSettings::IsRegEx);
    flag("SS_SearchStringDeepSearch", &TSearchSettings::IsDeepSearch);
    flag("SS_SearchStringCaseSensitive", &TSearchSettings::CaseSensitive);
    flag("SS_GetVersion", &TSearchSettings::GetVersion);
    flag("SS_GetMP3", &TSearchSettings::GetMp3);
    flag("SS_IgnoreFolders", &TSearchSettings::IgnoreFolders);
    flag("SS_IgnoreFiles", &TSearchSettings::IgnoreFiles);
    // The script goes on to its end; the search run stops at its next abort test.
    DefineMethod(QStringLiteral("AbortSearch"), 0, R::None, [this](TScriptCall&) {
        // Without script details the call does nothing.
        if (FScriptDetails)
            FScriptDetails->SetAborted();
    });
}

} // namespace trawlex
