#pragma once

#include <chrono>
#include <ctime>
#include <functional>

#include "codec/settings/color_paths.h"
#include "codec/threads/thread_starter.h"
#include "platform/os/local_time.h"

namespace ZARN::Codec {

/// What an encoder takes from the world around it. Any thread of a pool may call these.
struct EncoderEnvironment {
    using Clock = std::chrono::steady_clock;

    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<std::tm()> localTime = Platform::LocalTime;
    std::function<ColorPaths()> readColorPaths = [] { return ReadColorPaths(); };
    ThreadStarter startThread = StartThread;
};

}  // namespace ZARN::Codec
