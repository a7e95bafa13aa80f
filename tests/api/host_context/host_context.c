/*
 * A host that draws with OpenGL itself, through the public header alone. It calls the engine with a
 * context of its own current, and checks that every call leaves that context, and what it holds,
 * as it was.
 *
 *     tests_api_host_context RECORDING
 *
 * The cases without a window run headless, before the X server that the others need is started.
 */
#define _XOPEN_SOURCE 700
#define GL_GLEXT_PROTOTYPES

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "zarn/zarn.h"

/* Runs a table of cases in one process, each with a fresh host context, a scenario that drives the
   engine, and a cleanup that also serves cases that stop halfway. Before the engine calls, a
   scenario fills buffers with known bytes; after them it compares the context, the buffers, the
   binding and the error state with what the host left. The engine's callbacks record progress, the
   end and the first failure under a mutex and post a semaphore, on which the scenario waits.
   Scenarios and helpers report a problem as a text and success as null, and any problem makes the
   exit status a failure. */
extern char** environ;

/* The highest byte written is 16 * 7 + 15 = 127, so with these sizes no value wraps and no two
   buffers share one. */
enum { kMaxBuffers = 8, kBufferBytes = 16, kPreviewFrames = 4 };

/* ---- The host's own context --------------------------------------------------------------- */

enum Kind { kEgl, kGlx };

/* Starts zeroed but for its kind; a zero handle means "not opened", which lets Close work on a
   host that was opened only in part. */
struct Host {
    enum Kind kind;
    EGLDisplay eglDisplay;
    EGLContext eglContext;
    /* Borrowed from Connect, and left open by Close for the cases that follow. */
    Display* x;
    /* The drawable of a GLX host, and the preview's target for either kind. */
    Window window;
    GLXContext glxContext;
    GLuint buffers[kMaxBuffers];
    int bufferCount;
    zarn_engine* engine; /* Destroyed after a case that fails halfway, too. */
};

/* Takes the first EGL device, so that no X server is needed. Null means success. */
static const char* OpenEgl(struct Host* host) {
    /* An extension's function, so its address is asked for at run time. */
    PFNEGLQUERYDEVICESEXTPROC queryDevices =
        (PFNEGLQUERYDEVICESEXTPROC)eglGetProcAddress("eglQueryDevicesEXT");
    EGLDeviceEXT device = NULL;
    EGLint count = 0;
    if (!queryDevices || !queryDevices(1, &device, &count) || count < 1) return "no EGL device";
    host->eglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, NULL);
    /* The API is bound before the context is made: EGL creates a context for the bound API, which
       is OpenGL ES by default. */
    if (!eglInitialize(host->eglDisplay, NULL, NULL) || !eglBindAPI(EGL_OPENGL_API)) {
        return "no EGL display";
    }
    /* Needs no config, since the context is only ever made current without a surface. */
    host->eglContext = eglCreateContext(host->eglDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, NULL);
    return host->eglContext == EGL_NO_CONTEXT ? "no EGL context" : NULL;
}

/* Tries the configs in turn until one with a visual of depth 24 yields a context, then makes a
   window of that same visual. */
static const char* OpenGlx(struct Host* host) {
    /* clang-format off */
    static const int kAttributes[] = {
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
        None};
    /* clang-format on */
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(host->x, DefaultScreen(host->x), kAttributes, &count);
    XVisualInfo* visual = NULL;
    for (int i = 0; i < count && !host->glxContext; ++i) {
        /* Frees the visual of the config just passed over. The loop ends as soon as there is a
           context, so the visual that belongs to it survives for the window below. */
        if (visual) XFree(visual);
        visual = glXGetVisualFromFBConfig(host->x, configs[i]);
        if (visual && visual->depth == 24) {
            host->glxContext = glXCreateNewContext(host->x, configs[i], GLX_RGBA_TYPE, NULL, True);
        }
    }
    if (configs) XFree(configs);
    if (!host->glxContext) {
        if (visual) XFree(visual);
        return "no GLX context of 24 bits";
    }

    const Window root = RootWindow(host->x, visual->screen);
    XSetWindowAttributes attributes = {0};
    /* The visual need not be the root window's, and a window cannot inherit a colormap of another
       visual. */
    attributes.colormap = XCreateColormap(host->x, root, visual->visual, AllocNone);
    host->window = XCreateWindow(host->x, root, 0, 0, 128, 64, 0, visual->depth, InputOutput,
                                 visual->visual, CWColormap, &attributes);
    XFree(visual);
    XMapWindow(host->x, host->window);
    /* Waits until the server has handled the requests; until then, a client on another connection
       might not find the window. */
    XSync(host->x, False);
    return NULL;
}

/* A plain window, for a preview under a host that draws without one. */
static void OpenWindow(struct Host* host) {
    const int screen = DefaultScreen(host->x);
    host->window = XCreateSimpleWindow(host->x, RootWindow(host->x, screen), 0, 0, 128, 64, 0, 0,
                                       BlackPixel(host->x, screen));
    XMapWindow(host->x, host->window);
    XSync(host->x, False);
}

/* Nonzero on success. IsCurrent expects exactly the surfaces or drawables bound here. */
static int MakeCurrent(const struct Host* host) {
    if (host->kind == kEgl) {
        return eglMakeCurrent(host->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, host->eglContext);
    }
    return glXMakeContextCurrent(host->x, host->window, host->window, host->glxContext);
}

static void Close(struct Host* host) {
    if (host->kind == kEgl && host->eglContext) {
        /* The display stays initialised: the process shares it with the engine. */
        eglMakeCurrent(host->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(host->eglDisplay, host->eglContext);
    }
    /* Released before it is destroyed, as a GLX context that is still current would live on; the
       window goes last. */
    if (host->glxContext) {
        glXMakeContextCurrent(host->x, None, None, NULL);
        glXDestroyContext(host->x, host->glxContext);
    }
    if (host->window) XDestroyWindow(host->x, host->window);
}

/* Buffer i holds the bytes 16 i to 16 i + 15. The last one made stays bound. */
static void AddBuffers(struct Host* host, int count) {
    /* Stops silently once the host has kMaxBuffers. Needs the host's context current. After calls
       with 1 and 4 there are five buffers, and the third, index 2, holds 32 to 47. */
    for (; count > 0 && host->bufferCount < kMaxBuffers; --count) {
        unsigned char content[kBufferBytes];
        for (int i = 0; i < kBufferBytes; ++i) {
            content[i] = (unsigned char)(16 * host->bufferCount + i);
        }
        /* The count goes up only after the content was made from it, so the bytes match the index
           that Amiss checks them by. */
        GLuint* name = &host->buffers[host->bufferCount++];
        glGenBuffers(1, name);
        glBindBuffer(GL_ARRAY_BUFFER, *name);
        glBufferData(GL_ARRAY_BUFFER, kBufferBytes, content, GL_STATIC_DRAW);
    }
}

/* For EGL, the bound API counts too: it is state of the thread that a call could leave changed. */
static int IsCurrent(const struct Host* host) {
    if (host->kind == kEgl) {
        return eglGetCurrentContext() == host->eglContext &&
               eglGetCurrentDisplay() == host->eglDisplay &&
               eglGetCurrentSurface(EGL_DRAW) == EGL_NO_SURFACE &&
               eglGetCurrentSurface(EGL_READ) == EGL_NO_SURFACE && eglQueryAPI() == EGL_OPENGL_API;
    }
    return glXGetCurrentContext() == host->glxContext && glXGetCurrentDisplay() == host->x &&
           glXGetCurrentDrawable() == host->window && glXGetCurrentReadDrawable() == host->window;
}

/* Null when the thread has the host's context, with its buffers, bindings and no error; otherwise
 * what is amiss. */
static const char* Amiss(const struct Host* host) {
    /* Comes first, because the GL calls below would otherwise question some other context. */
    if (!IsCurrent(host)) return "the host's context is no longer current";
    for (int index = 0; index < host->bufferCount; ++index) {
        /* Zeroed so that a failed read shows up as a change: even buffer 0 holds 1 in its second
           byte. */
        unsigned char content[kBufferBytes] = {0};
        if (!glIsBuffer(host->buffers[index])) return "a buffer of the host's is gone";
        /* Read through a target of its own, which leaves GL_ARRAY_BUFFER as the engine left it for
           the check below. */
        glBindBuffer(GL_COPY_READ_BUFFER, host->buffers[index]);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, kBufferBytes, content);
        for (int i = 0; i < kBufferBytes; ++i) {
            if (content[i] != (unsigned char)(16 * index + i)) {
                return "a buffer of the host's changed";
            }
        }
    }
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    if (host->bufferCount > 0 && (GLuint)bound != host->buffers[host->bufferCount - 1]) {
        return "the host's binding changed";
    }
    /* Asked last, so it catches an error left behind earlier as well as one from the reads above. */
    return glGetError() == GL_NO_ERROR ? NULL : "the host's context has an error";
}

/* ---- The engine ------------------------------------------------------------------------------ */

static char* recording;
static sem_t news; /* Posted by every callback below. */
/* Guards the three variables below between the callbacks and AwaitProgress. Create resets them
   before the start, and the scenarios read them after Destroy, without it. */
static pthread_mutex_t heard = PTHREAD_MUTEX_INITIALIZER;
static int progressed;
static int finished;
static zarn_result failure;

static void OnProgress(int64_t position, int64_t total) {
    (void)position;
    (void)total;
    pthread_mutex_lock(&heard);
    ++progressed;
    pthread_mutex_unlock(&heard);
    sem_post(&news);
}

static void OnFinished(void) {
    pthread_mutex_lock(&heard);
    finished = 1;
    pthread_mutex_unlock(&heard);
    sem_post(&news);
}

static void OnError(zarn_result code) {
    pthread_mutex_lock(&heard);
    /* Keeps the first failure; later ones do not replace it. */
    if (failure == ZARN_OK) failure = code;
    pthread_mutex_unlock(&heard);
    sem_post(&news);
}

/* Waits until the engine has shown or written this many frames, has finished, or has failed; or
 * until it has said nothing for two minutes. */
static void AwaitProgress(int frames) {
    /* The state decides, not the number of posts: a post left over from earlier only costs another
       turn of the loop. */
    for (;;) {
        pthread_mutex_lock(&heard);
        const int over = finished || failure != ZARN_OK || progressed >= frames;
        pthread_mutex_unlock(&heard);
        struct timespec patience;
        clock_gettime(CLOCK_REALTIME, &patience);
        /* sem_timedwait takes a point in time, not a duration. It is set anew on each turn, so the
           two minutes run from the latest news. */
        patience.tv_sec += 120;
        /* A signal that interrupts the wait is no reason to give up; a timeout is, and the caller
           then finds too little progress or no finish. */
        if (over || (sem_timedwait(&news, &patience) != 0 && errno != EINTR)) return;
    }
}

static void SetPath(zarn_engine* engine, void (*set)(zarn_engine*, const zarn_char16*),
                    const char* path) {
    zarn_char16 wide[4096] = {0};
    /* Stops after 4095 characters, so the last element stays zero and ends the string. */
    for (size_t i = 0; path[i] && i + 1 < sizeof wide / sizeof *wide; ++i) {
        /* Goes through unsigned char lest a byte above 127 be sign-extended. */
        wide[i] = (unsigned char)path[i];
    }
    set(engine, wide);
}

static zarn_engine* Create(struct Host* host) {
    /* Also kept in the host, so that Run can destroy the engine when a scenario returns early. */
    zarn_engine* engine = host->engine = zarn_engine_create();
    if (!engine) return NULL;
    progressed = finished = 0;
    failure = ZARN_OK;
    SetPath(engine, zarn_engine_set_config_input_filepath, recording);
    zarn_engine_set_config_timerange(engine, 0, UINT32_MAX);
    zarn_engine_set_config_features(engine, ZARN_FEATURE_GPU_FRAMES);
    zarn_engine_set_config_media_progressed_callback(engine, OnProgress);
    zarn_engine_set_config_media_finished_callback(engine, OnFinished);
    zarn_engine_set_config_error_occurred_callback(engine, OnError);
    return engine;
}

static void Destroy(struct Host* host) {
    zarn_engine_destroy(host->engine);
    /* Keeps Run from destroying the engine a second time. */
    host->engine = NULL;
}

/* ---- What a host does ------------------------------------------------------------------------ */

#define EXPECT_INTACT(host, after)             \
    do {                                       \
        const char* amiss = Amiss(host);       \
        if (amiss) return After(amiss, after); \
    } while (0)

/* Static because After returns it; it holds until the next call of After, and main prints it
   before the next case. */
static char message[256];

static const char* After(const char* what, const char* step) {
    snprintf(message, sizeof message, "after %s, %s", step, what);
    return message;
}

/* Makes, probes and destroys an engine, and makes buffers before and after the create. */
static const char* Probe(struct Host* host) {
    AddBuffers(host, 1);
    zarn_engine* engine = Create(host);
    if (!engine) return "there is no engine";
    EXPECT_INTACT(host, "the create");
    /* Brings the host to five buffers, so the checks below cover some made before the engine and
       some made while it exists. */
    AddBuffers(host, 4);

    zarn_file_descriptor* descriptor = zarn_file_descriptor_create(engine);
    const uint32_t capabilities = zarn_file_descriptor_get_capabalities(descriptor);
    zarn_file_descriptor_destroy(descriptor);
    EXPECT_INTACT(host, "the probe");
    zarn_engine_set_config_target_resolution(engine, 128, 64);
    if (zarn_engine_can_encode(engine) != ZARN_OK) return "no encoder takes 128x64";
    EXPECT_INTACT(host, "the question for an encoder");

    Destroy(host);
    EXPECT_INTACT(host, "the destroy");
    /* Judged last, so that a disturbed context is reported ahead of a poor probe. */
    return capabilities & ZARN_CAPABILITY_DECODABLE ? NULL : "the probe decoded nothing";
}

/* A host that sets up its view only once it has an engine. */
static const char* DestroyAfterTheHostsSetUp(struct Host* host) {
    /* This case has currentFirst 0, so the engine is created before the host's context is made
       current, and only the destroy is checked. */
    zarn_engine* engine = Create(host);
    if (!engine) return "there is no engine";
    if (!MakeCurrent(host)) return "the host's context cannot be made current";
    AddBuffers(host, 4);
    Destroy(host);
    EXPECT_INTACT(host, "the destroy");
    return NULL;
}

/* Starts, waits for this many frames or the end, stops and destroys. */
static const char* Play(struct Host* host, int frames) {
    zarn_engine_start(host->engine);
    /* Also returns on a failure or a long silence, so callers check for themselves that enough
       came. */
    AwaitProgress(frames);
    EXPECT_INTACT(host, "the start and the frames");
    zarn_engine_stop(host->engine);
    /* The engine is gone from here on; callers look only at the recorded results. */
    Destroy(host);
    EXPECT_INTACT(host, "the stop and the destroy");
    return failure == ZARN_OK ? NULL : "the engine failed";
}

static const char* Export(struct Host* host) {
    AddBuffers(host, 1);
    zarn_engine* engine = Create(host);
    if (!engine) return "there is no engine";
    zarn_engine_set_config_mode(engine, ZARN_MODE_EXPORT);
    zarn_engine_set_config_target_codec(engine, ZARN_CODEC_H264);
    zarn_engine_set_config_target_resolution(engine, 128, 64);
    SetPath(engine, zarn_engine_set_config_target_filepath, "exported.mp4");
    /* The export cases share one folder, and a file from the earlier one would pass the check for
       output below. */
    remove("exported.mp4");

    /* A count that is not reached in practice, so the wait lasts until the finish, a failure or
       silence. */
    const char* problem = Play(host, INT_MAX);
    struct stat file;
    if (problem || !finished) return problem ? problem : "the export did not finish";
    return stat("exported.mp4", &file) == 0 && file.st_size > 0 ? NULL : "the export wrote nothing";
}

static const char* Preview(struct Host* host) {
    AddBuffers(host, 1);
    zarn_engine* engine = Create(host);
    if (!engine) return "there is no engine";
    zarn_engine_set_config_mode(engine, ZARN_MODE_PREVIEW);
    /* For a GLX host this is the very window its own context is current on; for an EGL host, the
       plain one from OpenWindow. */
    zarn_engine_set_config_target_view(engine, host->window);

    const char* problem = Play(host, kPreviewFrames);
    if (problem) return problem;
    return progressed >= kPreviewFrames ? NULL : "the preview showed too little";
}

/* ---- The cases, headless ones first ---------------------------------------------------------- */

struct Case {
    const char* name;
    enum Kind kind;
    /* Also what connects to the X server, so each GLX case must set it. */
    int needsWindow;
    int currentFirst; /* Otherwise the scenario makes the host's context current. */
    const char* (*scenario)(struct Host*);
};

/* The order matters: the first case with a window sets DISPLAY for the rest of the process, so a
   headless case placed after it would no longer run without a display. */
static const struct Case kCases[] = {
    {"EGL without a surface: create, probe, destroy", kEgl, 0, 1, Probe},
    {"EGL without a surface: export", kEgl, 0, 1, Export},
    {"GLX on a window: create, probe, destroy", kGlx, 1, 1, Probe},
    {"GLX on a window, current only after the create", kGlx, 1, 0, DestroyAfterTheHostsSetUp},
    {"GLX on a window: export", kGlx, 1, 1, Export},
    {"EGL without a surface: preview in a window", kEgl, 1, 1, Preview},
    {"GLX on a window: preview in it", kGlx, 1, 1, Preview},
};

/* The server picks a free display and writes its number once it is ready. It ends by itself when
 * its last client has gone, should this process crash. */
static pid_t StartServer(void) {
    int ends[2];
    if (pipe(ends) != 0) return 0;
    char descriptor[16];
    /* The server inherits the pipe's writing end and is told its number as text. */
    snprintf(descriptor, sizeof descriptor, "%d", ends[1]);
    char* arguments[] = {"Xvfb",        "-displayfd", descriptor, "-screen",    "0",
                         "1024x768x24", "-nolisten",  "tcp",      "-terminate", NULL};
    pid_t server = 0;
    if (posix_spawnp(&server, arguments[0], NULL, NULL, arguments, environ) != 0) server = 0;
    /* With this copy closed, the read below meets the end of the pipe if the server dies or was
       never started, instead of blocking for good. */
    close(ends[1]);

    /* Becomes a display name: "99" and a newline from the server give ":99". The loop leaves the
       last byte zero as the terminator. */
    char name[16] = ":";
    size_t length = 1;
    for (char digit = 0;
         length + 1 < sizeof name && read(ends[0], &digit, 1) == 1 && digit != '\n';) {
        name[length++] = digit;
    }
    close(ends[0]);
    if (length == 1) return 0;
    /* XOpenDisplay(NULL) in Connect finds the server by this variable. */
    setenv("DISPLAY", name, 1);
    return server;
}

/* One connection for the whole run, since the server ends with its last client. */
static Display* Connect(pid_t* server) {
    static Display* display;
    if (!display && (*server = StartServer()) != 0) display = XOpenDisplay(NULL);
    return display;
}

/* Each step runs only if those before it succeeded, while the cleanup at the end always runs. */
static const char* Run(const struct Case* test, pid_t* server) {
    struct Host host = {.kind = test->kind};
    const char* problem = NULL;
    if (test->needsWindow && !(host.x = Connect(server))) problem = "there is no X server";
    if (!problem) problem = test->kind == kEgl ? OpenEgl(&host) : OpenGlx(&host);
    /* A GLX host already has its window from OpenGlx. */
    if (!problem && test->kind == kEgl && host.x) OpenWindow(&host);
    if (!problem && test->currentFirst && !MakeCurrent(&host)) {
        problem = "the host's context cannot be made current";
    }
    if (!problem) problem = test->scenario(&host);
    /* Only an engine that the scenario did not destroy is left here; it goes before the window it
       may be showing in. */
    if (host.engine) zarn_engine_destroy(host.engine);
    Close(&host);
    return problem;
}

int main(int argc, char** argv) {
    /* Made absolute before the change of folder below, after which a relative path would no longer
       lead to the recording. */
    if (argc != 2 || !(recording = realpath(argv[1], NULL))) {
        fputs("usage: tests_api_host_context RECORDING\n", stderr);
        return EXIT_FAILURE;
    }
    char scratch[] = "host_context.XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) return EXIT_FAILURE;
    /* Keeps the headless cases off any X server that the caller's environment names. */
    unsetenv("DISPLAY");
    sem_init(&news, 0, 0);

    pid_t server = 0;
    int failed = 0;
    for (size_t i = 0; i < sizeof kCases / sizeof *kCases; ++i) {
        const char* problem = Run(&kCases[i], &server);
        printf("%-50s %s\n", kCases[i].name, problem ? problem : "as it was");
        failed += problem != NULL;
    }
    if (server) {
        /* The connection is still open, so the server has not ended by itself; waiting for it
           leaves no zombie. */
        kill(server, SIGTERM);
        waitpid(server, NULL, 0);
    }
    remove("exported.mp4");
    free(recording);
    /* rmdir takes only an empty folder, so any other file left behind in it fails the run. */
    if (chdir("..") != 0 || rmdir(scratch) != 0) failed = 1;
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
