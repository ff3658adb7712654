/*
 * Converts between file times (100-nanosecond ticks since 1601), POSIX seconds and TDate day
 * counts from 1899-12-30, and turns UTC file times into local wall-clock values. TLocalTimeZone
 * finds spans of constant UTC offset through the zone's previous and next transitions and keeps
 * them in a sorted vector, so repeated conversions mostly hit that list. CurrentLocalTimeZone
 * keeps one such object per thread and refreshes it when a second or more has passed since its
 * last read. The local conversions split the local ticks into days and time of day with their own
 * integer arithmetic.
 */
#include "platform/FileTimes.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace trawlex {

namespace {
// Julian day of the TDate epoch; subtracting it from a QDate's Julian day gives the TDate's whole
// days.
const qint64 TDateEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
constexpr double MsecsPerDay = 86400000.0;
} // namespace

// Example: seconds 0 and nanoseconds 500 give (0 + 11644473600) * 10000000 + 5 ticks; nanoseconds
// above 999999999 are held at that value, and any remainder below 100 ns is dropped.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    // Before 1601 the sum would be negative, so 0 is returned.
    if (seconds < -FileTimeUnixEpochSeconds)
        return 0;
    // The latest second whose ticks still fit the signed range that file times use.
    constexpr std::int64_t LastSecond = FileTimeLatest / FileTimeTicksPerSecond - FileTimeUnixEpochSeconds;
    // Checked before the multiplication so that it cannot overflow; the min below also clamps the
    // sub-second ticks of that last second.
    if (seconds > LastSecond)
        return FileTimeLatest;
    const FILETIME ticks = FILETIME(seconds + FileTimeUnixEpochSeconds) * FileTimeTicksPerSecond +
                           std::min<std::uint32_t>(nanoseconds, 999999999) / 100;
    return std::min(ticks, FileTimeLatest);
}

// Days before the epoch subtract the time-of-day fraction, so 1899-12-29 06:00 gives -1.25, not
// -0.75; an invalid time counts as midnight.
TDate EncodeTDate(const QDate& date, const QTime& time) {
    const double days = double(date.toJulianDay() - TDateEpochJulianDay);
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / MsecsPerDay : 0.0;
    return days >= 0 ? days + fraction : days - fraction;
}

TDate DateTimeToTDate(const QDateTime& dateTime) {
    return EncodeTDate(dateTime.date(), dateTime.time());
}

// Reverses EncodeTDate's sign rule by taking the fraction from the magnitude: -1.25 gives whole -1
// and 21600000 ms, that is 1899-12-29 06:00.
QDateTime TDateToDateTime(TDate value) {
    double whole = std::trunc(value);
    qint64 msecs = qint64(std::llround(std::fabs(value - whole) * MsecsPerDay));
    // Rounding can reach a full day when the fraction is within half a millisecond of 1; the day
    // then moves one step away from zero, keeping the magnitude rule.
    if (msecs >= qint64(MsecsPerDay)) {
        msecs -= qint64(MsecsPerDay);
        whole += value >= 0 ? 1 : -1;
    }
    const QDate date = QDate::fromJulianDay(TDateEpochJulianDay + qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

namespace {

constexpr std::int64_t TicksPerDay = 864000000000LL;
// 1601-01-01 is 109205 days before 1899-12-30.
constexpr std::int64_t FileTimeEpochDays = 109205;

std::int64_t UnixSecondsOf(FILETIME fileTime) {
    const std::int64_t ticks = fileTime > FileTimeLatest ? std::int64_t(FileTimeLatest) : std::int64_t(fileTime);
    return ticks / FileTimeTicksPerSecond - FileTimeUnixEpochSeconds;
}

} // namespace

TLocalTimeZone::TLocalTimeZone() {
    Refresh();
}

// Returns true and empties the span cache only when no valid zone is held or the zone id changed;
// an invalid system zone falls back to UTC.
bool TLocalTimeZone::Refresh() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (FZone.isValid() && id == FId)
        return false;
    FId = id;
    FZone = QTimeZone::systemTimeZone();
    if (!FZone.isValid())
        FZone = QTimeZone::utc();
    FSpans.clear();
    return true;
}

int TLocalTimeZone::OffsetSecondsAt(FILETIME fileTime) {
    const std::int64_t seconds = UnixSecondsOf(fileTime);
    // upper_bound finds the first span starting after the moment, so the span before it is the
    // only one that can contain it.
    auto it = std::upper_bound(FSpans.begin(), FSpans.end(), seconds,
                               [](std::int64_t s, const TSpan& span) { return s < span.From; });
    if (it != FSpans.begin() && seconds < std::prev(it)->To)
        return std::prev(it)->Offset;
    // The span between the zone's changes around this moment: from the last
    // change at or before it to the first after it.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // Starts as a one-second span, which is kept when the transitions do not bracket the moment.
    TSpan span{seconds, seconds + 1, FZone.offsetFromUtc(at)};
    if (FZone.hasTransitions()) {
        // Asking before at + 1 second includes a transition falling exactly on this moment.
        const QTimeZone::OffsetData before = FZone.previousTransition(at.addSecs(1));
        const QTimeZone::OffsetData after = FZone.nextTransition(at);
        // A missing transition leaves the span open on that side.
        const std::int64_t from = before.atUtc.isValid() ? before.atUtc.toSecsSinceEpoch() : INT64_MIN;
        const std::int64_t to = after.atUtc.isValid() ? after.atUtc.toSecsSinceEpoch() : INT64_MAX;
        if (from <= seconds && seconds < to) {
            span.From = from;
            span.To = to;
        }
    } else {
        span.From = INT64_MIN;
        span.To = INT64_MAX;
    }
    // Clipped to its neighbours, so the list stays a proper order whatever
    // the database answers.
    if (it != FSpans.begin())
        span.From = std::max(span.From, std::prev(it)->To);
    if (it != FSpans.end())
        span.To = std::min(span.To, it->From);
    // After clipping, the span may no longer hold the moment; it is then not stored, but its
    // offset is still returned.
    if (span.From <= seconds && seconds < span.To)
        FSpans.insert(it, span);
    return span.Offset;
}

// False for file times above FileTimeLatest, when adding the offset overflows, or when a negative
// offset takes the result before 1601.
bool TLocalTimeZone::LocalTicks(FILETIME fileTime, std::int64_t& local) {
    if (fileTime > FileTimeLatest)
        return false;
    return !qAddOverflow(std::int64_t(fileTime), std::int64_t(OffsetSecondsAt(fileTime)) * FileTimeTicksPerSecond,
                         &local) &&
           local >= 0;
}

// The first call reads the zone through the constructor. Each thread has its own cache, so no
// locking is needed, and the returned reference stays valid for the thread's life.
TLocalTimeZone& CurrentLocalTimeZone() {
    struct TCache {
        std::chrono::steady_clock::time_point ReadAt = std::chrono::steady_clock::now();
        TLocalTimeZone Zone;
    };
    thread_local TCache cache;
    const auto now = std::chrono::steady_clock::now();
    if (now - cache.ReadAt >= std::chrono::seconds(1)) {
        cache.Zone.Refresh();
        cache.ReadAt = now;
    }
    return cache.Zone;
}

int CurrentUtcOffsetSeconds() {
    return QDateTime::currentDateTime().offsetFromUtc();
}

TDate FileTimeToLocalDateTime(FILETIME fileTime) {
    // Days and time from the tick count directly, so dates far outside the
    // range of time_t still convert.
    TLocalTimeZone& zone = CurrentLocalTimeZone();
    // Clamped so that adding the offset cannot overflow.
    const std::int64_t maxTicks = INT64_MAX - 14 * 3600 * FileTimeTicksPerSecond;
    const std::int64_t ticks = std::int64_t(fileTime > FILETIME(maxTicks) ? maxTicks : fileTime);
    const std::int64_t local = ticks + std::int64_t(zone.OffsetSecondsAt(FILETIME(ticks))) * FileTimeTicksPerSecond;
    // Local times before 1601 are given the lowest result, 1.0.
    if (local < 0)
        return 1.0;
    // 109205 days lie between 1601 and 1899-12-30. Negative day counts take the fraction
    // subtracted, which matches EncodeTDate's rule.
    const std::int64_t days = local / TicksPerDay - FileTimeEpochDays;
    const double fraction = double(local % TicksPerDay) / double(TicksPerDay);
    const double result = double(days) + (days >= 0 ? fraction : -fraction);
    return result < 1.0 ? 1.0 : result;
}

// Clamps as FileTimeToLocalDateTime does, but keeps only whole days, so the time of day is cut off
// and never rounded; anything below day 1, including local times before 1601, gives 1.
std::int64_t FileTimeToLocalDay(FILETIME fileTime, TLocalTimeZone& zone) {
    const std::int64_t maxTicks = INT64_MAX - 14 * 3600 * FileTimeTicksPerSecond;
    const std::int64_t ticks = std::int64_t(fileTime > FILETIME(maxTicks) ? maxTicks : fileTime);
    const std::int64_t local = ticks + std::int64_t(zone.OffsetSecondsAt(FILETIME(ticks))) * FileTimeTicksPerSecond;
    const std::int64_t days = local < 0 ? 0 : local / TicksPerDay - FileTimeEpochDays;
    return std::max<std::int64_t>(days, 1);
}

// Works only on integers and never makes a QDate, so every local tick count from 0 to
// FileTimeLatest converts.
bool FileTimeToLocalWallClock(FILETIME fileTime, TLocalTimeZone& zone, TWallClock& wallClock) {
    std::int64_t local = 0;
    if (!zone.LocalTicks(fileTime, local))
        return false;
    // Local is non-negative here, so the division and remainder both round down.
    const std::int64_t days = local / TicksPerDay; // since 1601-01-01, a Monday
    const std::int64_t msecs = (local % TicksPerDay) / 10000;
    // Days to a civil date, counted in 400-year eras from 0000-03-01.
    constexpr std::int64_t DaysFrom0000March1To1601 = 584694;
    // Counting from 0000-03-01 puts each leap day at the end of a counted year, so the month
    // lengths from March on repeat in a fixed pattern.
    const std::int64_t z = days + DaysFrom0000March1To1601;
    // 146097 days make one 400-year Gregorian cycle.
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    // The added and subtracted quotients remove the era's leap days before dividing by 365.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Maps a day counted from March 1 to a month index: day 0 gives 0 (March) and day 306 gives 10
    // (January).
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153; // 0 is March
    wallClock.Day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    wallClock.Month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the next civil year, because the count starts in March.
    wallClock.Year = int(yearOfEra + era * 400 + (wallClock.Month <= 2 ? 1 : 0));
    // Day 0 (1601-01-01) is a Monday, so days % 7 is 0 for Monday, and the +1 maps the result to
    // 1..7.
    wallClock.DayOfWeek = int(days % 7) + 1;
    wallClock.Hour = int(msecs / 3600000);
    wallClock.Minute = int(msecs / 60000 % 60);
    wallClock.Second = int(msecs / 1000 % 60);
    wallClock.Msec = int(msecs % 1000);
    return true;
}

QDateTime FileTimeToLocalWallClock(FILETIME fileTime, TLocalTimeZone& zone) {
    std::int64_t local = 0;
    if (!zone.LocalTicks(fileTime, local))
        return QDateTime();
    // Held as UTC below, so no zone rule moves the wall-clock time; a date that QDate cannot form
    // gives an invalid result.
    const QDate date = QDate(1601, 1, 1).addDays(local / TicksPerDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int((local % TicksPerDay) / 10000));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace trawlex
