/*
 * A small host for the library: it probes, exports or previews a recording.
 *
 *     cc host.c $(pkg-config --cflags --libs zarn x11) -o zarn_host
 */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <inttypes.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <unistd.h>
#include <zarn/zarn.h>

static const char usage[] =
    "usage: zarn_host probe RECORDING\n"
    "       zarn_host preview [-s FLAGS] RECORDING\n"
    "       zarn_host export [-s FLAGS] [-c h264|hevc|odhd] [-r WIDTHxHEIGHT] [-p] RECORDING "
    "MOVIE\n"
    "  -s  stabilisation: 0 off, 1 smooth, 2 world lock, 4 level horizon (default), 6 both\n"
    "  -r  the movie's size (default 4096x2048)\n"
    "  -p  carry over the spatial PCM sound and the telemetry, in place of the AAC sound\n";

static const char* Explain(zarn_result code) {
    switch (code) {
        case ZARN_ERROR_FILE_NOT_FOUND:
            return "the file that marks a movie as spherical is missing or cannot be read";
        case ZARN_ERROR_FINALIZATION:
            return "the recording is damaged, or the movie cannot be completed";
        case ZARN_ERROR_RESOURCE_NOT_FOUND:
        case ZARN_ERROR_INVALID_SHADER: return "the library's data files are missing or damaged";
        case ZARN_ERROR_SERVICE_UNAVAILABLE:
            return "the graphics device, a codec or the disk failed";
        case ZARN_ERROR_NO_ENCODER: return "that codec does not take that size";
        case ZARN_ERROR_UNSUPPORTED_LAYOUT: return "the recording's layout is not supported";
        case ZARN_ERROR_SOURCE: return "the recording cannot be opened";
        case ZARN_ERROR_TARGET: return "the movie cannot be written there";
        case ZARN_ERROR_EMPTY_TIME_RANGE: return "the recording is empty";
        case ZARN_ERROR_OUT_OF_MEMORY: return "out of memory";
        default: return "the engine failed";
    }
}

static int Fail(const char* reason) {
    fprintf(stderr, "zarn_host: %s\n", reason);
    return EXIT_FAILURE;
}

/* Hands a UTF-8 path to one of the setters, which take UTF-16. */
static void SetPath(zarn_engine* engine, void (*set)(zarn_engine*, const zarn_char16*),
                    const char* path) {
    /* One past the terminating zero, so that the conversion meets the zero and reports it by
       returning 0. */
    const char* end = path + strlen(path) + 1;
    /* UTF-8 never needs fewer bytes than UTF-16 needs units, so one unit per byte, with the zero
       counted, is enough: a character of four bytes becomes two units. */
    char16_t* wide = calloc((size_t)(end - path), sizeof *wide);
    mbstate_t state = {0};
    /* Starts at 1 only to enter the loop. If the allocation failed it stays 1, and the setter
       receives NULL, as it does for malformed text. */
    size_t used = 1;
    for (char16_t* unit = wide; wide && used != 0 && used != (size_t)-1; ++unit) {
        used = mbrtoc16(unit, path, (size_t)(end - path), &state);
        /* After a character of four bytes the first call returns 4, and the next returns
           (size_t)-3 while storing the second unit. That value exceeds the bytes left, so the path
           stays where it is. */
        if (used <= (size_t)(end - path)) path += used; /* The second of a pair takes no byte. */
    }
    set(engine, used == 0 ? wide : NULL);
    free(wide);
}

/* ---- The engine's callbacks run on its own thread, and wake the main one. -------------------- */

static int over[2]; /* A pipe that becomes readable when there is nothing left to wait for. */
/* Written on the engine's thread and read on the main one, hence atomic. */
static _Atomic zarn_result failure = ZARN_OK;

/* Writes the single zero byte of the empty string. Nothing reads it back, so the pipe stays
   readable however often this runs. `write` may be called from a signal handler, which OnInterrupt
   relies on. */
static void Wake(void) {
    if (write(over[1], "", 1) != 1) abort();
}

static void OnProgress(int64_t position, int64_t total) {
    static int shown = -1;
    /* The comparison also guards the division: a total of 0 with position 0 gives 100. Position 1
       of 3 gives 33. */
    const int percent = position < total ? (int)(100 * position / total) : 100;
    /* Prints only when the whole percentage changes, and remembers it within the same call. */
    if (percent != shown) fprintf(stderr, "\r%3d%%", shown = percent);
}

static void OnFinished(void) {
    /* Any position that has reached its total shows as 100%, whatever was reported last. */
    OnProgress(1, 1);
    Wake();
}

static void OnError(zarn_result code) {
    /* Has to be a variable, because a failed exchange stores the value it found here. Only the
       first error replaces ZARN_OK, so later ones do not hide the cause. */
    zarn_result none = ZARN_OK;
    atomic_compare_exchange_strong(&failure, &none, code);
    Wake();
}

static void OnInterrupt(int number) {
    (void)number;
    /* Leaves `failure` alone, so an interrupted run still succeeds if the engine then finishes
       without an error. */
    Wake();
}

/* Whether the user has closed the window, which is the only message that it asks for. */
static int WasClosed(Display* display) {
    XEvent event;
    /* Does not wait: it takes a matching event out of the queue if there is one, and leaves events
       of other types there. */
    return XCheckTypedEvent(display, ClientMessage, &event);
}

/* Runs until the end, a failure, Ctrl-C or the closing of the window, and destroys the engine. */
static int Run(zarn_engine* engine, Display* display) {
    /* The pipe must exist before the handler and the callbacks are set, since they all write to
       it. */
    if (pipe(over) != 0) abort();
    signal(SIGINT, OnInterrupt);
    zarn_engine_set_config_timerange(engine, 0, UINT32_MAX);
    zarn_engine_set_config_media_progressed_callback(engine, OnProgress);
    zarn_engine_set_config_media_finished_callback(engine, OnFinished);
    zarn_engine_set_config_error_occurred_callback(engine, OnError);

    zarn_engine_start(engine);
    /* `poll` skips a negative descriptor, so without a display only the pipe counts. The loop
       looks for a closed window before it waits, because Xlib may already have read that message
       into its own queue, where the connection would no longer signal it. A signal that interrupts
       `poll` leaves its byte in the pipe for the next round. */
    struct pollfd news[] = {{over[0], POLLIN, 0},
                            {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
    while (news[0].revents == 0 && !(display && WasClosed(display))) poll(news, 2, -1);
    zarn_engine_destroy(engine); /* Completes an export, which may yet fail. */
    fputc('\n', stderr);
    /* Read only after the engine is gone, so that an error raised while it completes the movie
       still decides the status. */
    return failure == ZARN_OK ? EXIT_SUCCESS : Fail(Explain(failure));
}

/* ---- The commands. Each destroys the engine. ------------------------------------------------- */

static int Probe(zarn_engine* engine) {
    zarn_file_descriptor* file = zarn_file_descriptor_create(engine);
    const uint32_t capabilities = zarn_file_descriptor_get_capabalities(file);
    const uint64_t size = zarn_file_descriptor_get_size(file);
    /* A size of 0 stands for a recording that could not be opened: nothing is printed about it
       here, and the command fails below. */
    if (size != 0) {
        printf("size        %" PRIu64 " bytes\n", size);
        printf("cubemap     %s\n", capabilities & ZARN_CAPABILITY_EAC ? "yes" : "no");
    }
    if (capabilities & ZARN_CAPABILITY_DECODABLE) {
        /* The duration is in microseconds, so 2,500,000 prints as 2.500 s. */
        printf("duration    %.3f s\n", (double)zarn_file_descriptor_get_duration(file) / 1e6);
        printf("frame rate  %" PRIu32 "/%" PRIu32 "\n",
               zarn_file_descriptor_get_framerate_numerator(file),
               zarn_file_descriptor_get_framerate_denominator(file));
    }
    /* The descriptor was created from the engine, so it goes first. The size is kept in a local
       for the result. */
    zarn_file_descriptor_destroy(file);
    zarn_engine_destroy(engine);
    return size != 0 ? EXIT_SUCCESS : Fail(Explain(ZARN_ERROR_SOURCE));
}

static int Export(zarn_engine* engine, const char* movie) {
    /* Asked once the options have been applied, so the answer concerns the chosen codec and size,
       and before the target path is set. */
    if (zarn_engine_can_encode(engine) != ZARN_OK) {
        zarn_engine_destroy(engine);
        return Fail(Explain(ZARN_ERROR_NO_ENCODER));
    }
    zarn_engine_set_config_mode(engine, ZARN_MODE_EXPORT);
    SetPath(engine, zarn_engine_set_config_target_filepath, movie);
    return Run(engine, NULL);
}

static int Preview(zarn_engine* engine) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        zarn_engine_destroy(engine);
        return Fail("there is no display");
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 640, 0, 0, 0);
    XStoreName(display, window, "zarn");
    /* Asks the window manager to send a message when the user closes the window. Without it the
       manager would cut the connection instead, and Run would never see the message. */
    Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &closing, 1);
    XMapWindow(display, window);
    /* Waits until the server has handled these requests, so that the window exists before its
       identifier goes to the engine. */
    XSync(display, False);

    zarn_engine_set_config_mode(engine, ZARN_MODE_PREVIEW);
    zarn_engine_set_config_target_view(engine, window);
    const int status = Run(engine, display);
    /* Run has already destroyed the engine, so nothing draws any more when the window goes with
       the connection. */
    XCloseDisplay(display);
    return status;
}

/* Returns whether the option and its value make sense. */
static int ApplyOption(zarn_engine* engine, int option, const char* value) {
    /* Indexed by the codes themselves, so the position where the search below stops is the code to
       set. This needs codes without gaps from 0 to ZARN_CODEC_ODHD, and the bound is tested before
       the array is read. */
    static const char* const codecs[] = {
        [ZARN_CODEC_H264] = "h264", [ZARN_CODEC_HEVC] = "hevc", [ZARN_CODEC_ODHD] = "odhd"};
    unsigned first = 0;
    unsigned second = 0;
    /* The option is tested before its value, which is NULL for `-p`. A size needs both numbers:
       "4096" alone fills one and is refused. */
    if (option == 's' && sscanf(value, "%u", &first) == 1) {
        zarn_engine_set_config_stabilization(engine, first);
    } else if (option == 'r' && sscanf(value, "%ux%u", &first, &second) == 2) {
        zarn_engine_set_config_target_resolution(engine, first, second);
    } else if (option == 'p') {
        zarn_engine_set_config_target_audio(engine, ZARN_AUDIO_PCM);
    } else if (option == 'c') {
        while (first <= ZARN_CODEC_ODHD && strcmp(value, codecs[first]) != 0) ++first;
        zarn_engine_set_config_target_codec(engine, first);
        return first <= ZARN_CODEC_ODHD;
    } else {
        /* Also reached for the '?' with which `getopt` reports an unknown option or a missing
           value. */
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    /* `mbrtoc16` decodes by the current locale, so this makes paths UTF-8 whatever the user's
       settings are. */
    setlocale(LC_CTYPE, "C.UTF-8");
    zarn_engine* engine = zarn_engine_create();
    if (!engine) return Fail("there is no graphics device");
    /* Defaults come before the options, which then overwrite them. */
    zarn_engine_set_config_stabilization(engine, ZARN_STABILIZATION_HORIZON_LEVEL);
    zarn_engine_set_config_target_resolution(engine, 4096, 2048);

    int valid = argc > 2;
    /* Skips the command, so that `getopt` starts with the argument after it. */
    optind = 2;
    for (int option; valid && (option = getopt(argc, argv, "s:c:r:p")) != -1;) {
        valid = ApplyOption(engine, option, optarg);
    }
    /* Counts the arguments left after the options. Bad options make it 0, so no command matches
       and the usage is shown. */
    const int paths = valid ? argc - optind : 0;
    if (paths > 0) SetPath(engine, zarn_engine_set_config_input_filepath, argv[optind]);

    /* From here the command owns the engine and destroys it. Only when none matches does this
       function do so itself. */
    if (paths == 1 && strcmp(argv[1], "probe") == 0) return Probe(engine);
    if (paths == 1 && strcmp(argv[1], "preview") == 0) return Preview(engine);
    if (paths == 2 && strcmp(argv[1], "export") == 0) return Export(engine, argv[optind + 1]);
    zarn_engine_destroy(engine);
    fputs(usage, stderr);
    return EXIT_FAILURE;
}
