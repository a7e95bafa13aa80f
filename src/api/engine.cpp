// The exports that create, drive and destroy an engine.

#include <filesystem>
#include <memory>
#include <string>

#include "api/engine_handle.h"
#include "engine/media_pipeline.h"
#include "media/export/writer_dispatch.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"

using namespace ZARN;

namespace {

/// Tells the host's error callback on this thread. The callback may destroy the engine.
void Report(const EngineHandle& engine, ResultCode code) {
    // A callback that answers a failure with a call that fails too must not recurse for ever.
    thread_local bool reporting = false;
    if (reporting || !engine.settings.onError) return;

    reporting = true;
    CatchAsCode([&] {
        const auto callback = engine.settings.onError;
        callback(code, {});
    });
    reporting = false;
}

/// The frame of every export that has a result: nothing is thrown, and a failure is both reported
/// and returned.
template <typename Action>
zarn_result Run(EngineHandle* engine, Action action) {
    if (!engine) return ZARN_ERROR_NO_SESSION;
    const ResultCode code = CatchAsCode(action);
    if (Failed(code)) Report(*engine, code);
    return static_cast<zarn_result>(code);
}

template <typename Request>
zarn_result RunOnSession(EngineHandle* engine, Request request) {
    return Run(engine, [&] {
        if (!engine->session) return ResultCode::NoSession;
        request(*engine->session);
        return ResultCode::Success;
    });
}

namespace fs = std::filesystem;

/// `path` taken against `folder`, the working directory of this call, which the host may change
/// before the worker opens it; the worker looks the folder up by this name, however long the two
/// together are. An empty path and one that is not valid UTF-16 are left for the worker to refuse,
/// and so is any path when the folder is unknown or its name cannot be spelt in UTF-16.
std::u16string Absolute(const std::u16string& path, const fs::path& folder) {
    if (path.empty() || path.front() == u'/' || !IsValidUtf16(path)) return path;
    if (folder.empty() || ToUtf8(ToUtf16(folder.native())) != folder.native()) return path;
    return ToUtf16((folder / ToUtf8(path)).native());
}

/// The copy of the settings that the worker is handed.
Settings ForWorker(const Settings& settings) {
    Settings copy = settings;
    std::error_code unknown;
    copy.workingDirectory = fs::current_path(unknown);
    copy.inputPath = Absolute(settings.inputPath, copy.workingDirectory);
    copy.targetPath = Absolute(settings.targetPath, copy.workingDirectory);
    return copy;
}

}  // namespace

zarn_engine* zarn_engine_create(void) {
    try {
        return std::make_unique<EngineHandle>().release();
    } catch (...) {
        return nullptr;
    }
}

void zarn_engine_destroy(zarn_engine* engine) {
    if (!engine || engine->destroying.test_and_set()) return;
    const std::unique_ptr<EngineHandle> owner(engine);
    // The handle stays whole until the worker has ended, since a last callback may still use it.
    RunOnSession(engine, [](Session& session) { session.Shutdown(); });
}

zarn_result zarn_engine_start(zarn_engine* engine) {
    return Run(engine, [engine] {
        if (!engine->session) {
            engine->session =
                std::make_unique<EngineSession>(std::make_unique<MediaPipeline>(engine->render));
        }
        Session& session = *engine->session;
        if (session.GetState() != SessionState::Running) {
            session.ApplyConfig(ForWorker(engine->settings));
            session.Start();
        }
        return ResultCode::Success;
    });
}

zarn_result zarn_engine_pause(zarn_engine* engine) {
    return RunOnSession(engine, [](Session& session) { session.Pause(); });
}

zarn_result zarn_engine_stop(zarn_engine* engine) {
    // A teardown stops the target itself.
    return RunOnSession(engine, [](Session& session) { session.Teardown(); });
}

zarn_result zarn_engine_seek(zarn_engine* engine) {
    return RunOnSession(engine, [](Session&) {});
}

zarn_result zarn_engine_apply_config(zarn_engine* engine) {
    return RunOnSession(
        engine, [engine](Session& session) { session.ApplyConfig(ForWorker(engine->settings)); });
}

zarn_result zarn_engine_can_encode(zarn_engine* engine) {
    return Run(engine, [engine] {
        const Settings& settings = engine->settings;
        const FrameRate rate =
            MediaPipeline::ExportFrameRate(engine->render, settings.inputPath, settings.features);
        const VideoFormat format{settings.width, settings.height, rate};
        return MediaWriterDispatch(engine->render).CanEncode(settings.codec, format)
                   ? ResultCode::Success
                   : ResultCode::NoEncoder;
    });
}
