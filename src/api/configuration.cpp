// The exports that store a setting. None checks its value or talks to the session.

#include <string>

#include "api/engine_handle.h"

using namespace ZARN;

namespace {

// The pointer to member picks the field, so one body serves every setting but the two paths. Field
// and Value are deduced separately: the host's plain integer or function pointer is converted to
// whatever type the field has, and static_cast also allows conversions that are explicit only, as
// to an enum or a duration. A null engine leaves nothing to store.
template <typename Field, typename Value>
void Set(EngineHandle* engine, Field Settings::*field, Value value) {
    if (engine) engine->settings.*field = static_cast<Field>(value);
}

// Copies the text up to its NUL, so the host may free or reuse its string once the setter returns.
// A null path is stored as an empty one.
void SetPath(EngineHandle* engine, std::u16string Settings::*field, const char16_t* path) {
    if (!engine) return;
    std::u16string& stored = engine->settings.*field;
    // The copy may have to allocate, and a bad_alloc must not escape through the C interface.
    try {
        stored = path ? path : u"";
    } catch (const std::bad_alloc&) {
        stored.clear();  // The next start fails, where the old path would name the wrong file.
    }
}

/// Stores `adapter`, which forwards to the host's `callback`, or nothing for a null callback.
template <typename Field, typename Callback, typename Adapter>
void SetCallback(EngineHandle* engine, Field Settings::*field, Callback callback, Adapter adapter) {
    // The test is on the host's pointer because an adapter that wraps null would still look
    // callable, and would then call through null. A default Field marks the callback as absent.
    Set(engine, field, callback ? Field(adapter) : Field());
}

}  // namespace

void zarn_engine_set_config_mode(zarn_engine* engine, uint32_t mode) {
    Set(engine, &Settings::mode, mode);
}

void zarn_engine_set_config_features(zarn_engine* engine, uint32_t features) {
    Set(engine, &Settings::features, features);
}

void zarn_engine_set_config_stabilization(zarn_engine* engine, uint32_t flags) {
    Set(engine, &Settings::stabilization, flags);
}

void zarn_engine_set_config_timerange(zarn_engine* engine, uint32_t start_us, uint32_t end_us) {
    // The two ends are stored independently, so a start of 5 with an end of 3 is kept as given.
    Set(engine, &Settings::startTime, start_us);
    Set(engine, &Settings::endTime, end_us);
}

void zarn_engine_set_config_input_filepath(zarn_engine* engine, const zarn_char16* path) {
    SetPath(engine, &Settings::inputPath, path);
}

void zarn_engine_set_config_target_view(zarn_engine* engine, uint64_t window) {
    Set(engine, &Settings::targetView, window);
}

void zarn_engine_set_config_target_filepath(zarn_engine* engine, const zarn_char16* path) {
    SetPath(engine, &Settings::targetPath, path);
}

void zarn_engine_set_config_target_codec(zarn_engine* engine, uint32_t codec) {
    Set(engine, &Settings::codec, codec);
}

void zarn_engine_set_config_target_audio(zarn_engine* engine, uint32_t audio) {
    Set(engine, &Settings::audio, audio);
}

void zarn_engine_set_config_target_resolution(zarn_engine* engine, uint32_t width,
                                              uint32_t height) {
    Set(engine, &Settings::width, width);
    Set(engine, &Settings::height, height);
}

void zarn_engine_set_config_media_started_callback(zarn_engine* engine,
                                                   zarn_started_callback callback) {
    Set(engine, &Settings::onStarted, callback);
}

void zarn_engine_set_config_media_progressed_callback(zarn_engine* engine,
                                                      zarn_progressed_callback callback) {
    // The lambda holds the pointer by value, so it stays usable after this call returns. The host
    // gets bare counts: 1.5 seconds arrives as 1500000.
    SetCallback(engine, &Settings::onProgressed, callback,
                [callback](Microseconds position, Microseconds total) {
                    callback(position.count(), total.count());
                });
}

void zarn_engine_set_config_media_finished_callback(zarn_engine* engine,
                                                    zarn_finished_callback callback) {
    Set(engine, &Settings::onFinished, callback);
}

void zarn_engine_set_config_error_occurred_callback(zarn_engine* engine,
                                                    zarn_error_callback callback) {
    // The message is dropped, since the C signature carries only a code. The cast keeps the
    // number, so ResultCode values must match the ZARN_ERROR_* macros: 14 reaches the host as
    // ZARN_ERROR_TARGET.
    SetCallback(engine, &Settings::onError, callback,
                [callback](ResultCode code, const std::string& /*message*/) {
                    callback(static_cast<zarn_result>(code));
                });
}
