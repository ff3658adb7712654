/*
 * Converts between a size box's number and unit and the byte count the record holds, and checks a
 * box's text with the command line's size reader.
 */
#include "criteria/logic/SizeUnits.h"

#include <limits>

#include "core/CommandLine.h"

namespace trawlex {

namespace {

constexpr int LargestUnit = 3;

std::int64_t UnitFactor(int aUnit) {
    // Example: unit 2 gives 1 << 20, which is 1048576.
    return std::int64_t(1) << (10 * aUnit);
}

} // namespace

const QStringList& SizeUnitTexts() {
    static const QStringList texts = {QStringLiteral("bytes"), QStringLiteral("KB"), QStringLiteral("MB"),
                                      QStringLiteral("GB")};
    return texts;
}

std::int64_t SizeToBytes(int aUnit, std::int64_t aValue) {
    if (aUnit < 1 || aUnit > LargestUnit)
        return aValue;
    std::int64_t bytes = 0;
    // A typed number of gigabytes can leave the range; the bound then lies
    // as far out as the record can hold it.
    if (__builtin_mul_overflow(aValue, UnitFactor(aUnit), &bytes))
        return aValue > 0 ? std::numeric_limits<std::int64_t>::max()
                          : std::numeric_limits<std::int64_t>::min();
    return bytes;
}

int BytesToSizeUnit(std::int64_t& aValue, std::int64_t aBytes) {
    // Zero or below is shown as 0 KB.
    if (aBytes <= 0) {
        aValue = 0;
        return 1;
    }
    // Tries GB, then MB, then KB. 3072 is not a multiple of 1 << 30 or of 1 << 20, but it is 3 ×
    // 1024, so it shows as 3 KB. 1000 falls through to bytes.
    for (int unit = LargestUnit; unit >= 1; --unit) {
        if (aBytes % UnitFactor(unit) == 0) {
            aValue = aBytes / UnitFactor(unit);
            return unit;
        }
    }
    aValue = aBytes;
    return 0;
}

std::int64_t SizeTextNumber(const QString& aText) {
    std::int64_t number = 0;
    ReadSizeText(aText, number);
    return number;
}

QString SizeBoundError(bool aMax, const QString& aText) {
    std::int64_t number = 0;
    // Only a reading of kind Size passes. Any other reading gives the message with the bound's
    // name and the text.
    if (ReadSizeText(aText, number) == TSizeReading::Size)
        return QString();
    return SSizeBoxNotANumber.arg(aMax ? QStringLiteral("maximum") : QStringLiteral("minimum"), aText);
}

} // namespace trawlex
