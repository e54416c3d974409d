// Ordering marks for ThreadSanitizer where the ordering comes from an uninstrumented library.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RXWI_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define RXWI_THREAD_SANITIZER 1
#endif

#ifdef RXWI_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace rxwi {

// Qt is not built with the sanitizer, so the ordering that its blocking queued calls and the
// end of a QThread provide is invisible to it. These mark that same ordering on a token
// address: everything before HappensBefore(t) on one thread is ordered before everything
// after a later HappensAfter(t) on another. Without the sanitizer they compile to nothing.
inline void HappensBefore([[maybe_unused]] void* token) {
#ifdef RXWI_THREAD_SANITIZER
    __tsan_release(token);
#endif
}

inline void HappensAfter([[maybe_unused]] void* token) {
#ifdef RXWI_THREAD_SANITIZER
    __tsan_acquire(token);
#endif
}

}  // namespace rxwi
