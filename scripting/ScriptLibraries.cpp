#include "scripting/ScriptLibraries.h"

#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

void TSearchSettingsLibrary::Init() {
    FScriptDetails = nullptr;
    // The script goes on to its end; the search run stops at its next abort test.
    DefineMethod(QStringLiteral("AbortSearch"), 0, TScriptResultType::None, [this](TScriptCall&) {
        if (FScriptDetails)
            FScriptDetails->SetAborted();
    });
}

void TScriptLibraries::AddLibraries(TScriptEngine* aScriptEngine, TScriptDetails* aScriptDetails) {
    if (!aScriptEngine)
        return;
    if (auto* settings = aScriptEngine->AddLibrary<TSearchSettingsLibrary>(true))
        settings->FScriptDetails = aScriptDetails;
}

} // namespace trawlex
