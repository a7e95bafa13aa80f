/* Preloaded into a process so that each HEVC encoder's close runs starved of the processor, as for
 * a host that exports at the lowest priority on a busy machine: from the moment x265_encoder_close
 * begins, the thread that calls it runs at SCHED_IDLE on one processor, beside a busy loop there.
 * That takes the close, which needs a fifth of a second of a processor at 4096x2048, far longer
 * than the watch over the encoder takes to give up work that is stuck, about 11 seconds. After
 * kStarvedFor seconds the thread gets its priority and processors back and the loop ends, so that
 * the close ends soon after.
 *
 * What became of the closes is told by `StarvedClosesReturned`, the closes that have returned, and
 * `StarvedClosesOutlasted`, those among them that were still under way kOutlasting seconds after
 * they began.
 *
 * Loaded after the sanitizers' runtimes, whose interceptors then call these. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

enum { kOutlasting = 12, kStarvedFor = 20 };

static atomic_uint returned;
static atomic_uint outlasted;

EXPORTED unsigned StarvedClosesReturned(void) {
    return atomic_load(&returned);
}

EXPORTED unsigned StarvedClosesOutlasted(void) {
    return atomic_load(&outlasted);
}

/* One close, and what starves it. */
struct Starving {
    pid_t closer;
    cpu_set_t processors; /* The closer's own, to give back. */
    int policy;
    struct sched_param priority;
    int processor; /* Where the closer and the loop run meanwhile. */

    atomic_bool looping;
    pthread_t loop;
    pthread_t relief;
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool closed;   /* Under `mutex`. */
    bool relieved; /* Under `mutex`. */
};

static void Pin(pid_t thread, int processor) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    sched_setaffinity(thread, sizeof one, &one);
}

static void* Loop(void* argument) {
    struct Starving* starving = argument;
    prctl(PR_SET_NAME, "busy loop");
    Pin(0, starving->processor);
    while (atomic_load(&starving->looping)) {
    }
    return NULL;
}

/* Gives the closer back what it had, and ends the loop. With `mutex` held. */
static void Relieve(struct Starving* starving) {
    if (starving->relieved) return;
    starving->relieved = true;
    sched_setscheduler(starving->closer, starving->policy, &starving->priority);
    sched_setaffinity(starving->closer, sizeof starving->processors, &starving->processors);
    atomic_store(&starving->looping, false);
}

/* Waits until the close has returned or `seconds` have passed since `began`; true if it has not
 * returned. With `mutex` held. */
static bool Outlasts(struct Starving* starving, const struct timespec* began, int seconds) {
    struct timespec until = *began;
    until.tv_sec += seconds;
    while (!starving->closed &&
           pthread_cond_timedwait(&starving->changed, &starving->mutex, &until) == 0) {
    }
    return !starving->closed;
}

static void* Relief(void* argument) {
    struct Starving* starving = argument;
    prctl(PR_SET_NAME, "relief");
    struct timespec began;
    clock_gettime(CLOCK_MONOTONIC, &began);
    pthread_mutex_lock(&starving->mutex);
    if (Outlasts(starving, &began, kOutlasting)) atomic_fetch_add(&outlasted, 1);
    Outlasts(starving, &began, kStarvedFor);
    Relieve(starving);
    pthread_mutex_unlock(&starving->mutex);
    return NULL;
}

/* The last processor that the calling thread may run on. */
static int LastProcessor(const cpu_set_t* processors) {
    int last = 0;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, processors)) last = processor;
    }
    return last;
}

static void Starve(struct Starving* starving) {
    starving->closer = gettid();
    sched_getaffinity(0, sizeof starving->processors, &starving->processors);
    starving->policy = sched_getscheduler(0);
    sched_getparam(0, &starving->priority);
    starving->processor = LastProcessor(&starving->processors);
    atomic_store(&starving->looping, true);
    pthread_mutex_init(&starving->mutex, NULL);
    pthread_condattr_t monotonic;
    pthread_condattr_init(&monotonic);
    pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
    pthread_cond_init(&starving->changed, &monotonic);
    pthread_condattr_destroy(&monotonic);
    if (pthread_create(&starving->loop, NULL, Loop, starving) != 0 ||
        pthread_create(&starving->relief, NULL, Relief, starving) != 0) {
        abort(); /* A test without its starving would show nothing. */
    }
    Pin(0, starving->processor);
    const struct sched_param none = {0};
    sched_setscheduler(0, SCHED_IDLE, &none);
}

static void EndStarving(struct Starving* starving) {
    pthread_mutex_lock(&starving->mutex);
    starving->closed = true;
    pthread_cond_broadcast(&starving->changed);
    pthread_mutex_unlock(&starving->mutex);
    pthread_join(starving->relief, NULL);
    pthread_join(starving->loop, NULL);
    pthread_cond_destroy(&starving->changed);
    pthread_mutex_destroy(&starving->mutex);
}

EXPORTED void x265_encoder_close(void* encoder) {
    static void (*next)(void*);
    if (!next) {
        void* found = dlsym(RTLD_NEXT, "x265_encoder_close");
        if (!found) abort();
        memcpy(&next, &found, sizeof found);
    }
    struct Starving starving;
    memset(&starving, 0, sizeof starving);
    Starve(&starving);
    next(encoder);
    atomic_fetch_add(&returned, 1);
    EndStarving(&starving);
}
