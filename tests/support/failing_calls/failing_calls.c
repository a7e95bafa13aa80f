/* Preloaded into a process to make one of its calls to the file system, or one of its thread
 * creations, fail or end the process, so that a test sees what the library then does.
 *
 * Nothing happens until the process arms it with `FailingCallsArm(fault)`, found with dlsym.
 * `fault` is "<kind> <n> <fail|kill>": the n-th call of that kind after the arming fails or kills
 * the process before it is made, with n counted from 1; any other text only counts. The kinds:
 *   file    opening, writing, flushing, truncating, renaming, linking and removing;
 *   thread  pthread_create.
 * A failed file call sets EIO, a refused thread EAGAIN. Each call since the arming is also told
 * by `FailingCallsMade`: its name and the path of the file that it acts on, the name that it makes
 * for a rename or a link, and " moov" after a write that begins with a movie's header.
 *
 * Loaded after the sanitizers' runtimes, whose interceptors then call these. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE /* it would define the calls below inline */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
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
/* The name of the thread that made it, which is set before `failedCall`. */
static char failedBy[16];

/* What the calls since the arming were made on, the first kMade of them. */
enum { kMade = 256, kPath = 2 * PATH_MAX, kDescription = kPath + 64 };
static char made[kMade][kDescription];

/* The file that a call acts on: a path in a folder, or an open descriptor and what it writes. */
struct Subject {
    int folder;
    const char* path;
    int descriptor;
    const void* bytes;
    size_t size;
};
#define AT(folder, path) ((struct Subject){(folder), (path), -1, NULL, 0})
#define ON(descriptor) ((struct Subject){AT_FDCWD, NULL, (descriptor), NULL, 0})
#define WRITING(descriptor, bytes, size) \
    ((struct Subject){AT_FDCWD, NULL, (descriptor), (bytes), (size)})
#define NOTHING ((struct Subject){AT_FDCWD, NULL, -1, NULL, 0})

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
    pthread_mutex_lock(&countedLock);
    pthread_cond_broadcast(&counted);
    pthread_mutex_unlock(&countedLock);
}

/* How many calls of `kind` were made or failed since the arming. */
EXPORTED unsigned FailingCallsCount(const char* kind) {
    for (int k = 0; k < kKinds; ++k) {
        if (strcmp(kind, kKindNames[k]) == 0) return atomic_load(&counts[k]);
    }
    return 0;
}

/* Returns once `count` calls of `kind` have been made or failed since the arming, or once the
 * calls are disarmed. */
EXPORTED void FailingCallsAwait(const char* kind, unsigned count) {
    atomic_fetch_add(&waiters, 1);
    pthread_mutex_lock(&countedLock);
    while (atomic_load(&armed) && FailingCallsCount(kind) < count) {
        pthread_cond_wait(&counted, &countedLock);
    }
    pthread_mutex_unlock(&countedLock);
    atomic_fetch_sub(&waiters, 1);
}

/* What the n-th file call since the arming, counted from 1, was made on; NULL past the last. */
EXPORTED const char* FailingCallsMade(unsigned call) {
    return call > 0 && call <= kMade && call <= atomic_load(&counts[kFile]) ? made[call - 1] : NULL;
}

/* The call that was made to fail, or NULL. */
EXPORTED const char* FailingCallsFailed(void) {
    return atomic_load(&failedCall);
}

/* The name of the thread that made the call that was made to fail, or NULL. */
EXPORTED const char* FailingCallsFailedBy(void) {
    return atomic_load(&failedCall) ? failedBy : NULL;
}

/* The path of an open descriptor, or "?" when it cannot be read. */
static void PathOf(int descriptor, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, size - 1);
    path[length > 0 ? length : 0] = '\0';
    if (length <= 0) snprintf(path, size, "?");
}

static void Describe(const char* name, struct Subject subject, char* description) {
    char path[kPath] = "";
    if (subject.path && subject.path[0] == '/') {
        snprintf(path, sizeof path, "%s", subject.path);
    } else if (subject.path) {
        char folder[PATH_MAX] = "?";
        if (subject.folder == AT_FDCWD) {
            if (!getcwd(folder, sizeof folder)) snprintf(folder, sizeof folder, "?");
        } else {
            PathOf(subject.folder, folder, sizeof folder);
        }
        snprintf(path, sizeof path, "%s/%s", folder, subject.path);
    } else if (subject.descriptor >= 0) {
        PathOf(subject.descriptor, path, sizeof path);
    }
    const int header = subject.size >= 8 && memcmp((const char*)subject.bytes + 4, "moov", 4) == 0;
    snprintf(description, kDescription, "%s %s%s", name, path, header ? " moov" : "");
}

/* Whether this call is the one to fail; it kills the process instead where it was asked to. */
static int Fails(enum Kind kind, const char* name, struct Subject subject) {
    if (!atomic_load(&armed)) return 0;
    const unsigned call = atomic_fetch_add(&counts[kind], 1) + 1;
    if (kind == kFile && call <= kMade) Describe(name, subject, made[call - 1]);
    if (atomic_load(&waiters) > 0) {
        pthread_mutex_lock(&countedLock);
        pthread_cond_broadcast(&counted);
        pthread_mutex_unlock(&countedLock);
    }
    if ((int)kind != targetKind || call != targetCall) return 0;
    if (kills) raise(SIGKILL);
    if (prctl(PR_GET_NAME, failedBy) != 0) failedBy[0] = '\0';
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
#define INTERCEPT(kind, error, result, name, parameters, arguments, subject)   \
    EXPORTED result name parameters {                                          \
        static result(*next) parameters;                                       \
        if (Fails(kind, #name, subject)) return (errno = (error)), (result)-1; \
        if (!next) FindNext(&next, #name);                                     \
        return next arguments;                                                 \
    }

#define INTERCEPT_FILE(result, name, parameters, arguments, subject) \
    INTERCEPT(kFile, EIO, result, name, parameters, arguments, subject)

/* The opening calls take a mode only where they may create the file. */
#define INTERCEPT_OPEN(name, parameters, arguments, subject)        \
    EXPORTED int name parameters {                                  \
        static int(*next) parameters;                               \
        mode_t mode = 0;                                            \
        if (flags & (O_CREAT | O_TMPFILE)) {                        \
            va_list rest;                                           \
            va_start(rest, flags);                                  \
            mode = va_arg(rest, mode_t);                            \
            va_end(rest);                                           \
        }                                                           \
        if (Fails(kFile, #name, subject)) return (errno = EIO), -1; \
        if (!next) FindNext(&next, #name);                          \
        return next arguments;                                      \
    }

INTERCEPT_OPEN(open, (const char* path, int flags, ...), (path, flags, mode), AT(AT_FDCWD, path))
INTERCEPT_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode), AT(AT_FDCWD, path))
INTERCEPT_OPEN(openat, (int folder, const char* path, int flags, ...), (folder, path, flags, mode),
               AT(folder, path))
INTERCEPT_OPEN(openat64, (int folder, const char* path, int flags, ...),
               (folder, path, flags, mode), AT(folder, path))
INTERCEPT_FILE(int, creat, (const char* path, mode_t mode), (path, mode), AT(AT_FDCWD, path))
INTERCEPT_FILE(ssize_t, write, (int file, const void* bytes, size_t size), (file, bytes, size),
               WRITING(file, bytes, size))
INTERCEPT_FILE(ssize_t, pwrite, (int file, const void* bytes, size_t size, off_t offset),
               (file, bytes, size, offset), WRITING(file, bytes, size))
INTERCEPT_FILE(ssize_t, pwrite64, (int file, const void* bytes, size_t size, off_t offset),
               (file, bytes, size, offset), WRITING(file, bytes, size))
INTERCEPT_FILE(ssize_t, writev, (int file, const struct iovec* parts, int count),
               (file, parts, count),
               count > 0 ? WRITING(file, parts[0].iov_base, parts[0].iov_len) : ON(file))
INTERCEPT_FILE(int, fsync, (int file), (file), ON(file))
INTERCEPT_FILE(int, fdatasync, (int file), (file), ON(file))
INTERCEPT_FILE(int, ftruncate, (int file, off_t size), (file, size), ON(file))
INTERCEPT_FILE(int, ftruncate64, (int file, off_t size), (file, size), ON(file))
INTERCEPT_FILE(int, rename, (const char* from, const char* to), (from, to), AT(AT_FDCWD, to))
INTERCEPT_FILE(int, renameat, (int fromFolder, const char* from, int toFolder, const char* to),
               (fromFolder, from, toFolder, to), AT(toFolder, to))
INTERCEPT_FILE(int, renameat2,
               (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags),
               (fromFolder, from, toFolder, to, flags), AT(toFolder, to))
INTERCEPT_FILE(int, link, (const char* from, const char* to), (from, to), AT(AT_FDCWD, to))
INTERCEPT_FILE(int, linkat,
               (int fromFolder, const char* from, int toFolder, const char* to, int flags),
               (fromFolder, from, toFolder, to, flags), AT(toFolder, to))
INTERCEPT_FILE(int, unlink, (const char* path), (path), AT(AT_FDCWD, path))
INTERCEPT_FILE(int, unlinkat, (int folder, const char* path, int flags), (folder, path, flags),
               AT(folder, path))
INTERCEPT_FILE(int, remove, (const char* path), (path), AT(AT_FDCWD, path))

EXPORTED int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                            void* (*routine)(void*), void* argument) {
    static int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (Fails(kThread, "pthread_create", NOTHING)) return EAGAIN;
    if (!next) FindNext(&next, "pthread_create");
    return next(thread, attributes, routine, argument);
}
