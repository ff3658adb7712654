/*
 * Runs the script's entry points for one search and turns their results into plain answers. Each
 * Execute method first asks Takes whether the script runs at all. It then builds the entry point's
 * arguments and goes through Call, which counts failures per entry point in FFailures. A failed
 * call or an unusable result becomes that method's fixed answer. ExecutePrepare zeroes the counts,
 * so it has to come first in a search for ScriptFailureNote to cover that search alone.
 */
#include "scripting/DriveScriptRunners.h"

#include "core/LocaleFormats.h"
#include "platform/FileTimes.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

namespace {

// Indexed by TEntryPoint, so the order must match the enum: epSearchBegin (0) names "SearchBegin",
// and so on up to epPostInclude (5), which names "PostInclude".
const char* const EntryPointNames[] = {"SearchBegin",     "Include",       "SearchEnd",
                                       "DoPostFiltering", "PostIncludeEx", "PostInclude"};

} // namespace

TDriveScriptRunners::TDriveScriptRunners(TScriptDetails& aScriptDetails,
                                         std::function<bool()> aScriptBoxTicked)
    : FScriptDetails(aScriptDetails), FScriptBoxTicked(std::move(aScriptBoxTicked)) {}

bool TDriveScriptRunners::Takes(bool aHasEntryPoint) const {
    // Asked for every entry of a search: the box, a widget, is read last.
    return aHasEntryPoint && FScriptDetails.Compiled() && FScriptBoxTicked && FScriptBoxTicked();
}

bool TDriveScriptRunners::Call(TEntryPoint aEntryPoint, std::span<TScriptValue> aArgs,
                               TScriptValue* aResult) {
    // A reference into FFailures, so the increment below changes the stored count and the next
    // call of this entry point no longer shows its error.
    int& failures = FFailures[std::size_t(aEntryPoint)];
    // The error of an entry point is shown once per search, not once per item.
    const TScriptRunResult run = FScriptDetails.ScriptEngine()->ExecuteSubroutine(
        QString::fromLatin1(EntryPointNames[aEntryPoint]), aArgs, failures == 0);
    // On failure aResult is left untouched; callers start from a default TScriptValue and never
    // read it when False comes back.
    if (!run.Ok) {
        // A script the user stopped did not fail.
        if (!run.Stopped)
            ++failures;
        return false;
    }
    if (aResult)
        *aResult = run.Value;
    return true;
}

void TDriveScriptRunners::ExecutePrepare() {
    // Counts are cleared before Prepare, so failures of an earlier search never reach this
    // search's note.
    FFailures.fill(0);
    FScriptDetails.Prepare();
}

void TDriveScriptRunners::ExecuteBeginScript(const QString& aPath, bool aWindowsSearch) {
    if (!Takes(FScriptDetails.HasSearchBegin()))
        return;
    TScriptValue args[] = {TScriptValue::String(aPath), TScriptValue::Boolean(aWindowsSearch)};
    // SearchBegin's own result is ignored; only its failure count matters.
    Call(epSearchBegin, args, nullptr);
}

// The ten values go to the script in this fixed order. A failed call, or a result that cannot
// become a Boolean, answers True, so the item stays.
bool TDriveScriptRunners::ItemVerdict(TEntryPoint aEntryPoint, const TTreeData& aData) {
    TScriptValue args[] = {
        TScriptValue::String(aData.Filename),
        TScriptValue::String(aData.DOSFilename),
        TScriptValue::Integer(aData.CachedSize),
        TScriptValue::Integer(std::int64_t(aData.Attr)),
        TScriptValue::DateTime(FileTimeToLocalDateTime(aData.TimeCreation)),
        TScriptValue::DateTime(FileTimeToLocalDateTime(aData.TimeLastAccess)),
        TScriptValue::DateTime(FileTimeToLocalDateTime(aData.TimeLastWrite)),
        TScriptValue::Integer(aData.Streams),
        TScriptValue::String(aData.Hash),
        TScriptValue::String(aData.Version),
    };
    TScriptValue result;
    if (!Call(aEntryPoint, args, &result))
        return true;
    try {
        return result.ToBoolean();
    } catch (const TScriptError&) {
        return true;
    }
}

bool TDriveScriptRunners::ExecuteIncludeScript(const TTreeData* aData) {
    // A null item or a script that does not take part also answers True, keeping the item.
    if (!aData || !Takes(FScriptDetails.HasInclude()))
        return true;
    return ItemVerdict(epInclude, *aData);
}

bool TDriveScriptRunners::ExecutePostIncludeScript(const TTreeData* aData) {
    if (!aData || !Takes(FScriptDetails.HasPostInclude()))
        return true;
    return ItemVerdict(epPostInclude, *aData);
}

void TDriveScriptRunners::ExecuteEndScript() {
    if (Takes(FScriptDetails.HasSearchEnd()))
        Call(epSearchEnd, {}, nullptr);
}

// Unlike the item runners, every fallback here answers False: not taking part, a failed call and a
// non-Boolean result.
bool TDriveScriptRunners::ExecuteDoPostFiltering() {
    if (!Takes(FScriptDetails.HasDoPostFiltering()))
        return false;
    TScriptValue result;
    if (!Call(epDoPostFiltering, {}, &result))
        return false;
    try {
        return result.ToBoolean();
    } catch (const TScriptError&) {
        return false;
    }
}

bool TDriveScriptRunners::ExecutePostIncludeEx(std::shared_ptr<TScriptFileList>& aList) {
    // Reset before any early return, so a False answer never leaves a list from an earlier call in
    // aList.
    aList.reset();
    if (!Takes(FScriptDetails.HasPostIncludeEx()))
        return false;
    // One empty value that the script may fill; args[0] is read back after the call only when the
    // answer is True.
    TScriptValue args[1];
    TScriptValue result;
    if (!Call(epPostIncludeEx, args, &result))
        return false;
    bool keep = false;
    try {
        keep = result.ToBoolean();
    } catch (const TScriptError&) {
        return false;
    }
    // The shared_ptr's deleter does nothing to the object; it only carries a TObjectRef, which is
    // released together with the last shared_ptr.
    if (keep) {
        // A freed list or anything that is no list hands back nothing; the
        // list stays alive as long as the search holds it.
        if (auto* list = dynamic_cast<TFileList*>(args[0].AsObject()))
            aList = std::shared_ptr<TScriptFileList>(list, [hold = TObjectRef(list)](TScriptFileList*) {});
    }
    return keep;
}

QString TDriveScriptRunners::ScriptFailureNote() const {
    QStringList parts;
    // Only counts above 1 are noted, since the first failure was shown already: four failures of
    // Include give "3 in Include".
    for (std::size_t i = 0; i < FFailures.size(); ++i)
        if (FFailures[i] > 1)
            parts << QStringLiteral("%1 in %2")
                         .arg(FormatNumber0(FFailures[i] - 1), QLatin1String(EntryPointNames[i]));
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("script errors not shown: ") + parts.join(QStringLiteral(", "));
}

bool TDriveScriptRunners::ScriptAborted() const {
    return FScriptDetails.Aborted();
}

} // namespace trawlex
