/* Preloaded into a host to make the HEVC encoder's open wait, asleep, until the host lets it go on,
 * as an open that waits for a thread that it never got would, except that it can be ended: it then
 * returns that it opened no encoder, into whatever called it.
 *
 * The host finds these with dlsym:
 *   StuckOpenThread()   the thread that the open waits on, once it has begun; 0 before;
 *   StuckOpenEnd()      lets the open return. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdatomic.h>
#include <sys/types.h>
#include <unistd.h>
#include <x265.h>

#define EXPORTED __attribute__((visibility("default")))

static int ending[2] = {-1, -1};
static _Atomic pid_t opener;

__attribute__((constructor)) static void MakePipe(void) {
    if (pipe(ending) != 0) _exit(125);
}

EXPORTED x265_encoder* x265_encoder_open(x265_param* parameters) {
    (void)parameters;
    atomic_store(&opener, gettid());
    char byte = 0;
    while (read(ending[0], &byte, 1) < 0 && errno == EINTR) {
    }
    return NULL;
}

EXPORTED pid_t StuckOpenThread(void) {
    return atomic_load(&opener);
}

EXPORTED void StuckOpenEnd(void) {
    const char byte = 0;
    while (write(ending[1], &byte, 1) < 0 && errno == EINTR) {
    }
}
