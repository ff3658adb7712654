#pragma once
// The size boxes of the search window: a number and a unit ("bytes", "KB",
// "MB", "GB"), and the byte counts the search record holds.

#include <cstdint>

#include <QString>
#include <QStringList>

namespace trawlex {

inline const QString SSizeBoxNotANumber =
    QStringLiteral("The %1 file size is not a whole number from 0 to 9223372036854775807: \"%2\"");

// The unit box's items; the item index is the unit.
const QStringList& SizeUnitTexts();

// aValue times the unit's factor (1024 to the power of the unit) for the units
// 1, 2 and 3; aValue itself for any other unit (0, or -1 of an empty unit box).
// A product beyond the 64-bit range gives the largest (or smallest) value.
std::int64_t SizeToBytes(int aUnit, std::int64_t aValue);

// The unit to show aBytes in: 0 and below give 0 "KB"; else the largest unit
// whose factor divides aBytes exactly, or "bytes". aValue receives the number.
int BytesToSizeUnit(std::int64_t& aValue, std::int64_t aBytes);

// The number of a size box's text, read as the command line reads a size: its
// 64-bit decimal value, 0 when the text is not a valid integer (the search
// window refuses to search with such a bound, see SizeBoundError).
std::int64_t SizeTextNumber(const QString& aText);

// The error of a size box whose text is not a size (not a number, or a
// negative one), empty when it is one; aMax names the upper bound.
QString SizeBoundError(bool aMax, const QString& aText);

} // namespace trawlex
