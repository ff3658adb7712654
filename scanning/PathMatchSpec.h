#pragma once
// The shell's wildcard masks, as the filter chain applies them to names, path
// parts and extensions, and as the find functions apply them to a folder's entries.
//
// One mask is one pattern (a ";" is an ordinary character), matched against
// the whole text:
// - Leading blanks (U+0020) of the mask are ignored; all other blanks count.
// - "*" matches any run of characters, none included, path delimiters included.
// - "?" matches exactly one character, also at the end of the mask: "ab?" does
//   not match "ab".
// - A mask ending in "*.*" ends as if in "*": "*.*" matches every name, with or
//   without a dot, and "a*.*" matches "abc".
// - Every other "." is an ordinary character: "*." matches only names that end
//   in a dot and "name.*" does not match "name" (the command prompt's rules for
//   dots do not apply).
// - Other characters match themselves with letters compared case-blind (simple
//   case folding); a surrogate pair is one character.
// - An empty mask (or one of blanks only) matches only the empty text.
// Matching allocates nothing and takes at most length(text) x length(mask) steps.

#include <QStringView>

namespace trawlex {

class TStringList;

bool PathMatchSpec(QStringView aText, QStringView aMask);

// True when aText matches one of the masks, tried in list order; False for an
// empty list.
bool MatchesAnySpec(QStringView aText, const TStringList& aMasks);

} // namespace trawlex
