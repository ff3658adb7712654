#include "scripting/engine/Run.h"
#include "search/ScriptRunners.h"
#include "criteria/ScriptPage.h"
