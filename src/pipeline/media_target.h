#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pipeline/asset.h"
#include "pipeline/media_types.h"
#include "pipeline/result_code.h"

namespace ZARN {

/// Where a pipeline ends: the preview window or a movie file.
///
/// The session worker calls every operation. The target calls back from its own threads.
class BaseMediaTarget {
public:
    virtual ~BaseMediaTarget() = default;

    /// Starts, or resumes after a pause.
    virtual ResultCode Start() = 0;
    virtual ResultCode Pause() = 0;
    /// Ends the target's threads and completes its output. May be called again after a failure.
    virtual ResultCode Stop() = 0;
    /// After `onFailed`, ends what the failed run left going and removes what it wrote, so that the
    /// host finds nothing of it once it hears of the failure. A later `Stop` has nothing to do.
    virtual void Undo() {}

    virtual bool SupportsCompressedStreams() const = 0;
    virtual std::shared_ptr<AssetReceiver> CreateInputStream(StreamType type, bool compressed) = 0;
    /// Does nothing for a receiver that the target does not hold.
    virtual void RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) = 0;

    virtual void SetSourcePath(const std::u16string& path) = 0;
    virtual void SetDuration(Microseconds duration) = 0;

    // Set before the first `Start`. Any of the functions may be empty.
    std::function<void(Microseconds position, Microseconds total)> onProgress;
    std::function<void()> onFinished;
    std::function<void(ResultCode)> onFailed;
    FrameRate frameRate;

protected:
    void ReportProgress(Microseconds position, Microseconds total) const {
        if (onProgress) onProgress(position, total);
    }

    void ReportFinished() const {
        if (onFinished) onFinished();
    }

    void ReportFailure(ResultCode code) const {
        if (onFailed) onFailed(code);
    }
};

}  // namespace ZARN
