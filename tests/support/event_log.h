#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ZARN::Testing {

/// What has happened so far, on any thread. Tests wait on this and never sleep.
class EventLog {
public:
    void Add(std::string event) {
        const std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        added.notify_all();
    }

    /// Waits until `event` has happened `times` times. The limit only turns a hang into a failure.
    [[nodiscard]] bool WaitFor(const std::string& event, int times = 1) const {
        std::unique_lock lock(mutex);
        return added.wait_for(lock, std::chrono::minutes(2),
                              [&] { return std::ranges::count(events, event) >= times; });
    }

    /// Waits until more than `count` events have happened, and returns them all; as many as there
    /// are once the limit has passed.
    std::vector<std::string> WaitForMoreThan(size_t count) const {
        std::unique_lock lock(mutex);
        added.wait_for(lock, std::chrono::minutes(2), [&] { return events.size() > count; });
        return events;
    }

    std::vector<std::string> Events() const {
        const std::lock_guard lock(mutex);
        return events;
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable added;
    std::vector<std::string> events;
};

}  // namespace ZARN::Testing
