/* Drives the shared library from C99, through the public header alone. */

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>

#include "zarn/zarn.h"

/* A macro, so that the message carries the text and the line of the check itself. */
#define CHECK(condition) Check(condition, #condition, __LINE__)

static void Check(int holds, const char* condition, int line) {
    if (holds) return;
    fprintf(stderr, "line %d: %s does not hold\n", line, condition);
    exit(EXIT_FAILURE);
}

static sem_t reported;
static zarn_result lastError;
static pthread_t lastThread;

/* Stores the code and the thread before posting, so the waiting thread finds both in place. There
   is room for one report: it must be taken before the next arrives. */
static void OnError(zarn_result code) {
    lastError = code;
    lastThread = pthread_self();
    sem_post(&reported);
}

static zarn_result NextError(void) {
    sem_wait(&reported);
    return lastError;
}

int main(void) {
    zarn_result (*const needSession[])(zarn_engine*) = {zarn_engine_pause, zarn_engine_stop,
                                                        zarn_engine_seek, zarn_engine_apply_config};
    /* Written out unit by unit because C99 has no UTF-16 string literals. */
    static const zarn_char16 missingFile[] = {'/', '?', 0};

    sem_init(&reported, 0, 0);
    zarn_engine* engine = zarn_engine_create();
    CHECK(engine != NULL);
    zarn_engine_set_config_error_occurred_callback(engine, OnError);

    for (size_t i = 0; i < sizeof needSession / sizeof *needSession; ++i) {
        /* Without an engine there is no callback to tell, so only the second call leaves a report
           to wait for. */
        CHECK(needSession[i](NULL) == ZARN_ERROR_NO_SESSION);
        CHECK(needSession[i](engine) == ZARN_ERROR_NO_SESSION);
        CHECK(NextError() == ZARN_ERROR_NO_SESSION);
        CHECK(pthread_equal(lastThread, pthread_self()));
    }

    zarn_engine_set_config_input_filepath(NULL, missingFile);
    zarn_engine_set_config_target_filepath(engine, NULL);
    zarn_engine_set_config_input_filepath(engine, missingFile);
    /* The start itself succeeds; trouble with the files comes later through the callback. */
    CHECK(zarn_engine_start(engine) == ZARN_OK);
    CHECK(NextError() == ZARN_ERROR_SOURCE);

    CHECK(zarn_engine_pause(engine) == ZARN_OK);
    CHECK(NextError() == ZARN_ERROR_TARGET);
    CHECK(!pthread_equal(lastThread, pthread_self()));

    CHECK(zarn_engine_seek(engine) == ZARN_OK);
    CHECK(zarn_engine_stop(engine) == ZARN_OK);
    zarn_engine_destroy(engine);
    zarn_engine_destroy(NULL);
    /* Fails only while the count is zero, which shows that no report came beyond those taken
       above. */
    CHECK(sem_trywait(&reported) != 0);
    return EXIT_SUCCESS;
}
