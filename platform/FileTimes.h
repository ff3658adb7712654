#pragma once
// FILETIME and TDate values and their conversions.

#include <cstdint>
#include <limits>

#include <QDateTime>

#include "platform/WinTypes.h"

namespace trawlex {

// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t FileTimeUnixEpochSeconds = 11644473600LL;
inline constexpr std::int64_t FileTimeTicksPerSecond = 10000000LL;

// The latest file time there is (in the year 30828).
inline constexpr FILETIME FileTimeLatest = FILETIME(std::numeric_limits<std::int64_t>::max());

// A file time from POSIX seconds and nanoseconds; times before 1601 give 0,
// times after FileTimeLatest give FileTimeLatest.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

// A TDate from a calendar date and time of day (no time zone involved).
// Days before 1899-12-30 are negative with the time of day as a positive
// fraction of the magnitude, as the date-time format has it.
TDate EncodeTDate(const QDate& date, const QTime& time = QTime(0, 0));
TDate DateTimeToTDate(const QDateTime& dateTime); // date and time as given, zone ignored

// The calendar date-time of a TDate, rounded to the millisecond (local time spec).
QDateTime TDateToDateTime(TDate value);

// The offset of local time from UTC in force now, in seconds.
int CurrentUtcOffsetSeconds();

// UTC file time to local date-time with the offset in force now, as the system's
// conversion does whatever the date; results below 1.0 give 1.0.
TDate FileTimeToLocalDateTime(FILETIME fileTime);

} // namespace trawlex
