// Cases that need root, a network namespace or a display skip where they
// cannot have them and say why. CI runs as root under Xvfb: there (CI=true)
// such a case fails instead, so that nothing it should check goes unchecked.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testutil {

inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The exit code of a test program that cannot run here: 77 (skipped), or 1 under CI.
inline int SkippedExitCode() { return UnderCi() ? 1 : 77; }

}  // namespace testutil

// Skips the current case for `why` (a stream expression), or fails it under CI.
#define THALOX_SKIP_NEEDING(why)                                                        \
    do {                                                                                \
        if (testutil::UnderCi()) GTEST_FAIL() << "cannot run under CI=true: " << why;   \
        GTEST_SKIP() << why;                                                            \
    } while (0)
