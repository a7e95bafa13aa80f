#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "pipeline/media_types.h"

namespace ZARN {

/// The time of a preview. Any thread may use it.
class PresentationClock {
public:
    /// From where it was paused, or else from 0.
    void Start();
    void Pause();
    void Stop();
    /// Runs on from `position`.
    void Seek(Microseconds position);

    /// 0 while stopped.
    Microseconds GetTime() const;

private:
    using Clock = std::chrono::steady_clock;

    Microseconds Elapsed() const;

    mutable std::mutex mutex;
    Microseconds offset{0};
    std::optional<Clock::time_point> runningSince;
};

}  // namespace ZARN
