/*
 * Owns the engine, the script details bound to it and the drive runners. It builds them in that
 * order and releases them in reverse. The runners learn whether the script box is ticked through a
 * callback that stays False until AttachEditor supplies one.
 */
#include "scripting/ScriptSession.h"

#include "scripting/DriveScriptRunners.h"
#include "scripting/ScrMemo.h"
#include "scripting/ScriptDetails.h"

namespace trawlex {

TScriptSession::TScriptSession(const TSearchSettings* aSettings)
    : FEngine(std::make_unique<TScriptEngine>()), FDetails(std::make_unique<TScriptDetails>(FEngine.get(), nullptr)) {
    FDetails->SetSearchSettings(aSettings);
    FRunners = std::make_unique<TDriveScriptRunners>(*FDetails,
                                                     [this] { return FScriptBoxTicked && FScriptBoxTicked(); });
}

TScriptSession::~TScriptSession() {
    // The runners and details refer to the engine: they go first.
    FRunners.reset();
    FDetails.reset();
}

void TScriptSession::AttachEditor(TScrMemo* aEditor, std::function<bool()> aScriptBoxTicked) {
    FDetails->SetScriptEditor(aEditor);
    FScriptBoxTicked = std::move(aScriptBoxTicked);
}

bool TScriptSession::Compile() {
    return FDetails->Compile();
}

TScriptRunResult TScriptSession::RunTest() {
    return FEngine->ExecuteSubroutine(QStringLiteral("__Test__"));
}

bool TScriptSession::OffersEntryPoints() const {
    const TScriptDetails& d = *FDetails;
    return d.HasInclude() || d.HasDoPostFiltering() || d.HasPostInclude() || d.HasPostIncludeEx() ||
           d.HasSearchBegin() || d.HasSearchEnd() || d.HasTestProcedure();
}

} // namespace trawlex
