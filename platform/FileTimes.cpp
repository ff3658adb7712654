#include "platform/FileTimes.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace trawlex {

namespace {
const qint64 TDateEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
constexpr double MsecsPerDay = 86400000.0;
} // namespace

FILETIME FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds < -FileTimeUnixEpochSeconds)
        return 0;
    // The latest second whose ticks still fit the signed range that file times use.
    constexpr std::int64_t LastSecond = FileTimeLatest / FileTimeTicksPerSecond - FileTimeUnixEpochSeconds;
    if (seconds > LastSecond)
        return FileTimeLatest;
    const FILETIME ticks = FILETIME(seconds + FileTimeUnixEpochSeconds) * FileTimeTicksPerSecond +
                           std::min<std::uint32_t>(nanoseconds, 999999999) / 100;
    return std::min(ticks, FileTimeLatest);
}

TDate EncodeTDate(const QDate& date, const QTime& time) {
    const double days = double(date.toJulianDay() - TDateEpochJulianDay);
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / MsecsPerDay : 0.0;
    return days >= 0 ? days + fraction : days - fraction;
}

TDate DateTimeToTDate(const QDateTime& dateTime) {
    return EncodeTDate(dateTime.date(), dateTime.time());
}

QDateTime TDateToDateTime(TDate value) {
    double whole = std::trunc(value);
    qint64 msecs = qint64(std::llround(std::fabs(value - whole) * MsecsPerDay));
    if (msecs >= qint64(MsecsPerDay)) {
        msecs -= qint64(MsecsPerDay);
        whole += value >= 0 ? 1 : -1;
    }
    const QDate date = QDate::fromJulianDay(TDateEpochJulianDay + qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

int CurrentUtcOffsetSeconds() {
    // Asking the time-zone database costs microseconds, and lists convert
    // millions of times; the offset is read again once a second, so a change
    // of daylight saving time still shows at once.
    struct TCache {
        std::chrono::steady_clock::time_point ReadAt;
        int Offset = 0;
        bool Valid = false;
    };
    thread_local TCache cache;
    const auto now = std::chrono::steady_clock::now();
    if (!cache.Valid || now - cache.ReadAt >= std::chrono::seconds(1)) {
        cache.Offset = QDateTime::currentDateTime().offsetFromUtc();
        cache.ReadAt = now;
        cache.Valid = true;
    }
    return cache.Offset;
}

TDate FileTimeToLocalDateTime(FILETIME fileTime) {
    // Days and time from the tick count directly, so dates far outside the
    // range of time_t still convert.
    const qint64 ticksPerDay = 864000000000LL;
    const qint64 offsetTicks = qint64(CurrentUtcOffsetSeconds()) * FileTimeTicksPerSecond;
    // Clamped so that adding the offset cannot overflow.
    const qint64 maxTicks = INT64_MAX - 14 * 3600 * FileTimeTicksPerSecond;
    const qint64 ticks = qint64(fileTime > FILETIME(maxTicks) ? maxTicks : fileTime);
    const qint64 local = ticks + offsetTicks;
    if (local < 0)
        return 1.0;
    // 1601-01-01 is 109205 days before 1899-12-30.
    const qint64 days = local / ticksPerDay - 109205;
    const double fraction = double(local % ticksPerDay) / double(ticksPerDay);
    const double result = double(days) + (days >= 0 ? fraction : -fraction);
    return result < 1.0 ? 1.0 : result;
}

} // namespace trawlex
