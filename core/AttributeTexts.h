#pragma once
// Readable forms of file attribute bits: names for hints, letters for cells.

#include <cstdint>

#include <QString>

namespace trawlex {

// Comma-separated names of the set attributes ("Archive,Read-Only"); empty
// when none of the named bits is set.
QString AttributesToNames(std::uint32_t attr);

// One letter per set attribute ("AR"); "-" for 0, empty when only bits
// without a letter are set.
QString AttributesToLetters(std::uint32_t attr);

} // namespace trawlex
