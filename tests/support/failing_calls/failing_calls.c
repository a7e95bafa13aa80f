/* Preloaded into a process to make one of its calls to the file system, or one of its thread
 * creations, fail or end the process, so that a test sees what the library then does.
 *
 * Nothing happens until the process arms it with `FailingCallsArm(fault)`, found with dlsym.
 * `fault` is "<kind> <n> <fail|kill>": the n-th call of that kind after the arming fails or kills
 * the process before it is made, with n counted from 1; any other text only counts. The kinds:
 *   file    opening, writing, flushing, truncating, renaming, linking and removing;
 *   thread  pthread_create.
 * A failed file call sets EIO, a refused thread EAGAIN.
 *
 * Loaded after the sanitizers' runtimes, whose interceptors then call these. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE /* it would define the calls below inline */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

enum Kind { kFile, kThread, kKinds };
static const char* const kKindNames[kKinds] = {"file", "thread"};

static atomic_bool armed;
static atomic_uint counts[kKinds];
static int targetKind = -1;
static unsigned targetCall;
static int kills;
static const char* _Atomic failedCall;

/* For FailingCallsAwait: the calls wake the waiters only while there are any. */
static atomic_int waiters;
static pthread_mutex_t countedLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t counted = PTHREAD_COND_INITIALIZER;

EXPORTED void FailingCallsArm(const char* fault) {
    char kind[16] = "";
    char action[8] = "";
    unsigned call = 0;
    targetKind = -1;
    if (sscanf(fault, "%15s %u %7s", kind, &call, action) == 3 && call > 0) {
        for (int k = 0; k < kKinds; ++k) {
            if (strcmp(kind, kKindNames[k]) == 0) targetKind = k;
        }
    }
    targetCall = call;
    kills = strcmp(action, "kill") == 0;
    for (int k = 0; k < kKinds; ++k) atomic_store(&counts[k], 0);
    atomic_store(&failedCall, NULL);
    atomic_store(&armed, 1);
}

EXPORTED void FailingCallsDisarm(void) {
    atomic_store(&armed, 0);
}

/* How many calls of `kind` were made or failed since the arming. */
EXPORTED unsigned FailingCallsCount(const char* kind) {
    for (int k = 0; k < kKinds; ++k) {
        if (strcmp(kind, kKindNames[k]) == 0) return atomic_load(&counts[k]);
    }
    return 0;
}

/* Returns once `count` calls of `kind` have been made or failed since the arming. */
EXPORTED void FailingCallsAwait(const char* kind, unsigned count) {
    atomic_fetch_add(&waiters, 1);
    pthread_mutex_lock(&countedLock);
    while (FailingCallsCount(kind) < count) pthread_cond_wait(&counted, &countedLock);
    pthread_mutex_unlock(&countedLock);
    atomic_fetch_sub(&waiters, 1);
}

/* The call that was made to fail, or NULL. */
EXPORTED const char* FailingCallsFailed(void) {
    return atomic_load(&failedCall);
}

/* Whether this call is the one to fail; it kills the process instead where it was asked to. */
static int Fails(enum Kind kind, const char* name) {
    if (!atomic_load(&armed)) return 0;
    const unsigned call = atomic_fetch_add(&counts[kind], 1) + 1;
    if (atomic_load(&waiters) > 0) {
        pthread_mutex_lock(&countedLock);
        pthread_cond_broadcast(&counted);
        pthread_mutex_unlock(&countedLock);
    }
    if ((int)kind != targetKind || call != targetCall) return 0;
    if (kills) raise(SIGKILL);
    atomic_store(&failedCall, name);
    return 1;
}

/* Stores the next definition of `name` in `*next`, a pointer to a function pointer. */
static void FindNext(void* next, const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) abort();
    memcpy(next, &found, sizeof found);
}

/* Defines `name`, which fails with `error` where its call is the one chosen, and is otherwise
 * the next definition's. */
#define INTERCEPT(kind, error, result, name, parameters, arguments)   \
    EXPORTED result name parameters {                                 \
        static result(*next) parameters;                              \
        if (Fails(kind, #name)) return (errno = (error)), (result)-1; \
        if (!next) FindNext(&next, #name);                            \
        return next arguments;                                        \
    }

#define INTERCEPT_FILE(result, name, parameters, arguments) \
    INTERCEPT(kFile, EIO, result, name, parameters, arguments)

/* The opening calls take a mode only where they may create the file. */
#define INTERCEPT_OPEN(name, parameters, arguments)        \
    EXPORTED int name parameters {                         \
        static int(*next) parameters;                      \
        mode_t mode = 0;                                   \
        if (flags & (O_CREAT | O_TMPFILE)) {               \
            va_list rest;                                  \
            va_start(rest, flags);                         \
            mode = va_arg(rest, mode_t);                   \
            va_end(rest);                                  \
        }                                                  \
        if (Fails(kFile, #name)) return (errno = EIO), -1; \
        if (!next) FindNext(&next, #name);                 \
        return next arguments;                             \
    }

INTERCEPT_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
INTERCEPT_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
INTERCEPT_OPEN(openat, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))
INTERCEPT_OPEN(openat64, (int folder, const char* path, int flags, ...),
               (folder, path, flags, mode))
INTERCEPT_FILE(int, creat, (const char* path, mode_t mode), (path, mode))
INTERCEPT_FILE(ssize_t, write, (int file, const void* bytes, size_t size), (file, bytes, size))
INTERCEPT_FILE(ssize_t, pwrite, (int file, const void* bytes, size_t size, off_t offset),
               (file, bytes, size, offset))
INTERCEPT_FILE(ssize_t, pwrite64, (int file, const void* bytes, size_t size, off_t offset),
               (file, bytes, size, offset))
INTERCEPT_FILE(ssize_t, writev, (int file, const struct iovec* parts, int count),
               (file, parts, count))
INTERCEPT_FILE(int, fsync, (int file), (file))
INTERCEPT_FILE(int, fdatasync, (int file), (file))
INTERCEPT_FILE(int, ftruncate, (int file, off_t size), (file, size))
INTERCEPT_FILE(int, ftruncate64, (int file, off_t size), (file, size))
INTERCEPT_FILE(int, rename, (const char* from, const char* to), (from, to))
INTERCEPT_FILE(int, renameat, (int fromFolder, const char* from, int toFolder, const char* to),
               (fromFolder, from, toFolder, to))
INTERCEPT_FILE(int, renameat2,
               (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags),
               (fromFolder, from, toFolder, to, flags))
INTERCEPT_FILE(int, link, (const char* from, const char* to), (from, to))
INTERCEPT_FILE(int, linkat,
               (int fromFolder, const char* from, int toFolder, const char* to, int flags),
               (fromFolder, from, toFolder, to, flags))
INTERCEPT_FILE(int, unlink, (const char* path), (path))
INTERCEPT_FILE(int, unlinkat, (int folder, const char* path, int flags), (folder, path, flags))
INTERCEPT_FILE(int, remove, (const char* path), (path))

EXPORTED int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                            void* (*routine)(void*), void* argument) {
    static int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (Fails(kThread, "pthread_create")) return EAGAIN;
    if (!next) FindNext(&next, "pthread_create");
    return next(thread, attributes, routine, argument);
}
