#pragma once
// Which sanitizer this unit is built with: g++ says so with macros, clang
// through __has_feature. ZIQ_UNDER_SANITIZER is any of them.
#if defined(__SANITIZE_ADDRESS__)
#define ZIQ_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ZIQ_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(ZIQ_UNDER_ASAN)
#define ZIQ_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(ZIQ_UNDER_TSAN)
#define ZIQ_UNDER_TSAN 1
#endif
#if __has_feature(memory_sanitizer)
#define ZIQ_UNDER_MSAN 1
#endif
#endif
#if defined(ZIQ_UNDER_ASAN) || defined(ZIQ_UNDER_TSAN) || defined(ZIQ_UNDER_MSAN)
#define ZIQ_UNDER_SANITIZER 1
#endif
