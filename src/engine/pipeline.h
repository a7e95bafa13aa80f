#pragma once

#include <cstdint>
#include <functional>

#include "engine/settings.h"
#include "pipeline/media_target.h"

namespace ZARN {

// Bits of `Session::SetDebugFlags`.
inline constexpr uint32_t kDebugDecodeLog = 1U << 0;
inline constexpr uint32_t kDebugSceneLog = 1U << 2;

/// How a running pipeline reaches the host. Any thread may call these; they only queue a command.
struct PipelineEvents {
    /// `total` is the length of the configured time range, clamped to the source.
    std::function<void(Microseconds position, Microseconds total)> onProgress;
    std::function<void()> onFinished;
    std::function<void(ResultCode)> onFailed;
};

/// Everything between the source file and the output, as the session sees it. Only the session
/// worker calls it.
class Pipeline {
public:
    virtual ~Pipeline() = default;

    /// Opens source and target, connects them and starts the target. A build that fails, or throws,
    /// first releases what it made: its threads have ended and the target has left nothing.
    virtual ResultCode BuildPipeline(const Settings& settings, uint32_t debugFlags,
                                     const PipelineEvents& events) = 0;

    /// Stops the target and releases everything. If the target fails to stop, returns its code and
    /// releases nothing, so that a later teardown can try again.
    virtual ResultCode DoTeardown() = 0;

    /// Reloads the orientation of the open source, if there is one.
    virtual void SetStabilization(uint32_t stabilization) = 0;

    /// Null when there is none.
    virtual BaseMediaTarget* GetTarget() = 0;
};

}  // namespace ZARN
