#include "platform/Process.h"

#include <unistd.h>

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

}  // namespace plat
