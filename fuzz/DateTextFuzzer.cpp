// Date texts: any date-time of the years 1 to 9999 (to the millisecond)
// decodes from its encoding unchanged, and any text that decodes at all
// encodes to a text that decodes to the same date-time again.
#include <cstdint>
#include <cstring>

#include <QDate>
#include <QString>
#include <QTime>

#include "core/DateTimeText.h"
#include "fuzz/FuzzFiles.h"
#include "platform/FileTimes.h"

using namespace trawlex;
using trawlex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr TDate Default = -7e6; // no date text can give this
    if (size >= 8) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, data, 8);
        const std::int64_t first = QDate(1, 1, 1).toJulianDay();
        const std::int64_t days = QDate(9999, 12, 31).toJulianDay() - first + 1;
        const std::int64_t msPerDay = 86400000;
        const std::uint64_t pick = raw % std::uint64_t(days * msPerDay);
        const QDate date = QDate::fromJulianDay(first + std::int64_t(pick / msPerDay));
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(pick % msPerDay));
        const TDate x = EncodeTDate(date, time);
        const QString text = EncodeDateTimeText(x);
        Check(!text.isEmpty());
        Check(DecodeDateTimeText(text, Default) == x);
    }

    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TDate y = DecodeDateTimeText(t, Default);
    if (y != Default) {
        const QString again = EncodeDateTimeText(y);
        Check(!again.isEmpty());
        Check(DecodeDateTimeText(again, Default) == y);
        Check(EncodeDateTimeText(DecodeDateTimeText(again, Default)) == again);
    }

    // The scrambler alone: any text without blanks or controls at its ends.
    const QString trimmed = t.trimmed();
    if (!trimmed.isEmpty() && trimmed.front().unicode() > 32 && trimmed.back().unicode() > 32)
        Check(ScrambleText(ScrambleText(trimmed, true), false) == trimmed);
    return 0;
}
