#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace ZARN::Testing {

/// While it lasts, the first open of the file that lies at a path when it is made, by any thread
/// or process, is held by the kernel until that file's name has been removed, as if another
/// program had removed it at that very moment: the open gets the file, and its name is gone. Only
/// a process with CAP_SYS_ADMIN can watch opens so; see `IsWatching`.
class RemovedWhenOpened {
public:
    explicit RemovedWhenOpened(std::filesystem::path path);
    ~RemovedWhenOpened();

    RemovedWhenOpened(const RemovedWhenOpened&) = delete;
    RemovedWhenOpened& operator=(const RemovedWhenOpened&) = delete;

    bool IsWatching() const { return watcher.joinable(); }
    /// Whether an open has come, and the name was removed.
    bool WasRemoved() const { return removed; }

private:
    std::filesystem::path path;
    int notifications = -1;
    int end[2] = {-1, -1};  ///< A pipe whose end the watcher waits for.
    std::atomic<bool> removed = false;
    std::thread watcher;
};

}  // namespace ZARN::Testing
