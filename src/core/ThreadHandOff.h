// Orderings between threads that Qt guarantees with locks of its own (the posted-event queue, blocking queued calls,
// the end of a QThread), told to ThreadSanitizer: a Qt that was not built for it hides those locks, and every
// access our code makes across such a hand-off would look like a race. Compiles to nothing in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define BLANQ_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BLANQ_THREAD_SANITIZER 1
#endif
#endif

#ifdef BLANQ_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace blanq {

// What a thread did before HandOver(token) happens before what another does after TakeOver(token), when Qt makes
// the second wait for the first.
inline void HandOver([[maybe_unused]] const void* token) {
#ifdef BLANQ_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] const void* token) {
#ifdef BLANQ_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace blanq
