// A small calibration for the harnesses that wrap one.
#pragma once

#include <cstdint>
#include <string>

#include "Alg/Cali/Cali.h"
#include "FuzzUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"

namespace fuzz {

// The 2x2 calibration of califix::PlainShape (output = raw, scale 10), made on
// first use and kept for the process; null when it does not load.
inline Cali* SmallCali() {
    static Cali* c = [] {
        const std::string b = califix::CaliBytes(califix::PlainShape());
        const MemFile file(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        return file.fd >= 0 ? Cali_Create(file.path.c_str(), nullptr, nullptr, 30000) : nullptr;
    }();
    return c;
}

}  // namespace fuzz
