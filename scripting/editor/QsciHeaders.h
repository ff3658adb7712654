#pragma once
// The code editor's headers. They use the "signals" and "slots" keywords,
// which this build turns off (QT_NO_KEYWORDS); they are spelled out here.

#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots
