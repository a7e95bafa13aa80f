#pragma once

#include <chrono>
#include <string>

namespace ZARN {

/// When a step last began and ended, for a look from the debugger. Nothing reports it.
struct TimingRecord {
    using Clock = std::chrono::steady_clock;

    void Start() { start = Clock::now(); }
    void Stop() { stop = Clock::now(); }

    std::u16string name;
    Clock::time_point start;
    Clock::time_point stop;
};

}  // namespace ZARN
