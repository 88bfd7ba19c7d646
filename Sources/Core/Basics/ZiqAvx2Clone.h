#pragma once
// ZIQ_AVX2_CLONE before a function builds it twice, for AVX2 and for any
// x86-64, and the loader picks one for the processor. Not under the
// sanitizers: the loader runs the picking function before a sanitizer's
// run-time has started, and an instrumented one crashes there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZIQ_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZIQ_NO_CLONES 1
#endif

#ifdef ZIQ_NO_CLONES
#define ZIQ_AVX2_CLONE
#else
#define ZIQ_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif
