#pragma once
// The lists a search description derives from what the user typed and
// chose: the wildcard masks of the name and path filters and the total
// extension lists (typed extensions plus those of the chosen file kinds).
// The search run reads only these, so they are made anew before every search.

#include <QString>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"

namespace trawlex {

// The wildcard masks of a filter text: blanks separate masks, "OR" between
// them is filler, double quotes keep blanks inside a mask, single quotes also
// keep the mask exact; a plain word w becomes "*w*".
void TokenizeFilter(const QString& aFilter, TStringList& aList);

// Derives FilenameFilters, PathFilters (expert layout only), TotalExtInc and
// TotalExtExc of aSettings. In the easy layout a search for text looks only
// into the documents kind's extensions.
void PostProcessSearchSettings(TSearchSettings& aSettings, bool aEasyMode, const TFileKindList& aKinds);

} // namespace trawlex
