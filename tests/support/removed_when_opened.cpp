/*
 * Uses fanotify permission events to delete a file while an open of it is suspended. The
 * constructor marks the parent directory, notes which file lies at the path and starts a thread
 * that answers events until the destructor writes to a pipe. When a step of the setup fails, no
 * thread starts, and `IsWatching` reports that.
 */
#include "support/removed_when_opened.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZARN::Testing {

RemovedWhenOpened::RemovedWhenOpened(std::filesystem::path watched) : path(std::move(watched)) {
    // A permission event keeps the open waiting until it is answered, and comes once the path has
    // been looked up.
    notifications = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (notifications < 0 || pipe2(end, O_CLOEXEC) != 0 ||
        fanotify_mark(notifications, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      path.parent_path().c_str()) != 0) {
        return;
    }
    // Opens of other files in the directory raise events too, so the file is recognised by device
    // and inode.
    struct stat file = {};
    if (stat(path.c_str(), &file) != 0) return;
    watcher = std::thread([this, file] {
        pollfd waits[2] = {{.fd = notifications, .events = POLLIN},
                           {.fd = end[0], .events = POLLIN}};
        while (poll(waits, 2, -1) > 0 && waits[1].revents == 0) {
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t size = read(notifications, buffer, sizeof buffer);
            ssize_t left = size;
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                 FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                // An event without a descriptor, such as a queue overflow, has no open to answer.
                if (event->fd < 0) continue;
                struct stat opened = {};
                if (!removed && fstat(event->fd, &opened) == 0 && opened.st_dev == file.st_dev &&
                    opened.st_ino == file.st_ino && unlink(path.c_str()) == 0) {
                    removed = true;
                }
                // Opens of other files are allowed as well, or their callers would stay blocked.
                // The answer follows the unlink, so the name is gone before the opener goes on.
                const fanotify_response allow = {.fd = event->fd, .response = FAN_ALLOW};
                [[maybe_unused]] const ssize_t answered =
                    write(notifications, &allow, sizeof allow);
                close(event->fd);
            }
        }
    });
}

RemovedWhenOpened::~RemovedWhenOpened() {
    if (watcher.joinable()) {
        [[maybe_unused]] const ssize_t ended = write(end[1], "", 1);
        // The thread polls the descriptors and uses the members, so it must end before they go.
        watcher.join();
    }
    // Opens that are still waiting go on once the watch is closed.
    for (const int descriptor : {notifications, end[0], end[1]}) {
        if (descriptor >= 0) close(descriptor);
    }
}

}  // namespace ZARN::Testing
