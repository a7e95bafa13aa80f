/*
 * zarn: stabilised spherical video from 360-degree camera recordings.
 *
 * A host creates an engine, configures it and starts it. The engine then previews the recording in
 * a window or exports it to a movie, and tells the host how that goes through callbacks:
 *
 *     create, set_config_*, start ... finished or error callback ... stop, destroy
 *
 * An exported movie is complete only when the stop has been carried out; see zarn_engine_stop().
 *
 * Threads
 *   Any thread may call any function, but the calls on one engine must not overlap. Engines are
 *   independent of each other. Each has a worker thread that carries out start, pause and stop, in
 *   order, after those calls have returned, and that makes the callbacks, one at a time. A callback
 *   may call any function, zarn_engine_stop() and zarn_engine_destroy() included.
 *
 * OpenGL
 *   A calling thread may have an OpenGL context of its own current, through EGL or GLX. No
 *   function changes that: on return the thread has the same context current, with the same draw
 *   and read surfaces, and the engine has neither used nor changed any object or state of it. The
 *   engine draws with a context of its own, which is never left current on a thread of the host's.
 *
 * Failures
 *   A function that returns a failure first passes it to the error callback, on the calling thread.
 *   What fails later reaches only the error callback, on the worker.
 *
 * Null arguments
 *   With a null engine or descriptor a function does nothing and returns ZARN_ERROR_NO_SESSION, 0
 *   or null, as fits its type. A null path is an empty path.
 *
 * Standard output
 *   The worker writes these lines to the process's standard output. It writes nothing to standard
 *   error, but for the ODHD encoder's complaints when it runs short of memory.
 *   - "[Warning] No stabilization applied due to invalid metadata", at a start with stabilisation
 *     on, from a source without usable telemetry. The frames are then drawn as filmed.
 *   - "found X in string!", whenever stabilisation is loaded, at a start or through
 *     zarn_engine_apply_config(), from a time-lapse recording: one whose telemetry gives its rate
 *     as a multiple, such as "8X".
 *   - A table of the time ranges and samples taken from each track, some ten lines that begin with
 *     two headings and a rule of dashes, whenever the stop completes a ZARN_AUDIO_PCM export that
 *     carries spatial PCM sound: one that has finished and one stopped early alike.
 *   - "Failed to open the metadata input file", in place of that table, when the stop cannot read
 *     the recording's header again (its disk fails, say). The stop then fails with
 *     ZARN_ERROR_FINALIZATION and leaves the target as it was.
 */
#ifndef ZARN_ZARN_H
#define ZARN_ZARN_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZARN_API __attribute__((visibility("default")))
#else
#define ZARN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** A UTF-16 code unit: char16_t, not wchar_t. Paths are NUL-terminated strings of these. */
#ifdef __cplusplus
typedef char16_t zarn_char16;
#else
typedef uint_least16_t zarn_char16;
#endif

typedef struct EngineHandle zarn_engine;
typedef struct FileDescriptorHandle zarn_file_descriptor;

/* ---- Results ------------------------------------------------------------------------------- */

typedef uint32_t zarn_result;

#define ZARN_OK 0u
/**
 * A file that the library needs is missing or cannot be read: "udta360.data", at an export's
 * start.
 */
#define ZARN_ERROR_FILE_NOT_FOUND 1u
/** After a stop: the exported movie could not be completed. */
#define ZARN_ERROR_FINALIZATION 3u
/** While running: the source is truncated or damaged. Shares its value with the above. */
#define ZARN_ERROR_FILE_CORRUPTED 3u
/** Something that a file should hold is missing. */
#define ZARN_ERROR_RESOURCE_NOT_FOUND 4u
/**
 * The graphics device, a codec or the system refused a request; a disk that is full as an export
 * starts or runs, for one. A stop reports a full disk as ZARN_ERROR_FINALIZATION.
 */
#define ZARN_ERROR_SERVICE_UNAVAILABLE 5u
/**
 * No encoder takes this codec and size at the source's rate. Only zarn_engine_can_encode() returns
 * this; a start fails with another code (see there).
 */
#define ZARN_ERROR_NO_ENCODER 8u
/** The source is one 2:1 video, so it is already equirectangular; or it is far too small. */
#define ZARN_ERROR_UNSUPPORTED_LAYOUT 9u
/** A preview needs a window. */
#define ZARN_ERROR_NO_TARGET_VIEW 10u
/** An export needs a target path. */
#define ZARN_ERROR_NO_TARGET_PATH 11u
/** An export needs a width and a height. */
#define ZARN_ERROR_NO_TARGET_SIZE 12u
/**
 * The source cannot be opened or is not a regular file, has no pictures, or is in a form that no
 * decoder takes.
 */
#define ZARN_ERROR_SOURCE 13u
/**
 * The target cannot be opened or is the source, or another export is writing to it or any program
 * holds it locked, or there is none to pause or resume, or a preview that has ended or failed was
 * asked to resume.
 */
#define ZARN_ERROR_TARGET 14u
/** The time range is unset, or starts at or after its own end or the end of the source. */
#define ZARN_ERROR_EMPTY_TIME_RANGE 15u
#define ZARN_ERROR_INVALID_SHADER 0x8000u
#define ZARN_ERROR_INVALID_PARAMETER 0x8001u
#define ZARN_ERROR_OUT_OF_MEMORY 0x8002u
/** The engine has never been started. */
#define ZARN_ERROR_NO_SESSION 0xFFFFFFFFu

/* ---- The engine ---------------------------------------------------------------------------- */

/**
 * Creates an engine whose settings are all zero or empty. The caller owns it and releases it with
 * zarn_engine_destroy(). Returns null when there is no graphics device or no memory, or no thread
 * to open the device on; and when the device has not carried out a first clear of one pixel in 20
 * seconds, as when its driver could not start a thread of its own. The engine looks at the device
 * four times a second, and those seconds begin again whenever a look comes more than a second after
 * the one before, as when the process was stopped by a debugger or could not run for a while.
 */
ZARN_API zarn_engine* zarn_engine_create(void);

/**
 * Stops the engine, waits for the stop to be carried out, and frees the engine. No callback starts
 * after this has returned. Like zarn_engine_stop(), it reports ZARN_ERROR_NO_SESSION to the error
 * callback of an engine that was never started.
 */
ZARN_API void zarn_engine_destroy(zarn_engine* engine);

/**
 * Applies the settings and starts from the beginning, or resumes after a pause. Does nothing if the
 * last request was a start, even one that failed: stop first.
 *
 * Returns ZARN_OK at once, unless the system has no memory or thread to spare. Either the started
 * callback or the error callback follows. A preview that has reached its end or failed does not
 * resume but reports ZARN_ERROR_TARGET: stop first.
 *
 * A start that fails, for whatever reason, has undone itself before its error callback: the threads
 * that it started have ended, the source is closed and nothing that it wrote is left on the disk,
 * so the target is as it was and another engine may export to it at once. When the system cannot
 * spare a thread that the engine or a codec starts, the start fails with
 * ZARN_ERROR_SERVICE_UNAVAILABLE, or goes on with fewer where a codec can share its work out among
 * the rest.
 *
 * The HEVC encoder does not tell that it lacks a thread, and waits for it, be it as it opens,
 * encodes, drains or closes. An encoder is given up, and never closed, when for about ten seconds
 * each of its own threads, and the engine's thread that calls into it, has slept until woken
 * without running, or only polled a clock, running briefly each time it woke and then sleeping
 * again, as a close does that waits for a thread that never began; or has ended. Its threads are
 * left waiting until the process ends. An encoder that works, however slowly, or only waits for a
 * processor, as at the lowest priority on a busy machine, is waited for however long it takes, be
 * it as it encodes or as it closes. Only the encoder's own threads and that caller count, and no
 * other engine's work. When it is given up before its last picture, the export fails with
 * ZARN_ERROR_SERVICE_UNAVAILABLE. So it does, too, when a stop or a destroy comes while it waits,
 * or when it is given up as the stop closes it before its last picture: the stop or destroy returns
 * once it is given up, the error callback has that code, and the export is discarded as any export
 * that fails (see zarn_engine_stop()), with the target as it was; never a movie of the pictures
 * written so far. One that is given up as it closes once it has handed on its last picture leaves
 * the movie whole. Those seconds count only time in which the state of each of those threads could
 * be read, and leave out time in which one that polled a clock has since only waited for a
 * processor, so that an encoder that is only slow, or whose threads cannot be looked at (when the
 * process has no file descriptor to spare, say), is never given up; and as the engine looks at them
 * four times a second, they begin again whenever a look comes more than a second after the one
 * before, as when the process was stopped. When the process cannot list its own threads at all
 * (/proc/self/task cannot be read, or /proc is not mounted), every HEVC start fails with
 * ZARN_ERROR_SERVICE_UNAVAILABLE before it opens an encoder that could not be watched. Other
 * engines' exports do not wait for such an encoder, with one exception: an HEVC start that comes
 * while it opens, when no other HEVC encoder was open as it began to, waits until it is given up.
 *
 * Work that is given up, an HEVC encoder's or the graphics device's first clear (see
 * zarn_engine_create()), may still go on, and return into the library, after the library has told
 * the host that it is over. So once the library has given up any work, it stays loaded until the
 * process ends, with the libraries that it links: dlclose() then leaves it in place. One that has
 * given nothing up is unloaded by the host's last dlclose(), once its engines are destroyed. What
 * was given up also keeps what it holds until the process ends: an HEVC encoder its threads and its
 * memory, about 100 MB at 1024x512, and a device whose first clear never ended its thread and the
 * context that the engine had opened on it.
 *
 * An export that fails later, when a picture cannot be written or encoded, is likewise undone
 * before its error callback, as if it had never started.
 *
 * A relative input or target path is taken against the working directory of this call, as
 * zarn_engine_apply_config() takes it, so the host may change that as soon as the call returns:
 * the call notes the directory's name, of whatever length, and the worker looks the folder up by
 * that name each time it opens the path. A folder that is renamed or moved after the call is not
 * followed, then: the path is taken in whatever folder has that name by then, and where none has,
 * the start fails with ZARN_ERROR_SOURCE or ZARN_ERROR_TARGET. Only when the working directory's
 * own name is not UTF-8, or it cannot be found, is a relative path left to the worker, which takes
 * it against the working directory of the moment it opens it.
 *
 * An export reads "udta360.data", the atoms that mark its movie as spherical, once, when the worker
 * starts it: from the folder that has the name of this call's working directory by then, looked up
 * as for a relative path (or, when that name cannot be found at the call, from the working
 * directory of that moment), or else, when that folder has no such file or no folder has that
 * name, from the library's own data folder. Its stop writes those atoms, wherever the working
 * directory is by then. Without that file, or when it cannot be read to its end, the start
 * fails with ZARN_ERROR_FILE_NOT_FOUND, through the error callback, before any started callback.
 */
ZARN_API zarn_result zarn_engine_start(zarn_engine* engine);

/** Pauses until the next start. Returns ZARN_OK at once, or ZARN_ERROR_NO_SESSION. */
ZARN_API zarn_result zarn_engine_pause(zarn_engine* engine);

/**
 * Drops the requests that the worker has not begun, ends the preview or export, and closes the
 * source. The engine can then be started again.
 *
 * This is what completes an export: until then the movie is written to the target path followed by
 * ".tmp". Stopping early gives a playable movie of what was written so far. An export that has
 * failed, or is stopped before its first picture, is discarded: the target stays as it was, the
 * side files that the export made or wrote are removed, and a leftover that it took over and never
 * wrote is let go as it found it, byte for byte (see zarn_engine_set_config_target_filepath()),
 * whenever the failure came: before the stop, during it, or before its undo had run. The failure
 * reaches the error callback once, before the destroy returns. The stop completes the movie
 * beside the target (with ZARN_AUDIO_PCM it remuxes it there with the recording that the start
 * opened), marks it as spherical with the atoms that the start read, and only then renames it onto
 * the target: whenever the process ends, the target is the old file or the whole new movie. A stop
 * reports success only once the new movie and its name in the folder are on the disk, so that a
 * power loss cannot bring back the old target.
 *
 * The remux takes the sound of the recording as the start found it, and fails at every stop once
 * the recording has changed: written over, or only given another size or modification time, as a
 * touch does, since the system tells no more of a change.
 *
 * A stop that fails reports ZARN_ERROR_FINALIZATION, in every audio mode, and leaves:
 *
 *     the stop failed at                  the target   beside it            a later stop
 *     ------------------------------------------------------------------------------------------
 *     finishing the movie (a write or an  as it was    nothing (4)          fails again
 *     encoder failed), or the export
 *     finished without a single picture
 *     remuxing (the recording changed,    as it was    the whole movie (1)  goes on from the
 *     say), marking, flushing, renaming                                     step that failed
 *     the side path of the movie that is  as it was    the whole movie (1), checks again
 *     to be renamed no longer names the                no name changed
 *     export's file, a target that is no
 *     longer missing, a regular file or
 *     a link, or one that another
 *     program holds locked (2)
 *     flushing the folder after the       the whole    nothing (3)          flushes again
 *     rename                              new movie
 *
 *     (1) at ".tmp". With ZARN_AUDIO_PCM, the movie without its sound at ".tmp", and at
 *         ".remux.tmp" what a remux that failed wrote of it, or the whole movie once the remux is
 *         whole. Nothing beside the target is removed before the rename, so a leftover that the
 *         export took over (see below) is there too, as it was.
 *     (2) with flock(), as an export holds its own files. A lock is all that tells of an export
 *         in another process, so a lock that any program holds on the target counts as one.
 *         Nothing at the target is ever opened but a regular file, to look at its lock.
 *     (3) but a side file that the export does not rename and could not remove (see below).
 *     (4) but a leftover that the export took over at ".remux.tmp", which it writes only as it
 *         remuxes, let go as it was. What the export made or wrote is removed.
 *
 * What a stop that failed, or an export that never stopped, left beside the target is taken over
 * by the next export to it, whatever its audio mode, where zarn_engine_set_config_target_filepath()
 * says that it is (another user's, say, may refuse the start), and removed once that export's movie
 * is in place, so that only the target remains.
 *
 * Only the movie that is renamed and the target can fail the stop or keep the movie from its
 * place. The side file that the export does not rename, a leftover that it took over or, with
 * ZARN_AUDIO_PCM, the movie without its sound, is removed after the rename, and before the one
 * flush of the folder, where its name still names the file that the export took and the export may
 * remove it. Otherwise, as when the host has removed it, moved it aside or put another file at its
 * path, or when it is another user's in a folder where each user may remove only their own files,
 * it is left as it is and no longer held. The next export to the target then takes over what lies
 * at that path only where zarn_engine_set_config_target_filepath() says it does; its start fails
 * with ZARN_ERROR_TARGET, and touches nothing at either side path, where that path holds a link, a
 * folder or anything but a regular file that has no other name, a file that a program holds locked
 * with flock(), one that the export may not read or, where it writes it, write, or, at the side
 * path that its own stop renames, one that it may not rename: so another user's file left at ".tmp"
 * by a ZARN_AUDIO_PCM export in such a folder fails the start of every ZARN_AUDIO_AAC export to the
 * target until it is gone.
 *
 * The table holds against what lies at the paths as the stop begins: the stop assumes that nothing
 * else renames files in the target's folder while it runs. It renames and removes by name, as the
 * system alone allows, so a program that meanwhile swaps a file of its own with a side file (with
 * renameat2() and RENAME_EXCHANGE, say) can have that file put at the target, or removed, while the
 * stop reports success.
 *
 * Returns ZARN_OK at once, or ZARN_ERROR_NO_SESSION. If the movie cannot be completed,
 * ZARN_ERROR_FINALIZATION reaches the error callback. To wait for the outcome, call
 * zarn_engine_destroy().
 */
ZARN_API zarn_result zarn_engine_stop(zarn_engine* engine);

/** Does nothing: the engine cannot seek. Returns ZARN_OK or ZARN_ERROR_NO_SESSION. */
ZARN_API zarn_result zarn_engine_seek(zarn_engine* engine);

/**
 * Hands the worker a copy of the settings. Stabilisation and callbacks take effect while running;
 * the rest when the engine next starts from the beginning. Returns ZARN_OK at once, or
 * ZARN_ERROR_NO_SESSION.
 */
ZARN_API zarn_result zarn_engine_apply_config(zarn_engine* engine);

/**
 * Asks whether the configured codec takes the configured resolution at the source's frame rate,
 * and the graphics device can draw pictures of that size: neither side may exceed its largest
 * texture, 16384 pixels in Mesa's software renderer. The rate is the input movie's own, since the
 * levels of H.264 and HEVC bound the pixels per second; it is 30000/1001, the rate at which a still
 * is exported, for a still image, for no input path, and for an input that cannot be opened or is
 * not a regular file. Works before any start, and reads only the input's header: a still's first
 * bytes, or a movie's description of its tracks, and no picture; it never waits on the input.
 * Returns ZARN_OK or ZARN_ERROR_NO_ENCODER.
 *
 * An export started with a codec and resolution that this refuses fails before the started
 * callback, if its source has not failed it already: the error callback receives
 * ZARN_ERROR_NO_TARGET_SIZE for a width or height of 0, else ZARN_ERROR_SERVICE_UNAVAILABLE, or
 * ZARN_ERROR_INVALID_PARAMETER when the codec is none of ZARN_CODEC_*.
 */
ZARN_API zarn_result zarn_engine_can_encode(zarn_engine* engine);

/* ---- Settings ------------------------------------------------------------------------------ */

/*
 * A setter stores its value unchecked, and copies a string. The worker sees it after the next
 * zarn_engine_start() or zarn_engine_apply_config().
 */

#define ZARN_MODE_PREVIEW 0u
#define ZARN_MODE_EXPORT 1u

/** One of ZARN_MODE_*. With any other value a start fails with ZARN_ERROR_TARGET. */
ZARN_API void zarn_engine_set_config_mode(zarn_engine* engine, uint32_t mode);

/** The decoder hands over its frames as GPU textures, not in system memory. */
#define ZARN_FEATURE_GPU_FRAMES 1u

/** Any combination of ZARN_FEATURE_*. */
ZARN_API void zarn_engine_set_config_features(zarn_engine* engine, uint32_t features);

#define ZARN_STABILIZATION_OFF 0u
/** Removes shake; the view follows the camera's turns. Implied by each of the other flags. */
#define ZARN_STABILIZATION_ON 1u
/** The view keeps its direction in the world, however the camera turns. */
#define ZARN_STABILIZATION_WORLD_LOCK 2u
/** The horizon is kept level. */
#define ZARN_STABILIZATION_HORIZON_LEVEL 4u

/**
 * Any combination of ZARN_STABILIZATION_*. A source without usable telemetry plays unstabilised,
 * with a warning on standard output.
 */
ZARN_API void zarn_engine_set_config_stabilization(zarn_engine* engine, uint32_t flags);

/**
 * The time range, in microseconds; it must be set. The end is clamped to the source's duration, so
 * (0, UINT32_MAX) suits any source.
 *
 * The range does not trim: the whole source is always played. Its length is the total that the
 * progressed callback receives, and an empty range fails with ZARN_ERROR_EMPTY_TIME_RANGE.
 */
ZARN_API void zarn_engine_set_config_timerange(zarn_engine* engine, uint32_t start_us,
                                               uint32_t end_us);

/**
 * The source: an MP4 or QuickTime movie, or a JPEG or PNG still, in a regular file or at the end of
 * links to one. It is only ever read. A single 2:1 video is refused with
 * ZARN_ERROR_UNSUPPORTED_LAYOUT, and a path that is not valid UTF-16 with ZARN_ERROR_SOURCE. So is,
 * at once, whatever else lies at the path, such as a folder, a pipe, a terminal or a socket:
 * nothing waits on it. A relative path is taken against the working directory of the call of
 * zarn_engine_start() (see there).
 */
ZARN_API void zarn_engine_set_config_input_filepath(zarn_engine* engine, const zarn_char16* path);

/**
 * The preview's X11 window, of 24-bit colour, on the display named by DISPLAY. The host keeps
 * owning it, and the picture follows its size. If it is unusable or gets destroyed, the preview
 * plays on unseen.
 *
 * Starting a preview, though not resuming a paused one, opens a connection of its own to the
 * display on the worker, between zarn_engine_start() and the started or error callback. Engines
 * open theirs one at a time, so any number may start at once. The X client libraries, though, name
 * the authority file in a buffer of their own that every connection being opened writes, with no
 * lock: so in that time the host should open no display connection on another thread.
 */
ZARN_API void zarn_engine_set_config_target_view(zarn_engine* engine, uint64_t window);

/**
 * The movie to export. A regular file or a link that is already there is replaced when the export
 * is completed; the file that a link leads to is left as it is. A relative path is taken against
 * the working directory of the call of zarn_engine_start() (see there). The worker looks the
 * path's folder up when it starts the export, and completes the export in that folder, even when
 * the folder is moved or renamed meanwhile.
 *
 * Beside it, in the same folder, the export keeps files of its own at the path followed by ".tmp"
 * and, with ZARN_AUDIO_PCM, ".remux.tmp" (see zarn_engine_stop()), which it holds from its start to
 * its stop. Any regular file that has no other name and that no program holds locked with flock()
 * at either of those paths, whatever the audio mode, is taken for one that an earlier export left:
 * the export takes it over, and replaces or removes it, whoever made it and whatever it holds, even
 * the movie of an earlier export whose target was that very path. At the side path whose file the
 * stop renames onto the target, ".remux.tmp" with ZARN_AUDIO_PCM and ".tmp" otherwise, it takes
 * over only a file that this process may rename there, as the system judges the folder that the
 * export found and the file that its start opens: the process may write to the folder and search
 * it, and where the folder is sticky, as /tmp is, the file or the folder is its effective user's,
 * or it has CAP_FOWNER and its user namespace maps the file's owner and group, which is all that
 * the kernel honours CAP_FOWNER for: so root in a user namespace of its own, as in a rootless
 * container, takes over no file there of a user whom the namespace does not map. Where the
 * namespace leaves users unmapped, the kernel shows each of them as the overflow id (65534 as a
 * rule), so a file or folder that shows that id counts as the effective user's only where the
 * kernel confirms that the user owns it, asked with CAP_FOWNER out of effect for that moment, and
 * CAP_FOWNER does not count for a file whose owner or group shows it. Without a readable /proc,
 * the namespace's maps cannot be read, and CAP_FOWNER counts for no file there in a sticky folder.
 * A start fails with ZARN_ERROR_TARGET while another export, in this process or another, writes to
 * the same path or holds the path as one of its own side files, or any program holds the file at
 * the path locked with flock() (see zarn_engine_stop()); when the path holds a folder, a device, a
 * pipe or a socket; when either side path holds a link, a folder or anything but a regular file
 * that has no other name; when a side path holds a file that the export may not read or, where it
 * writes it (".tmp", and ".remux.tmp" with ZARN_AUDIO_PCM), write, or, at the side path that its
 * stop renames, one that it may not rename, such as another user's in a sticky folder; when the
 * path's folder is missing; and for a path that is not valid UTF-16. The start makes each of these
 * checks, at both side paths, before it creates, takes over, empties or removes any side file, and
 * the checks make nothing, so a start that these checks refuse with ZARN_ERROR_TARGET touches
 * nothing: every file at those paths is left as it was, byte for byte, and none is made. Only then
 * does it make a side file that it writes and that is missing, by an open that fails where a file
 * has appeared there meanwhile, which is then judged as a leftover; a file that it made is its own,
 * and never refused for its owner. A start that fails once its checks have passed, for whatever
 * reason (a thread that the system refuses, an encoder or the graphics device failing, a disk with
 * no room for a side file: ZARN_ERROR_SERVICE_UNAVAILABLE; what lies at a side path changing after
 * the checks, as when another program puts a link, a folder or a locked file there meanwhile:
 * ZARN_ERROR_TARGET), and an export that fails before its stop, remove only the side files that
 * they made or began to write, and let go of every leftover that they took over and had not
 * written, byte for byte, for the next export to take over. A leftover counts as written only once
 * the export has emptied it to write its own movie there.
 */
ZARN_API void zarn_engine_set_config_target_filepath(zarn_engine* engine, const zarn_char16* path);

#define ZARN_CODEC_H264 0u
#define ZARN_CODEC_HEVC 1u
#define ZARN_CODEC_ODHD 2u

/** One of ZARN_CODEC_*. */
ZARN_API void zarn_engine_set_config_target_codec(zarn_engine* engine, uint32_t codec);

/** The source's AAC track, if it has one, is copied; of several, the last. */
#define ZARN_AUDIO_AAC 0u
/**
 * The source's spatial PCM sound and its telemetry are copied. Only sound with an 'SA3D' atom is
 * carried over. The stop remuxes the movie beside the target, at the target path followed by
 * ".remux.tmp", and replaces the target with it only once it is whole. A source without a spatial
 * PCM track is treated as with ZARN_AUDIO_AAC.
 */
#define ZARN_AUDIO_PCM 1u

/** One of ZARN_AUDIO_*. The preview is always silent. */
ZARN_API void zarn_engine_set_config_target_audio(zarn_engine* engine, uint32_t audio);

/** The exported picture's size in pixels, normally 2:1. See zarn_engine_can_encode(). */
ZARN_API void zarn_engine_set_config_target_resolution(zarn_engine* engine, uint32_t width,
                                                       uint32_t height);

/* ---- Callbacks ----------------------------------------------------------------------------- */

/* These are settings like the others. Null removes a callback. */

typedef void (*zarn_started_callback)(void);
typedef void (*zarn_progressed_callback)(int64_t position_us, int64_t total_us);
typedef void (*zarn_finished_callback)(void);
typedef void (*zarn_error_callback)(zarn_result code);

/** Called when a start or a resume has succeeded. */
ZARN_API void zarn_engine_set_config_media_started_callback(zarn_engine* engine,
                                                            zarn_started_callback callback);

/** Called as frames are shown or written. */
ZARN_API void zarn_engine_set_config_media_progressed_callback(zarn_engine* engine,
                                                               zarn_progressed_callback callback);

/**
 * Called once, when the last frame has been shown or written. The host should then stop. The
 * preview of a still never finishes.
 */
ZARN_API void zarn_engine_set_config_media_finished_callback(zarn_engine* engine,
                                                             zarn_finished_callback callback);

/**
 * Called with each failure. When a running preview or export fails, no finished callback follows,
 * and the host should stop.
 */
ZARN_API void zarn_engine_set_config_error_occurred_callback(zarn_engine* engine,
                                                             zarn_error_callback callback);

/* ---- Probing a source ---------------------------------------------------------------------- */

/**
 * Examines the configured input file, on the calling thread. Works before any start. What cannot be
 * found out stays 0; that is not a failure. Whatever lies at the path that is not a regular file,
 * such as a folder, a pipe or a terminal, is not waited on, and all of its findings are 0.
 *
 * The caller owns the result, which is independent of the engine and may be read from any thread,
 * and releases it with zarn_file_descriptor_destroy(). Returns null when there is no memory.
 */
ZARN_API zarn_file_descriptor* zarn_file_descriptor_create(zarn_engine* engine);

ZARN_API void zarn_file_descriptor_destroy(zarn_file_descriptor* descriptor);

/** The file's size in bytes. */
ZARN_API uint64_t zarn_file_descriptor_get_size(const zarn_file_descriptor* descriptor);

/** The telemetry names an equi-angular cubemap projection. */
#define ZARN_CAPABILITY_EAC 1u
/** Every video stream can be decoded. Only examined with ZARN_CAPABILITY_EAC. */
#define ZARN_CAPABILITY_DECODABLE 2u

/** Any combination of ZARN_CAPABILITY_*. Mind the spelling. */
ZARN_API uint32_t zarn_file_descriptor_get_capabalities(const zarn_file_descriptor* descriptor);

/** The duration in microseconds; 0 without ZARN_CAPABILITY_DECODABLE. */
ZARN_API int64_t zarn_file_descriptor_get_duration(const zarn_file_descriptor* descriptor);

/** The frame rate as a fraction; both are 0 without ZARN_CAPABILITY_DECODABLE. */
ZARN_API uint32_t
zarn_file_descriptor_get_framerate_numerator(const zarn_file_descriptor* descriptor);
ZARN_API uint32_t
zarn_file_descriptor_get_framerate_denominator(const zarn_file_descriptor* descriptor);

#ifdef __cplusplus
}
#endif

#endif /* ZARN_ZARN_H */
