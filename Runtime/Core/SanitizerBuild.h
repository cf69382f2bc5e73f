#pragma once
// Whether this translation unit is built under AddressSanitizer or
// ThreadSanitizer, whichever compiler builds it: g++ defines its own macros,
// clang answers through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUELT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUELT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELT_THREAD_SANITIZER 1
#endif
#endif
