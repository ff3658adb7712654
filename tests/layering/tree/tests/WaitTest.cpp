/*
 * Checks that Shown() turns true, twice waiting, once directly.
 */
#include <gtest/gtest.h>

TEST(Wait, Shown) {
    QTRY_COMPARE(Shown(), true);
    QVERIFY2(Shown(), "shown");
    ASSERT_TRUE(QTest::qWaitFor([] { return Shown(); }, 5000));
}
