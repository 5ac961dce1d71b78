// The SDK's process-wide state.
#pragma once

#include <atomic>

// Read by request threads without a lock.
struct SdkTimeouts {
    std::atomic<int> connectMs{0};
    std::atomic<int> sendMs{0};
    std::atomic<int> receiveMs{0};
};
extern SdkTimeouts g_timeouts;
