#pragma once
// The test host's checks: each one that does not hold is printed and
// counted; the host's exit status comes from the count.
#include <cstdio>

namespace vst3host {

inline int Failures = 0;

inline void check(bool ok, char const* what)
{
    if (!ok) {
        ++Failures;
        std::printf("FAILED: %s\n", what);
    }
}

} // namespace vst3host
