#include "platform/Process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace plat {

int ExecutablePath(char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return -1;
    // readlink does not terminate; a result filling the buffer may be cut.
    ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(capacity) - 1);
    if (n < 0 || n >= capacity - 1) {
        buffer[0] = '\0';
        return -1;
    }
    buffer[n] = '\0';
    return static_cast<int>(n);
}

double SecondsSinceProcessStart() {
    // Field 22 of /proc/self/stat, counted after the command name's closing parenthesis.
    FILE* f = fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* p = strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long start = 0;
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q) {
        if (*q == ' ' && ++field == 22) start = strtoull(q + 1, nullptr, 10);
    }
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec + now.tv_nsec / 1e9 - static_cast<double>(start) / sysconf(_SC_CLK_TCK);
}

}  // namespace plat
