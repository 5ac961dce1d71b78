/*
 * Formats log records and appends them to a file named for the local day, or hands them to a
 * handler. Log_Default builds the shared logger on demand. Log_Print fills the logger's one buffer
 * from the pattern under its lock, then Log_Write gets the file from Log_ShiftFile, which rolls
 * the day, deletes old files and applies the size cap. DefaultGuard protects the default pointer
 * and is taken before a logger's lock; keep that order to avoid deadlock.
 */
#include "shared/Log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"

namespace {

constexpr int kBufferSize = 16384;
constexpr const char* kDefaultPattern = "%y-%m-%d %H:%M:%S.%z %L %s";
constexpr const char* kDefaultName = "zq.log";

struct LevelStyle {
    const char* text;
    const char* colour;
};
const LevelStyle kLevels[] = {
    {"", ""},
    {"DEBUG", "\x1b[37m"},
    {"INFO ", "\x1b[32m"},
    {"WARN ", "\x1b[33m"},
    {"ERROR", "\x1b[31m"},
    {"FATAL", "\x1b[41;37m"},
};

// The default logger's record and its guard live as long as the process:
// Log_Destroy only closes and resets, so a thread still holding the pointer
// never touches freed memory.
std::mutex& DefaultGuard() {
    static std::mutex* guard = new std::mutex;
    return *guard;
}
Logger* g_record = nullptr;
Logger* g_default = nullptr;
bool g_exiting = false;
bool g_atexitRegistered = false;
long g_utcOffset = 0;
int64_t (*g_clock)() = nullptr;

int64_t NowMicros() { return g_clock ? g_clock() : plat::RealtimeMicros(); }

// Cuts the name to 255 bytes and drops a trailing .log, because DayFileName appends the date and
// the extension: "cam.log" is kept as "cam" and gives cam_2024-05-01.log.
void CopyBase(Logger* logger, const char* name) {
    size_t n = strnlen(name, 255);
    memcpy(logger->fileBase, name, n);
    logger->fileBase[n] = '\0';
    if (n >= 4 && strcmp(logger->fileBase + n - 4, ".log") == 0) logger->fileBase[n - 4] = '\0';
}

// The caller holds the logger's lock. The buffer itself is left alone, as Log_Default reuses the
// record after a destroy, so bufferSize must match the size allocated there.
void ResetToDefaults(Logger* logger) {
    logger->handler = nullptr;
    logger->bufferSize = kBufferSize;
    logger->levelThreshold = LOG_DEBUG;
    logger->colour = 0;
    logger->echo = 0;
    snprintf(logger->pattern, sizeof logger->pattern, "%s", kDefaultPattern);
    CopyBase(logger, kDefaultName);
    logger->sizeCap = 0x1000000;
    logger->retentionDays = 7;
    logger->flush = 1;
    logger->file = nullptr;
    logger->path[0] = '\0';
    logger->openTime = 0;
    // A negative count makes the first Log_ShiftFile call measure the file, which may already hold
    // data from an earlier run.
    logger->writesUntilCheck = -1;
}

void DestroyAtExit() {
    Log_Destroy();
    std::lock_guard<std::mutex> g(DefaultGuard());
    g_exiting = true;
}

// Bounded appends into the record buffer; the last byte stays for the terminator.
struct Writer {
    char* buf;
    int cap;  // usable characters
    int pos = 0;

    void put(char c) {
        if (pos < cap) buf[pos++] = c;
    }
    void puts(const char* s) {
        while (*s && pos < cap) buf[pos++] = *s++;
    }
    void number(int value, int digits) {
        char tmp[16];
        snprintf(tmp, sizeof tmp, "%0*d", digits, value);
        puts(tmp);
    }
    void format(const char* fmt, va_list args) {
        // The pattern may contain %s more than once and vsnprintf uses up its list, so it works on
        // a copy.
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(buf + pos, static_cast<size_t>(cap - pos) + 1, fmt, copy);
        va_end(copy);
        // vsnprintf returns the length it wanted, not what it stored. With cap 16383 and pos
        // 16380, a 10-character text stores 3 and pos becomes 16383.
        if (n > 0) pos = (n > cap - pos) ? cap : pos + n;
    }
};

void DayFileName(const Logger* logger, time_t when, char* out, size_t size) {
    plat::CalendarTime c = plat::LocalCalendar(when);
    char full[sizeof logger->fileBase + 32];
    snprintf(full, sizeof full, "%s_%04d-%02d-%02d.log", logger->fileBase, c.year, c.month, c.day);
    snprintf(out, size, "%.255s", full);  // cut to 255 characters
}

void DeleteDayFile(const Logger* logger, time_t now, int daysAgo) {
    char name[256];
    DayFileName(logger, now - static_cast<time_t>(daysAgo) * 86400, name, sizeof name);
    remove(name);
}

}  // namespace

Logger* Log_Default() {
    std::lock_guard<std::mutex> g(DefaultGuard());
    if (g_default) return g_default;
    if (g_exiting && g_record) return g_record;  // destroyed at exit: stays silent
    if (!g_record) {
        Logger* record = new (std::nothrow) Logger();
        char* buffer = new (std::nothrow) char[kBufferSize];
        if (!record || !buffer) {
            delete record;
            delete[] buffer;
            return nullptr;
        }
        record->buffer = buffer;
        g_record = record;
    }
    time_t now = static_cast<time_t>(NowMicros() / 1000000);
    // Log_ShiftFile finds local day boundaries with this cached offset, which is refreshed only
    // when the default logger is set up again.
    g_utcOffset = plat::LocalCalendar(now).utcOffsetSeconds;
    {
        std::lock_guard<std::mutex> r(g_record->lock);
        ResetToDefaults(g_record);
        g_record->live = true;
    }
    g_default = g_record;
    if (!g_atexitRegistered) {
        g_atexitRegistered = true;
        atexit(DestroyAtExit);
    }
    return g_default;
}

void Log_Destroy() {
    std::lock_guard<std::mutex> g(DefaultGuard());
    if (!g_default) return;
    std::lock_guard<std::mutex> r(g_default->lock);
    if (g_default->file) {
        fflush(g_default->file);
        fclose(g_default->file);
        g_default->file = nullptr;
    }
    g_default->live = false;
    g_default = nullptr;
}

void Log_SetClock(int64_t (*nowMicros)()) { g_clock = nowMicros; }

// Works in one-second windows: of 12 calls inside one window, 5 return true and 7 are counted; the
// next call after it opens a new window, reports 7 and passes as its first record.
bool Log_Allow(LogRate* rate, const char* sourcePath, int line, const char* function) {
    // The test clock when one is set, else one that never jumps.
    const int64_t now = g_clock ? g_clock() : plat::MonotonicMillis() * 1000;
    int64_t report = 0;
    {
        std::lock_guard<std::mutex> hold(rate->lock);
        // A clock that steps back also opens a new window; otherwise records could stay blocked
        // until it caught up.
        if (!rate->started || now - rate->windowStart >= 1000000 || now < rate->windowStart) {
            rate->started = true;
            rate->windowStart = now;
            rate->passed = 0;
            report = rate->suppressed;
            rate->suppressed = 0;
        }
        if (rate->passed >= kLogRateBurst) {
            ++rate->suppressed;
            return false;
        }
        ++rate->passed;
    }
    if (report > 0) {
        Log_Print(Log_Default(), LOG_DEBUG, "%s,%d,%s:\n%lld similar records suppressed\n\n", sourcePath, line, function,
                  static_cast<long long>(report));
    }
    return true;
}

// Only the base name changes: a file already open stays in use until the next day change, so call
// this before the first record.
void Log_SetFile(Logger* logger, const char* name) {
    if (!logger || !name) return;
    std::lock_guard<std::mutex> r(logger->lock);
    CopyBase(logger, name);
}

// Returns -10 for a null logger or a level below the threshold, 0 for a destroyed logger, else the
// record's length after any cut to the buffer.
int Log_Print(Logger* logger, int level, const char* format, ...) {
    if (!logger) return -10;
    if (level < logger->levelThreshold) return -10;
    std::lock_guard<std::mutex> r(logger->lock);
    if (!logger->live) return 0;

    int64_t micros = NowMicros();
    plat::CalendarTime t = plat::LocalCalendar(static_cast<time_t>(micros / 1000000));
    int millis = static_cast<int>((micros / 1000) % 1000);
    const LevelStyle& style = (level >= 1 && level <= 5) ? kLevels[level] : kLevels[0];

    Writer w{logger->buffer, logger->bufferSize - 1};
    va_list args;
    va_start(args, format);
    if (logger->colour) w.puts(style.colour);
    if (logger->pattern[0] != '\0') {
        for (const char* p = logger->pattern; *p; ++p) {
            if (*p != '%') {
                w.put(*p);
                continue;
            }
            ++p;
            switch (*p) {
            case 'y': w.number(t.year, 4); break;
            case 'm': w.number(t.month, 2); break;
            case 'd': w.number(t.day, 2); break;
            case 'H': w.number(t.hour, 2); break;
            case 'M': w.number(t.minute, 2); break;
            case 'S': w.number(t.second, 2); break;
            case 'z': w.number(millis, 3); break;
            case 'Z': w.number(millis * 1000, 6); break;
            case 'L': w.puts(style.text); break;
            case 'l': if (style.text[0]) w.put(style.text[0]); break;
            case 's': w.format(format, args); break;
            case '%': w.put('%'); break;
            // For a lone % at the end of the pattern, step back so that the loop's increment lands
            // on the terminator, not past it.
            case '\0': --p; break;
            default: break;
            }
        }
    } else {
        char prefix[64];
        snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s ", t.year, t.month, t.day,
                 t.hour, t.minute, t.second, millis, style.text);
        w.puts(prefix);
        w.format(format, args);
    }
    va_end(args);
    if (logger->colour) w.puts("\x1b[0m");
    logger->buffer[w.pos] = '\0';

    if (logger->handler) {
        // Runs with the logger's lock held, so a handler that logs to the same logger deadlocks.
        // It must copy text it wants to keep, since the next record overwrites the buffer.
        logger->handler(level, logger->buffer, w.pos);
    } else {
        Log_Write(logger, logger->buffer, w.pos);
        if (logger->echo) fwrite(logger->buffer, 1, static_cast<size_t>(w.pos), stdout);
    }
    return w.pos;
}

// Takes no lock, so the caller must hold the logger's. Whole local days are compared: with an
// offset of 3600, a file opened at 22:59 UTC and a write at 23:01 UTC give days = 1, so the file
// is closed and a new one opened.
FILE* Log_ShiftFile(Logger* logger) {
    time_t now = static_cast<time_t>(NowMicros() / 1000000);
    int64_t days = 0;
    if (logger->openTime != 0) {
        int64_t today = (static_cast<int64_t>(now) + g_utcOffset) / 86400;
        int64_t opened = (logger->openTime + g_utcOffset) / 86400;
        days = today - opened;
    }
    if (!logger->file) {
        // Earlier runs may have left files, so with none open the cleanup starts 30 days back:
        // with retention 7 it tries days 30 down to 7.
        days = 30;
    } else if (days > 0) {
        fclose(logger->file);
        logger->file = nullptr;
    }
    if (!logger->file) {
        if (logger->retentionDays >= 0) {
            if (days < logger->retentionDays) {
                DeleteDayFile(logger, now, logger->retentionDays);
            } else {
                for (int64_t k = days; k >= logger->retentionDays; --k) DeleteDayFile(logger, now, static_cast<int>(k));
            }
        }
        DayFileName(logger, now, logger->path, sizeof logger->path);
        logger->file = fopen(logger->path, "ab");
        logger->openTime = now;
        if (!logger->file) return nullptr;
    }
    if (--logger->writesUntilCheck >= 0) return logger->file;
    if (fseek(logger->file, 0, SEEK_END) != 0) return logger->file;
    long size = ftell(logger->file);
    if (size < 0) return logger->file;
    // Over the cap, the day's file is emptied and logging goes on under the same name, so its
    // earlier records are lost.
    if (static_cast<uint64_t>(size) > logger->sizeCap) {
        fclose(logger->file);
        logger->file = nullptr;
        FILE* empty = fopen(logger->path, "wb");
        if (empty) fclose(empty);
        logger->file = fopen(logger->path, "ab");
        logger->writesUntilCheck = -1;
    } else {
        // Spares a seek per write: an empty file with the default cap of 16777216 and a 16384-byte
        // buffer gives 1024 writes before the next check. This assumes that no write exceeds
        // bufferSize, which holds for Log_Print.
        uint64_t writes = (logger->sizeCap - static_cast<uint64_t>(size)) / static_cast<uint64_t>(logger->bufferSize);
        logger->writesUntilCheck = static_cast<int32_t>(writes > 0x7fffffff ? 0x7fffffff : writes);
    }
    return logger->file;
}

// Relies on the caller's lock. The file is chosen before the length check, so a zero-length call
// still rolls the day.
void Log_Write(Logger* logger, const void* data, int length) {
    FILE* f = Log_ShiftFile(logger);
    if (!f || length <= 0) return;
    fwrite(data, 1, static_cast<size_t>(length), f);
    if (logger->flush) fflush(f);
}
