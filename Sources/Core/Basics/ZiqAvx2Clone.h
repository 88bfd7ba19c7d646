#pragma once
// ZIQ_AVX2_CLONE before a function builds it twice, for AVX2 and for any
// x86-64, and the loader picks one for the processor. Not under the
// sanitizers: the loader runs the picking function before a sanitizer's
// run-time has started, and an instrumented one crashes there.
#include "Core/Basics/ZiqSanitizers.h"

#ifdef ZIQ_UNDER_SANITIZER
#define ZIQ_AVX2_CLONE
#else
#define ZIQ_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif
