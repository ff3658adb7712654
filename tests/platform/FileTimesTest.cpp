#include <gtest/gtest.h>

#include <limits>

#include "platform/FileTimes.h"

namespace trawlex {
namespace {

FILETIME FileTimeOfUtc(const QDateTime& utc) {
    return FileTimeFromUnix(utc.toSecsSinceEpoch(), 0);
}

TEST(FileTimes, LocalDateTimeUsesTheOffsetInForceNow) {
    const double offsetDays = CurrentUtcOffsetSeconds() / 86400.0;
    // Winter and summer dates get the same offset: the one in force now.
    for (const QDate date : {QDate(2000, 1, 1), QDate(2021, 7, 15)}) {
        const FILETIME fileTime = FileTimeOfUtc(QDateTime(date, QTime(12, 0), Qt::UTC));
        EXPECT_NEAR(FileTimeToLocalDateTime(fileTime), EncodeTDate(date, QTime(12, 0)) + offsetDays, 1e-9);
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

} // namespace
} // namespace trawlex
