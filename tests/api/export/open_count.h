#pragma once

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ZARN::Testing {

/// Counts the opens of a file of any kind, by anyone. A pipe or a device is watched without
/// being opened.
class OpenCount {
public:
    // The system merges an event with the one before it when the two are alike, and the reads and
    // closes between two opens keep them apart.
    explicit OpenCount(const std::filesystem::path& path)
        : watch(inotify_add_watch(queue, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE)) {
        EXPECT_GE(watch, 0);
    }
    ~OpenCount() { close(queue); }

    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    /// Of the opens that have returned.
    int Count() {
        alignas(inotify_event) char events[4096];
        for (ssize_t size; (size = read(queue, events, sizeof(events))) > 0;) {
            for (ssize_t offset = 0; offset < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
                EXPECT_EQ(event->mask & IN_Q_OVERFLOW, 0U);
                count += (event->mask & IN_OPEN) != 0;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch;
    int count = 0;
};

}  // namespace ZARN::Testing
