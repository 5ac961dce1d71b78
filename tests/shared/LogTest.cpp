/*
 * Checks the logger's record format, level filter, day files, size cap, thread behaviour and rate
 * limit under a clock that the tests set by hand. Each test starts from a freshly created default
 * logger, and its output is seen either through a handler that stores records in a global or by
 * reading the day files in a temporary folder. The fake time, the stored records and the default
 * logger are shared by the whole process, so the fixture resets the logger and clock around each
 * test.
 */
#include "shared/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "TestUtil.h"

namespace {

// Microseconds since the epoch. Atomic because the tests with several threads log, and so may read
// the clock, from all of them.
std::atomic<int64_t> g_fakeNow{0};
int64_t FakeNow() { return g_fakeNow.load(); }

// Local-time seconds of a calendar date; the tests run with TZ=UTC.
int64_t Micros(int year, int month, int day, int hour, int minute, int second, int millis) {
    // tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, which equals local time under TZ=UTC. 45 ms add 45000
    // microseconds, the figure the %Z case expects.
    return static_cast<int64_t>(timegm(&t)) * 1000000 + millis * 1000;
}

std::string g_captured;
// Keeps only the latest record, as each call replaces the text. The size comes from length, not
// from a terminator.
void Capture(int, const char* text, int length) { g_captured.assign(text, static_cast<size_t>(length)); }

// A file that cannot be opened yields an empty string, so a missing file and an empty one look
// alike here.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Opening this way truncates, so an existing file loses its content. The temporary stream is
// closed by the end of the statement, before a later log call can open the file.
void Touch(const std::string& path, const std::string& content = "old\n") {
    std::ofstream(path, std::ios::binary) << content;
}

class LogTest : public ::testing::Test {
protected:
    // The zone is set and the fake clock installed before the logger is made. Log_Destroy comes
    // ahead of Log_Default so that settings left by an earlier test are dropped and a new logger
    // with defaults is created.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        g_fakeNow = Micros(2024, 5, 1, 9, 3, 7, 45);
        Log_SetClock(FakeNow);
        Log_Destroy();
        logger = Log_Default();
        ASSERT_NE(logger, nullptr);
        g_captured.clear();
    }
    // Runs before the members are destroyed, so the logger is gone while the temporary folder
    // still exists.
    void TearDown() override {
        Log_Destroy();
        Log_SetClock(nullptr);
    }
    // Mirrors the logger's own naming: app.log on 1 May 2024 becomes app_2024-05-01.log. It fits
    // only tests that set app.log in dir as the file.
    std::string DayFile(int year, int month, int day) const {
        char name[64];
        snprintf(name, sizeof name, "app_%04d-%02d-%02d.log", year, month, day);
        return dir.file(name);
    }

    Logger* logger = nullptr;
    testutil::TempDir dir;
};

TEST_F(LogTest, DefaultPatternAtFixedTime) {
    logger->handler = Capture;
    int n = Log_Print(logger, LOG_DEBUG, "hello %d", 42);
    EXPECT_EQ(g_captured, "2024-05-01 09:03:07.045 DEBUG hello 42");
    // The return value is the length of the finished record: 24 characters of time, 6 of level and
    // 8 of message make 38.
    EXPECT_EQ(n, static_cast<int>(g_captured.size()));
}

TEST_F(LogTest, PatternDirectives) {
    logger->handler = Capture;
    // %Z gives six digits of the second's fraction and %z three. %L pads the name to five
    // characters, and an unknown level such as 6 yields nothing for %L or %l. An unknown directive
    // like %q vanishes, %% gives one percent sign, and %s may appear more than once.
    struct Case {
        const char* pattern;
        int level;
        const char* expected;
    } cases[] = {
        {"%Z", 1, "045000"},
        {"%z", 1, "045"},
        {"%y|%m|%d|%H|%M|%S", 1, "2024|05|01|09|03|07"},
        {"[%L]", 2, "[INFO ]"},
        {"[%L]", 3, "[WARN ]"},
        {"[%L]", 4, "[ERROR]"},
        {"[%L]", 5, "[FATAL]"},
        {"[%L][%l]", 6, "[][]"},
        {"%l", 4, "E"},
        {"100%% %q%s", 1, "100% msg"},
        {"%s and %s", 1, "msg and msg"},
    };
    for (const Case& c : cases) {
        // Copied through "%s" so that the percent signs of the pattern reach the logger
        // unexpanded.
        snprintf(logger->pattern, sizeof logger->pattern, "%s", c.pattern);
        Log_Print(logger, c.level, "msg");
        EXPECT_EQ(g_captured, c.expected) << "pattern " << c.pattern;
    }
}

TEST_F(LogTest, EmptyPatternWritesFixedPrefix) {
    logger->handler = Capture;
    // With no pattern the record still gets time and level in the default layout; WARN is padded
    // to five, hence the two spaces.
    logger->pattern[0] = '\0';
    Log_Print(logger, LOG_WARN, "text");
    EXPECT_EQ(g_captured, "2024-05-01 09:03:07.045 WARN  text");
}

TEST_F(LogTest, ColourSurroundsRecord) {
    logger->handler = Capture;
    logger->colour = 1;
    Log_Print(logger, LOG_ERROR, "x");
    EXPECT_EQ(g_captured, "\x1b[31m2024-05-01 09:03:07.045 ERROR x\x1b[0m");
}

TEST_F(LogTest, LevelBelowThresholdIsRefused) {
    logger->handler = Capture;
    // Level 0 lies under the default threshold of 1: the call returns -10 and the handler is not
    // run.
    EXPECT_EQ(Log_Print(logger, 0, "nothing"), -10);
    EXPECT_TRUE(g_captured.empty());
    for (int level = 1; level <= 5; ++level) {
        // Cleared each round, or the record of the previous level would satisfy the check.
        g_captured.clear();
        EXPECT_GT(Log_Print(logger, level, "x"), 0);
        EXPECT_FALSE(g_captured.empty());
    }
}

TEST_F(LogTest, LongMessageIsCutToBuffer) {
    logger->handler = Capture;
    std::string big(20000, 'a');
    int n = Log_Print(logger, LOG_DEBUG, "%s", big.c_str());
    // The 30-character prefix and 20000 letters would need 20030. The result is the length after
    // the cut, not the length wanted.
    EXPECT_EQ(n, 16383);
    EXPECT_EQ(g_captured.size(), 16383u);
}

TEST_F(LogTest, SetFileCutsOnlyATrailingLog) {
    // The suffix is dropped only at the very end of the name, so app.log.txt stays whole, while a
    // bare .log leaves an empty base.
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {
        {"C:/logs/app.log", "C:/logs/app"},
        {"C:/logs/app.log.txt", "C:/logs/app.log.txt"},
        {"C:/logs/app.logs", "C:/logs/app.logs"},
        {".log", ""},
    };
    for (const Case& c : cases) {
        Log_SetFile(logger, c.name);
        EXPECT_STREQ(logger->fileBase, c.base);
    }
    std::string longName(400, 'x');
    Log_SetFile(logger, longName.c_str());
    // An overlong name is cut to 255 characters rather than refused.
    EXPECT_EQ(strlen(logger->fileBase), 255u);
}

TEST_F(LogTest, FirstWriteAppliesRetentionAndAppends) {
    Log_SetFile(logger, dir.file("app.log").c_str());
    // Day files of 1..35 days back, and today's with earlier content.
    for (int k = 1; k <= 35; ++k) {
        // Steps back k whole days of 86400 s; UTC has no clock changes, so each k lands on its own
        // date.
        time_t t = static_cast<time_t>(g_fakeNow / 1000000) - k * 86400;
        tm d{};
        gmtime_r(&t, &d);
        Touch(DayFile(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday));
    }
    Touch(DayFile(2024, 5, 1), "earlier\n");

    // The clean-up happens with this first write, so the old files must be in place before it.
    Log_Print(logger, LOG_INFO, "first");
    std::string today = ReadAll(DayFile(2024, 5, 1));
    EXPECT_EQ(today.rfind("earlier\n", 0), 0u) << "today's file is appended to";
    EXPECT_NE(today.find("INFO  first"), std::string::npos);
    for (int k = 1; k <= 35; ++k) {
        time_t t = static_cast<time_t>(g_fakeNow / 1000000) - k * 86400;
        tm d{};
        gmtime_r(&t, &d);
        bool kept = Exists(DayFile(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday));
        // Files 7 to 30 days back are deleted. 24 April, 7 days back, goes and 25 April stays; 31
        // March, 31 days back, is beyond the range that is cleaned and stays too.
        EXPECT_EQ(kept, k < 7 || k > 30) << k << " days back";
    }
}

TEST_F(LogTest, MidnightOpensNextDayAndDeletesWeekOldFile) {
    Log_SetFile(logger, dir.file("app.log").c_str());
    // 100 ms before midnight; the second record is stamped 200 ms later, on the next day.
    g_fakeNow = Micros(2024, 5, 1, 23, 59, 59, 900);
    Log_Print(logger, LOG_DEBUG, "before");
    Touch(DayFile(2024, 4, 25));  // 7 days before 2 May
    // Six days before 2 May, one short of the limit, so it survives. Both files are made after the
    // first write, which leaves their clean-up to the change of day.
    Touch(DayFile(2024, 4, 26));
    g_fakeNow = Micros(2024, 5, 2, 0, 0, 0, 100);
    Log_Print(logger, LOG_DEBUG, "after");

    EXPECT_NE(ReadAll(DayFile(2024, 5, 1)).find("before"), std::string::npos);
    std::string next = ReadAll(DayFile(2024, 5, 2));
    EXPECT_NE(next.find("after"), std::string::npos);
    EXPECT_EQ(next.find("before"), std::string::npos);
    EXPECT_FALSE(Exists(DayFile(2024, 4, 25)));
    EXPECT_TRUE(Exists(DayFile(2024, 4, 26)));
}

TEST_F(LogTest, SizeCapEmptiesTheFileAndWritingGoesOn) {
    Log_SetFile(logger, dir.file("app.log").c_str());
    logger->sizeCap = 40000;
    std::string chunk(9000, 'r');
    size_t largest = 0;
    bool emptied = false;
    size_t previous = 0;
    // Each record is a little over 9000 bytes, so 40 of them come to about 360 KB and pass the cap
    // several times.
    for (int i = 0; i < 40; ++i) {
        Log_Print(logger, LOG_DEBUG, "%d %s", i, chunk.c_str());
        size_t size = ReadAll(DayFile(2024, 5, 1)).size();
        // The file only grows while it is appended to, so a smaller size proves that it was
        // emptied in between.
        if (size < previous) emptied = true;
        previous = size;
        largest = std::max(largest, size);
    }
    EXPECT_TRUE(emptied);
    // The file may run past the cap by up to one full record buffer of 16384 bytes.
    EXPECT_LE(largest, 40000u + 16384u);
    EXPECT_NE(ReadAll(DayFile(2024, 5, 1)).find("39 rrr"), std::string::npos);
}

TEST_F(LogTest, RecordsOfThreadsNeverInterleave) {
    Log_SetFile(logger, dir.file("app.log").c_str());
    constexpr int kThreads = 6, kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // Each thread writes 200 copies of its own letter, so a foreign letter between the
            // brackets reveals a mixed record.
            std::string body(200, static_cast<char>('a' + t));
            for (int i = 0; i < kRecords; ++i) Log_Print(logger, LOG_DEBUG, "<%s>\n\n", body.c_str());
        });
    }
    for (auto& th : threads) th.join();
    std::string all = ReadAll(DayFile(2024, 5, 1));
    int records = 0;
    size_t pos = 0;
    // Walks from one bracket pair to the next; a torn record shows up as a wrong length or a
    // second letter, a lost one in the final count of 1800.
    while ((pos = all.find('<', pos)) != std::string::npos) {
        size_t end = all.find('>', pos);
        ASSERT_NE(end, std::string::npos);
        std::string body = all.substr(pos + 1, end - pos - 1);
        ASSERT_EQ(body.size(), 200u);
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos);
        ++records;
        pos = end;
    }
    EXPECT_EQ(records, kThreads * kRecords);
}

TEST_F(LogTest, DestroyWhileOtherThreadsLogStaysSafe) {
    // A re-created logger writes "zq_" day files into the current folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The base "zq" is relative, so the working folder is moved to the temporary one and put back
    // at the end.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    logger->handler = Capture;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stop] {
            while (!stop) {
                // The main thread may destroy this logger before the next line runs, so Log_Print
                // has to cope with a pointer that has gone stale.
                Logger* l = Log_Default();
                Log_Print(l, LOG_DEBUG, "busy");
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        Log_Destroy();
        Logger* fresh = Log_Default();
        ASSERT_NE(fresh, nullptr);
        // Every creation leaves the defaults: no handler, base "zq".
        fresh->handler = Capture;
    }
    stop = true;
    for (auto& th : threads) th.join();
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(LogTest, RecreatedLoggerHasDefaults) {
    logger->handler = Capture;
    Log_SetFile(logger, "/somewhere/else.log");
    Log_Destroy();
    Logger* fresh = Log_Default();
    EXPECT_EQ(fresh->handler, nullptr);
    EXPECT_STREQ(fresh->fileBase, "zq");
    EXPECT_STREQ(fresh->pattern, "%y-%m-%d %H:%M:%S.%z %L %s");
    // 0x1000000 is 16777216 bytes, or 16 MiB.
    EXPECT_EQ(fresh->sizeCap, 0x1000000u);
    EXPECT_EQ(fresh->retentionDays, 7);
    EXPECT_EQ(fresh->levelThreshold, 1);
}

TEST_F(LogTest, StalePointerAfterDestroyLogsNothing) {
    Log_SetFile(logger, dir.file("app.log").c_str());
    Log_Destroy();
    // The old pointer is used on purpose: the call must return 0 and create no day file.
    EXPECT_EQ(Log_Print(logger, LOG_DEBUG, "late"), 0);
    EXPECT_FALSE(Exists(DayFile(2024, 5, 1)));
    // Points the fixture's member at a live logger again.
    logger = Log_Default();
}

}  // namespace

namespace {
std::vector<std::string> g_records;
// Appends where Capture replaces, so that counts and order can be checked.
void Collect(int, const char* text, int length) { g_records.emplace_back(text, static_cast<size_t>(length)); }
// Counts records that contain the part, not how often it occurs in them.
size_t Containing(const std::vector<std::string>& records, const std::string& part) {
    size_t n = 0;
    for (const std::string& r : records) n += r.find(part) != std::string::npos;
    return n;
}
}  // namespace

// A flood from one source: the first few records of each second, then one line
// that counts the rest; another source is not held back by it.
TEST_F(LogTest, FloodFromOneSourceIsRateLimited) {
    logger->handler = Collect;
    g_records.clear();
    // Each source owns its LogRate, which is why the flood on one leaves the other free to write.
    LogRate hostile, quiet;
    // written and suppressedLines are running totals over all steps. The figures fit a burst of 5:
    // 1050 records in the first second leave 1045 suppressed. In the next, 1 and 10 records make
    // 11, of which 5 are written and 6 held back.
    struct Step {
        int64_t atMs;  // from the start
        int records;   // from the hostile source at that moment
        size_t written, suppressedLines;
        const char* lastSuppressed;  // the latest "N similar" line, or null
    } steps[] = {
        {0, 1000, kLogRateBurst, 0, nullptr},
        {400, 50, kLogRateBurst, 0, nullptr},                            // same second: nothing more
        {1000, 1, kLogRateBurst + 1, 1, "\n1045 similar records suppressed\n"},  // next second: the count, then the record
        {1500, 10, 2 * kLogRateBurst, 1, nullptr},
        {2600, 1, 2 * kLogRateBurst + 1, 2, "\n6 similar records suppressed\n"},
        {4000, 1, 2 * kLogRateBurst + 2, 2, nullptr},                    // nothing held back: no count line
    };
    const int64_t start = g_fakeNow.load();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        g_fakeNow = start + s.atMs * 1000;
        for (int i = 0; i < s.records; ++i) LOG_MSG_LIMITED(&hostile, "Test/Flood", "refused frame %d", i);
        EXPECT_EQ(Containing(g_records, "refused frame"), s.written);
        EXPECT_EQ(Containing(g_records, "similar records suppressed"), s.suppressedLines);
        if (s.lastSuppressed) {
            // The count line comes just before the record that opens the new second, so it is
            // second from the end.
            EXPECT_NE(g_records[g_records.size() - 2].find(s.lastSuppressed), std::string::npos);
        }
        // The other source still writes at once.
        const size_t before = g_records.size();
        LOG_MSG_LIMITED(&quiet, "Test/Quiet", "quiet record");
        EXPECT_EQ(g_records.size(), before + 1);
        EXPECT_NE(g_records.back().find("Test/Quiet"), std::string::npos);
        // Removes the quiet record so that the next step again finds the count line second from
        // the end.
        g_records.pop_back();
    }
    // The entry right after the first burst is the count line, which must name its source too.
    EXPECT_NE(g_records[kLogRateBurst].find("Test/Flood,"), std::string::npos);
    logger->handler = nullptr;
}
