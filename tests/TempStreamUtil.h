// Helpers shared by the tests that read the simulated temperature stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TempStream.h"

namespace testutil {

// A stream of width x height sent flat out from ip on an ephemeral port.
inline camsim::TempStreamConfig LoopbackStream(uint32_t ip, uint16_t width, uint16_t height) {
    camsim::TempStreamConfig config;
    config.ip = ip;
    config.port = 0;
    config.width = width;
    config.height = height;
    config.fps = 0;
    return config;
}

// Checks samples received as frame `index` against the checksum their head
// carried and against what the simulator makes for that index.
inline void ExpectSimFrame(const camsim::TempStreamConfig& config, uint32_t index,
                           const std::vector<uint16_t>& samples, uint32_t checksum) {
    EXPECT_EQ(camsim::TempStream::Checksum(samples.data(), samples.size()), checksum) << "torn frame " << index;
    EXPECT_TRUE(samples == camsim::TempStream::MakeSamples(config, index)) << "frame " << index;
}

}  // namespace testutil
