// The one progress rule of every exchange with a camera, as arithmetic.
#include <gtest/gtest.h>

#include "Common/Progress.h"

namespace {

TEST(Progress, DeadlineGrowsWithTheBytesUpToTheCap) {
    struct Case {
        const char* name;
        int timeoutMs;
        int64_t bytes;
        int64_t deadlineMs;  // after the start
    };
    // Allowed time is twice the time-out plus 1000 ms for each 16384 bytes: 2 * 8000 + 2 * 1000 =
    // 18000. With 297 units the sum would be 4000 + 297000 = 301000, so the cap applies.
    const Case cases[] = {
        {"nothing moved: the grace of two time-outs", 2000, 0, 4000},
        {"one second earned per 16 KiB", 2000, 16384, 5000},
        {"a byte earns nothing whole", 2000, 1, 4000},
        {"8 s of time-outs", 8000, 32768, 18000},
        {"no time-out: no grace", 0, 16384, 1000},
        {"2 GiB announced and sent: the cap", 2000, int64_t{1} << 31, kProgressCapMs},
        {"just below the cap", 2000, int64_t{16384} * 295, 299000},
        {"just above it", 2000, int64_t{16384} * 297, kProgressCapMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress p = Progress_Start(c.timeoutMs);
        p.bytes = c.bytes;
        EXPECT_EQ(Progress_DeadlineMs(p) - p.startMs, c.deadlineMs);
    }
    Progress fresh = Progress_Start(2000);
    EXPECT_FALSE(Progress_Breached(fresh));
    // Moving the start back avoids a real wait. With no bytes moved, 4000 ms is exactly the grace
    // of two time-outs, and reaching it already counts as a breach.
    fresh.startMs -= 4000;
    EXPECT_TRUE(Progress_Breached(fresh));
}

}  // namespace
