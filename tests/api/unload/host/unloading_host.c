/* A host that loads the library with dlopen, as one that takes plug-ins would, exports "in.mp4" of
 * its working directory to "out.mp4" in HEVC, destroys the engine and unloads the library:
 *
 *     tests_api_unload_host LIBRARY [removed]
 *
 * With "removed", LIBRARY is removed as soon as it is loaded. It prints, one a line:
 *   outcome finished|error N   the export's first finished or error callback;
 *   loaded yes|no              whether the library is still loaded once it has been unloaded.
 * Where the library of stuck opens is preloaded and the open has begun, it then lets the open
 * return, into the library that it has unloaded, and prints
 *   returned                   once the thread that the open waited on has ended.
 * It fails where a call of its own does, or where the open's thread has not ended in a minute. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "zarn/zarn.h"

#ifndef PIDFD_THREAD
#define PIDFD_THREAD O_EXCL
#endif

static void Fail(const char* what) {
    const char* why = dlerror();
    fprintf(stderr, "%s%s%s\n", what, why ? ": " : "", why ? why : "");
    exit(EXIT_FAILURE);
}

/* Stores the address of `name` in `*function`, a pointer to a function pointer. */
static void Find(void* library, const char* name, void* function) {
    void* found = dlsym(library, name);
    if (!found) Fail(name);
    memcpy(function, &found, sizeof found);
}

/* The library's functions that the host calls, found by name. */
#define FUNCTION(name) __typeof__(zarn_engine_##name)* name
struct Engine {
    FUNCTION(create);
    FUNCTION(destroy);
    FUNCTION(start);
    FUNCTION(set_config_mode);
    FUNCTION(set_config_target_codec);
    FUNCTION(set_config_input_filepath);
    FUNCTION(set_config_target_filepath);
    FUNCTION(set_config_target_resolution);
    FUNCTION(set_config_timerange);
    FUNCTION(set_config_media_finished_callback);
    FUNCTION(set_config_error_occurred_callback);
};
#define FIND(library, engine, name) Find((library), "zarn_engine_" #name, &(engine).name)

static sem_t ended;
static char outcome[32];

static void OnFinished(void) {
    if (outcome[0] == '\0') snprintf(outcome, sizeof outcome, "finished");
    sem_post(&ended);
}

static void OnError(zarn_result code) {
    if (outcome[0] == '\0') snprintf(outcome, sizeof outcome, "error %u", code);
    sem_post(&ended);
}

static void Export(void* library) {
    static const zarn_char16 in[] = {'i', 'n', '.', 'm', 'p', '4', 0};
    static const zarn_char16 out[] = {'o', 'u', 't', '.', 'm', 'p', '4', 0};
    struct Engine zarn;
    FIND(library, zarn, create);
    FIND(library, zarn, destroy);
    FIND(library, zarn, start);
    FIND(library, zarn, set_config_mode);
    FIND(library, zarn, set_config_target_codec);
    FIND(library, zarn, set_config_input_filepath);
    FIND(library, zarn, set_config_target_filepath);
    FIND(library, zarn, set_config_target_resolution);
    FIND(library, zarn, set_config_timerange);
    FIND(library, zarn, set_config_media_finished_callback);
    FIND(library, zarn, set_config_error_occurred_callback);

    zarn_engine* engine = zarn.create();
    if (!engine) Fail("no engine");
    zarn.set_config_mode(engine, ZARN_MODE_EXPORT);
    zarn.set_config_target_codec(engine, ZARN_CODEC_HEVC);
    zarn.set_config_input_filepath(engine, in);
    zarn.set_config_target_filepath(engine, out);
    zarn.set_config_target_resolution(engine, 256, 128);
    zarn.set_config_timerange(engine, 0, UINT32_MAX);
    zarn.set_config_media_finished_callback(engine, OnFinished);
    zarn.set_config_error_occurred_callback(engine, OnError);
    if (zarn.start(engine) != ZARN_OK) Fail("no start");
    while (sem_wait(&ended) != 0) {
    }
    printf("outcome %s\n", outcome);
    zarn.destroy(engine);
}

/* Lets an open that the library gave up return into it, and waits until its thread has ended. */
static void EndStuckOpen(void) {
    pid_t (*stuckThread)(void) = NULL;
    void (*endStuck)(void) = NULL;
    if (!dlsym(RTLD_DEFAULT, "StuckOpenThread")) return;
    Find(RTLD_DEFAULT, "StuckOpenThread", &stuckThread);
    Find(RTLD_DEFAULT, "StuckOpenEnd", &endStuck);
    if (stuckThread() == 0) return;
    const int thread = (int)syscall(SYS_pidfd_open, stuckThread(), PIDFD_THREAD);
    if (thread < 0) Fail("no descriptor of the open's thread");
    endStuck();
    struct pollfd gone = {thread, POLLIN, 0};
    if (poll(&gone, 1, 60000) != 1) Fail("the open's thread has not ended");
    printf("returned\n");
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return EXIT_FAILURE;
    setvbuf(stdout, NULL, _IOLBF, 0);
    sem_init(&ended, 0, 0);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) Fail(argv[1]);
    if (argc == 3 && strcmp(argv[2], "removed") == 0 && unlink(argv[1]) != 0) Fail("not removed");

    Export(library);
    if (dlclose(library) != 0) Fail("not unloaded");
    void* still = dlopen(argv[1], RTLD_LAZY | RTLD_NOLOAD);
    printf("loaded %s\n", still ? "yes" : "no");
    if (still) dlclose(still);

    EndStuckOpen();
    return EXIT_SUCCESS;
}
