// torn_read.h - marks the presentation's deliberate unsynchronised read of the canvas.
//
//   { torn_read_scope torn; std::memcpy(frame, Canvas, bytes); }
//
// The display refresh timer presents while a long pass may still be drawing, so such a copy
// can take a frame half drawn, which the next presentation corrects (tearing accepted). Under
// ThreadSanitizer the reads inside the scope are not recorded: a suppression by name would
// still record every access and match each report afterwards, which slows a pass to seconds.
// Elsewhere the scope is empty. Put nothing in it but the copy of the canvas.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
struct torn_read_scope {
    torn_read_scope() { __tsan_ignore_thread_begin(); }
    ~torn_read_scope() { __tsan_ignore_thread_end(); }
    torn_read_scope(const torn_read_scope&) = delete;
    torn_read_scope& operator=(const torn_read_scope&) = delete;
};
#else
struct torn_read_scope {
    torn_read_scope() {}  // user-provided: a scope object is not an unused variable
    ~torn_read_scope() {}
    torn_read_scope(const torn_read_scope&) = delete;
    torn_read_scope& operator=(const torn_read_scope&) = delete;
};
#endif
