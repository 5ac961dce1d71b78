// Process-wide file logger: one day file at a time, size cap, retention.
// Each deliverable links its own copy of this unit, so each has its own default logger.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

typedef void (*LogHandler)(int level, const char* text, int length);

struct Logger {
    LogHandler handler;      // when set, receives every record instead of the file
    int32_t bufferSize;
    char* buffer;
    int32_t levelThreshold;
    uint32_t colour;
    uint32_t echo;
    char pattern[64];
    char fileBase[260];
    uint64_t sizeCap;
    int32_t retentionDays;   // negative: never delete
    uint32_t flush;
    FILE* file;
    char path[256];
    int64_t openTime;        // seconds since 1970; 0 = never opened
    int32_t writesUntilCheck;
    std::mutex lock;
    bool live;               // false once destroyed; a stale pointer then logs nothing
};

enum LogLevel { LOG_DEBUG = 1, LOG_INFO = 2, LOG_WARN = 3, LOG_ERROR = 4, LOG_FATAL = 5 };

Logger* Log_Default();
void Log_Destroy();
void Log_SetFile(Logger* logger, const char* name);
int Log_Print(Logger* logger, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
FILE* Log_ShiftFile(Logger* logger);
void Log_Write(Logger* logger, const void* data, int length);

// Clock seam for tests: microseconds since 1970 UTC. Null restores the real clock.
void Log_SetClock(int64_t (*nowMicros)());

// The system's message convention: source path, line and function, then the text.
#define LOG_MSG(sourcePath, format, ...) \
    Log_Print(Log_Default(), LOG_DEBUG, "%s,%d,%s:\n" format "\n\n", sourcePath, __LINE__, __func__, ##__VA_ARGS__)

// Records that outside input causes (a camera's refused frames, the decoder's
// warnings) pass through one of these per source, so that a hostile peer cannot
// wash the log away: the first kLogRateBurst records of each second are
// written, later ones are counted and reported by one line when the next
// record after that second comes.
constexpr int kLogRateBurst = 5;
struct LogRate {
    std::mutex lock;
    int64_t windowStart = 0;  // microseconds of the log's clock
    int passed = 0;           // records written in the window
    int64_t suppressed = 0;   // records held back since the last report
    bool started = false;
};
// True when the caller may write its record; first writes "N similar records
// suppressed" (with the same source, line and function) when records were held back.
bool Log_Allow(LogRate* rate, const char* sourcePath, int line, const char* function);

#define LOG_MSG_LIMITED(rate, sourcePath, format, ...)                     \
    do {                                                                   \
        if (Log_Allow(rate, sourcePath, __LINE__, __func__)) {             \
            LOG_MSG(sourcePath, format, ##__VA_ARGS__);                    \
        }                                                                  \
    } while (0)
