#include "scripting/ScriptLibraries.h"

#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

void TScriptLibraries::AddLibraries(TScriptEngine* aScriptEngine, TScriptDetails* aScriptDetails) {
    if (!aScriptEngine)
        return;
    aScriptEngine->AddLibrary<TDateUtils>(true);
    aScriptEngine->AddLibrary<TStringUtils>(true);
    aScriptEngine->AddLibrary<TVersionUtils>(true);
    aScriptEngine->AddLibrary<TFilenameUtils>(true);
    aScriptEngine->AddLibrary<TFileUtils>(true);
    aScriptEngine->AddLibrary<TRegEx>(true);
    // Init cleared the field, so it is set after it, and again on every call.
    if (auto* settings = aScriptEngine->AddLibrary<TSearchSettingsLibrary>(true))
        settings->FScriptDetails = aScriptDetails;
}

} // namespace trawlex
