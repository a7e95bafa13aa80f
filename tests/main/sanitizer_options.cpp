// The sanitizers read these at start-up, so a test behaves the same with and without CTest.

#define SANITIZER_HOOK extern "C" __attribute__((visibility("default"))) const char*

// NOLINTBEGIN(bugprone-reserved-identifier)

// To find the thread-local storage of a library loaded at run time, such as the renderer, the leak
// check guesses at the C library's layout, and crashes when a block's address misleads it.
SANITIZER_HOOK __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

SANITIZER_HOOK __ubsan_default_options() {
    return "print_stacktrace=1";
}

// The lock-order detector cannot follow the software renderer's own locking: on the renderer's
// threads the detector's check of its own bookkeeping can fail now and then, and that ends the
// whole run. So lock order is not watched.
SANITIZER_HOOK __tsan_default_options() {
    return "halt_on_error=1:detect_deadlocks=0";
}

// Inside its opening of an encoder, x265 makes a copy of the parameters, 1,168 bytes, that it keeps
// no pointer to and that no call of its interface frees. The opening makes that copy itself through
// x265's allocator, so even a full stack holds no frame that the opening's other allocations lack:
// a pattern naming the opening would hide a lost frame filter just as this one does. So the
// platform's encoder tests bound what an encoder leaves behind instead, well below what a lost
// frame filter would be.
SANITIZER_HOOK __lsan_default_suppressions() {
    return "leak:x265::x265_malloc\n";
}

SANITIZER_HOOK __lsan_default_options() {
    return "print_suppressions=0";
}

// The software renderer, its compiler and x265 are not instrumented, so their threads' own
// synchronisation cannot be seen.
SANITIZER_HOOK __tsan_default_suppressions() {
    return "race:swrast_dri.so\nmutex:swrast_dri.so\nrace:libLLVM\nrace:libx265.so\n";
}

// NOLINTEND(bugprone-reserved-identifier)
