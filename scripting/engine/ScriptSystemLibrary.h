#pragma once
// The routines every script has without a "uses" clause: text, number and
// conversion routines, Inc and Dec, Assigned, Now and WriteLn (which prints
// through the host's callback).

#include "scripting/engine/ScriptNative.h"

namespace trawlex {

class TScriptSystemLibrary : public TScriptLibrary {
public:
    void Init() override;
    QString LibraryName() const override { return QStringLiteral("System"); }
};

} // namespace trawlex
