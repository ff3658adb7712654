#pragma once
// FILETIME and TDate values and their conversions.

#include <cstdint>
#include <limits>

#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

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

// The local time zone as the system gives it when the object is made: the
// offset from UTC in force at any moment (as ls and find convert, not today's
// offset for every date). The zone's rules are read once; the spans between
// its changes are remembered as they are met, so converting many times costs
// a look-up in a short list, not a call into the time-zone database.
class TLocalTimeZone {
public:
    TLocalTimeZone();
    // The zone is read again if it changed; False when it is the same.
    bool Refresh();
    // The offset of local time from UTC at the moment FileTime, in seconds.
    int OffsetSecondsAt(FILETIME fileTime);
    // The local wall-clock ticks (100 ns since 1601-01-01) of FileTime; False
    // when they fall outside the range of file times.
    bool LocalTicks(FILETIME fileTime, std::int64_t& local);

private:
    struct TSpan {
        std::int64_t From; // UTC seconds, inclusive
        std::int64_t To;   // exclusive
        int Offset;
    };
    QByteArray FId;
    QTimeZone FZone;
    std::vector<TSpan> FSpans; // sorted, not overlapping
};

// This thread's copy of the local time zone, read again at most once a second
// (so a change of the system's zone shows at once).
TLocalTimeZone& CurrentLocalTimeZone();

// The offset of local time from UTC in force now, in seconds.
int CurrentUtcOffsetSeconds();

// UTC file time to local date-time with the offset in force at that moment;
// results below 1.0 give 1.0.
TDate FileTimeToLocalDateTime(FILETIME fileTime);

// The local calendar day of a file time (whole days since 1899-12-30, at
// least 1), exactly as its shown date has it: sub-second times never round
// into the next day.
std::int64_t FileTimeToLocalDay(FILETIME fileTime, TLocalTimeZone& zone = CurrentLocalTimeZone());

// The local wall-clock date and time of a file time, to the millisecond
// (rounded down, as the day is), held as UTC so that no zone rule moves it;
// invalid when it falls outside the range of file times.
QDateTime FileTimeToLocalWallClock(FILETIME fileTime, TLocalTimeZone& zone = CurrentLocalTimeZone());

// A wall-clock date and time in its fields (proleptic Gregorian calendar).
struct TWallClock {
    int Year = 0;
    int Month = 0;     // 1 to 12
    int Day = 0;       // 1 to 31
    int DayOfWeek = 0; // 1 (Monday) to 7 (Sunday)
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Msec = 0;
};

// The same wall clock as FileTimeToLocalWallClock, in fields, without making
// a QDateTime; False when it falls outside the range of file times.
bool FileTimeToLocalWallClock(FILETIME fileTime, TLocalTimeZone& zone, TWallClock& wallClock);

} // namespace trawlex
