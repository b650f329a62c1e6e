// The platform layer: clocks, time conversion, waiting, machine facts and
// random bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "core/platform.h"

namespace {

TEST(Platform, ClocksAgree) {
    int64_t secs = GetCurTimePosix();
    int64_t ms = GetMillisecTicks_fc_hv();
    // The clocks are read one after the other and secs is in whole seconds, so the two can differ
    // by a fraction of a second or more; hence the tolerance.
    EXPECT_NEAR((double)ms / 1000, (double)secs, 2.0);
    EXPECT_EQ(GetTimeAccurate(), (double)GetCurTimePosix());
    int64_t ns = GetSystemTicks_fc();
    EXPECT_NEAR(SystemTicksToSeconds_fc(ns), (double)ms / 1000, 2.0);
    // Ticks are nanoseconds: 2500000000 of them make 2.5 seconds.
    EXPECT_DOUBLE_EQ(SystemTicksToSeconds_fc(2500000000LL), 2.5);
}

TEST(Platform, UtcConversion) {
    struct Case {
        int64_t t;
        int year, mon, mday, hour, min, sec;
    };
    // Fields follow struct tm: years count from 1900 and months from 0, so 100, 1, 29 is 29
    // February 2000. The last time is above 2147483647, the largest signed 32-bit value.
    const Case cases[] = {{0, 70, 0, 1, 0, 0, 0},
                          {951782400, 100, 1, 29, 0, 0, 0},         // 2000-02-29, a leap day
                          {4102444799LL, 199, 11, 31, 23, 59, 59}};  // past 2038
    for (const Case& c : cases) {
        struct tm tm;
        ASSERT_EQ(My_gmtime(c.t, &tm), 0);
        EXPECT_EQ(tm.tm_year, c.year) << c.t;
        EXPECT_EQ(tm.tm_mon, c.mon) << c.t;
        EXPECT_EQ(tm.tm_mday, c.mday) << c.t;
        EXPECT_EQ(tm.tm_hour, c.hour) << c.t;
        EXPECT_EQ(tm.tm_min, c.min) << c.t;
        EXPECT_EQ(tm.tm_sec, c.sec) << c.t;
    }
    struct tm tm;
    ASSERT_EQ(My_gmtime(0, &tm), 0);
    char buf[40];
    ASSERT_GT(My_strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm), 0u);
    EXPECT_STREQ(buf, "1970-01-01 00:00:00");
    EXPECT_EQ(My_gmtime(0, nullptr), -3);

    // Local time round-trips through mktime.
    int64_t now = GetCurTimePosix();
    ASSERT_EQ(My_localtime(now, &tm), 0);
    // The struct goes back unchanged, with the daylight saving flag that mktime uses to tell apart
    // the two passes of a repeated hour.
    EXPECT_EQ(My_mktime(&tm), now);
}

TEST(Platform, WaitingForNothingReturnsAtOnce) {
    int64_t start = GetMillisecTicks_fc_hv();
    SleepMillisecs_fc(0);
    // A negative wait must count as none; read as an unsigned 32-bit number, -5 milliseconds would
    // last more than 49 days.
    SleepMillisecs_fc(-5);
    DelaySeconds_fc_hv(-1);
    DelaySeconds_fc_hv(0);
    WasteSeconds_fc(0);
    // Generous bound: the point is that none of these waits, even on a loaded machine.
    EXPECT_LT(GetMillisecTicks_fc_hv() - start, 2000);
}

TEST(Platform, WaitingTakesAtLeastTheTimeAsked) {
    struct Case {
        void (*wait)();
        int ms;
    };
    // The first two calls take milliseconds and the last two seconds, so 0.03 there matches 30
    // here. The ms field is always in milliseconds.
    const Case cases[] = {{[] { SleepMillisecs_fc(30); }, 30},
                          {[] { Sleep_fc(30); }, 30},
                          {[] { DelaySeconds_fc_hv(0.03); }, 30},
                          {[] { WasteSeconds_fc(0.02); }, 20}};
    for (const Case& c : cases) {
        int64_t start = GetMillisecTicks_fc_hv();
        c.wait();
        int64_t took = GetMillisecTicks_fc_hv() - start;
        EXPECT_GE(took, c.ms - 1);
        // For a 30 ms wait, 29 to 2029 ms and slightly more passes. The lower bound is the real
        // check; the upper one is loose so a busy machine does not fail the test.
        EXPECT_LT(took, c.ms + 2000);
    }
}

TEST(Platform, MachineFacts) {
    EXPECT_GE(GetNumCores_fc(), 1);
    EXPECT_EQ(NumberOfCores_fc(), GetNumCores_fc());
    EXPECT_GT(GetProcessID_fc(), 0);
    // The old content shows what gets written: size 0 leaves the buffer alone, though a name is
    // still returned, and size 1 has room only for the terminator.
    char buf[20] = "junk";
    EXPECT_STREQ(GetProcessorType_fc(buf, 0), "Unknown");
    EXPECT_STREQ(buf, "junk");
    GetProcessorType_fc(buf, 1);
    EXPECT_STREQ(buf, "");
    EXPECT_STREQ(GetUserName_fc(), "");
    char text[10] = "junk";
    EXPECT_EQ(Check_Machine_Sufficient_fc_hv(nullptr, text), 0);
    // The text buffer is emptied even though the first argument is null.
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(IsKeyPressed_fc_hv('a'));
    EXPECT_EQ(InitFloatControl_fc(), 0);
    EXPECT_STREQ(ExceptionMessage_fc(5, 0, nullptr), "unknown exception");
    PrinterInfo_fc_hv info;
    EXPECT_EQ(PrinterInfo_fc(&info, 0), 0);
    EXPECT_EQ(info.dpiX, 600);
    EXPECT_EQ(info.screenDpiY, 150);
    EXPECT_EQ(info.printableWidth, 4650);
    EXPECT_EQ(info.printableHeight, 6150);
}

TEST(Platform, RandomBytesFromTheSystem) {
    EXPECT_EQ(GetRandomBytesFromOS_fc(nullptr, 0), 0);
    // Zeroed at the start, so a call that reports success without filling the buffer is caught by
    // the comparison with zero. Two honest 64-byte draws match with a chance of 1 in 2^512, so the
    // comparison of a with b does not fail by luck.
    unsigned char a[64] = {0}, b[64] = {0}, zero[64] = {0};
    ASSERT_EQ(GetRandomBytesFromOS_fc(a, sizeof a), 0);
    ASSERT_TRUE(GetOSRandomBytes_fc(b, sizeof b));
    EXPECT_NE(memcmp(a, zero, sizeof a), 0);
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
    // Null is refused once bytes are asked for, while the zero-length request above accepts it.
    EXPECT_EQ(GetRandomBytesFromOS_fc(nullptr, 4), -3);
}

}  // namespace
