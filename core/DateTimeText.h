#pragma once
// The date texts of the settings file and of saved searches: the date-time as
// 19 digits (year, month, day, hour, minute, second, five-digit milliseconds),
// passed through the program's own reversible byte scrambler and written as
// blank-separated decimal byte values. Independent of the locale.

#include <cstdint>

#include <QString>

#include "platform/WinTypes.h"

namespace trawlex {

// Rotates the 8 bits of Value by Count modulo 8 (the remainder keeps the sign
// of Count): right for a non-negative remainder, left for a negative one.
std::uint8_t RotateByte(std::uint8_t value, int count);

// Encoding: the UTF-8 bytes of Value, scrambled, as decimal numbers separated
// by single blanks. Decoding: such a list back to the text (items that are not
// numbers count as 0), trimmed of surrounding blanks and control characters.
QString ScrambleText(const QString& value, bool encode);

// The scrambled date text; empty for a value outside the years 1 to 9999.
QString EncodeDateTimeText(TDate value);
// The date-time of a scrambled date text; Default on any failure.
TDate DecodeDateTimeText(const QString& text, TDate defaultValue);

} // namespace trawlex
