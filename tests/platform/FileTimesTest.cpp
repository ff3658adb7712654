#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/FileTimes.h"

namespace trawlex {
namespace {

FILETIME FileTimeOfUtc(const QDateTime& utc) {
    return FileTimeFromUnix(utc.toSecsSinceEpoch(), 0);
}

// The tests run in Berlin: +1 in winter, +2 in summer, whatever today's is.
TEST(FileTimes, LocalTimesUseTheOffsetInForceAtThatMoment) {
    const struct {
        QDateTime Utc;
        int Offset;
    } cases[] = {
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC), 3600},
        {QDateTime(QDate(2021, 7, 15), QTime(12, 0), Qt::UTC), 7200},
        // Both sides of each change, met in no particular order.
        {QDateTime(QDate(2024, 10, 27), QTime(0, 59, 59), Qt::UTC), 7200},
        {QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC), 7200},
        {QDateTime(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC), 3600},
        {QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59), Qt::UTC), 3600},
        {QDateTime(QDate(1975, 7, 1), QTime(12, 0), Qt::UTC), 3600}, // no summer time then
        {QDateTime(QDate(2090, 7, 1), QTime(12, 0), Qt::UTC), 7200}, // beyond the table, by the rule
    };
    TLocalTimeZone zone;
    for (int round = 0; round < 2; ++round) // looked up, then remembered
        for (const auto& c : cases) {
            const FILETIME fileTime = FileTimeOfUtc(c.Utc);
            EXPECT_EQ(zone.OffsetSecondsAt(fileTime), c.Offset) << c.Utc.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(c.Utc.toLocalTime().offsetFromUtc(), c.Offset) << "the system agrees";
            EXPECT_NEAR(FileTimeToLocalDateTime(fileTime), DateTimeToTDate(c.Utc.addSecs(c.Offset)), 1e-9);
            EXPECT_EQ(FileTimeToLocalWallClock(fileTime, zone), QDateTime(c.Utc.addSecs(c.Offset).date(),
                                                                          c.Utc.addSecs(c.Offset).time(), Qt::UTC));
        }
    // Sub-second times stay on their day, in the day and in the wall clock alike.
    const FILETIME lastInstant =
        FileTimeFromUnix(QDateTime(QDate(2025, 7, 15), QTime(21, 59, 59), Qt::UTC).toSecsSinceEpoch(), 999999900);
    EXPECT_EQ(FileTimeToLocalDay(lastInstant), std::int64_t(EncodeTDate(QDate(2025, 7, 15))));
    EXPECT_EQ(FileTimeToLocalWallClock(lastInstant), QDateTime(QDate(2025, 7, 15), QTime(23, 59, 59, 999), Qt::UTC));
}

// The wall clock in fields agrees with the QDateTime one everywhere in the
// range of file times: both sides of each change of offset, sub-second times
// at the end of a day, leap days, century years, the first and last file times.
TEST(FileTimes, WallClockFieldsAgreeWithTheDateTime) {
    std::vector<FILETIME> times = {0, 1, FileTimeLatest, FileTimeLatest - 1};
    for (const QDateTime& utc : {QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC),
                                 QDateTime(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC),
                                 QDateTime(QDate(2024, 2, 28), QTime(23, 0), Qt::UTC),
                                 QDateTime(QDate(2000, 2, 28), QTime(23, 0), Qt::UTC),
                                 QDateTime(QDate(1900, 2, 28), QTime(23, 0), Qt::UTC),
                                 QDateTime(QDate(1899, 12, 30), QTime(23, 0), Qt::UTC),
                                 QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
                                 QDateTime(QDate(9999, 12, 31), QTime(22, 59, 59), Qt::UTC)}) {
        const FILETIME base = FileTimeOfUtc(utc);
        for (const std::int64_t step : {-FileTimeTicksPerSecond, std::int64_t(-1), std::int64_t(0), std::int64_t(1),
                                        FileTimeTicksPerSecond - 1, 3600 * FileTimeTicksPerSecond})
            times.push_back(FILETIME(std::int64_t(base) + step));
    }
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        times.push_back(FILETIME((state >> 1) % std::uint64_t(FileTimeLatest)));
    }
    TLocalTimeZone zone;
    for (const FILETIME time : times) {
        const QDateTime expected = FileTimeToLocalWallClock(time, zone);
        TWallClock fields;
        ASSERT_EQ(FileTimeToLocalWallClock(time, zone, fields), expected.isValid()) << time;
        if (!expected.isValid())
            continue;
        const QDate date = expected.date();
        const QTime clock = expected.time();
        ASSERT_EQ(QDate(fields.Year, fields.Month, fields.Day), date) << time;
        ASSERT_EQ(fields.DayOfWeek, date.dayOfWeek()) << time;
        ASSERT_EQ(QTime(fields.Hour, fields.Minute, fields.Second, fields.Msec), clock) << time;
    }
}

TEST(FileTimes, EarlyAndExtremeTimesGiveOneOrAValue) {
    EXPECT_EQ(FileTimeToLocalDateTime(0), 1.0);
    const FILETIME early = FileTimeOfUtc(QDateTime(QDate(1899, 12, 29), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(FileTimeToLocalDateTime(early), 1.0);
    // The largest tick counts convert without overflow, to a date far ahead.
    EXPECT_GT(FileTimeToLocalDateTime(std::numeric_limits<FILETIME>::max()), 10000000.0);
    EXPECT_GT(FileTimeToLocalDateTime(FILETIME(std::numeric_limits<std::int64_t>::max())), 10000000.0);
}

// Times from the system may lie anywhere in the 64-bit range (a file on a
// RAM disk may be dated in the year 292 billion): they convert without
// overflow, times before 1601 to 0 and times after the last file time to it.
TEST(FileTimes, FromUnixAtTheEndsOfTheRange) {
    constexpr std::int64_t lastSecond = 910692730085; // the last whole second of a file time
    constexpr FILETIME latest = FileTimeLatest;
    struct TCase {
        std::int64_t Seconds;
        std::uint32_t Nanoseconds;
        FILETIME Expected;
    };
    const TCase cases[] = {
        {0, 0, 116444736000000000ULL},
        {1, 999999999, 116444736019999999ULL},
        {-FileTimeUnixEpochSeconds, 0, 0},
        {-FileTimeUnixEpochSeconds - 1, 999999999, 0},
        {std::numeric_limits<std::int64_t>::min(), 0, 0},
        {lastSecond, 0, 9223372036850000000ULL},
        {lastSecond, 999999999, latest},
        {lastSecond + 1, 0, latest},
        {9223372036854775000LL, 0, latest},
        {std::numeric_limits<std::int64_t>::max(), 999999999, latest},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FileTimeFromUnix(c.Seconds, c.Nanoseconds), c.Expected)
            << c.Seconds << " s " << c.Nanoseconds;
    EXPECT_EQ(latest, FILETIME(std::numeric_limits<std::int64_t>::max()));
    EXPECT_GT(FileTimeToLocalDateTime(FileTimeFromUnix(9223372036854775000LL, 0)), 10000000.0);
}

} // namespace
} // namespace trawlex
