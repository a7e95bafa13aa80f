#include "platform/os/reachable_path.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace ZARN::Platform {

ReachablePath::ReachablePath(int base, const std::filesystem::path& path)
    : folder(base), rest(path.c_str()) {
    if (path.native().size() < PATH_MAX) return;
    std::string left = path.native();
    while (left.size() >= PATH_MAX) {
        // The longest stretch that one call takes, ended by a separator of its own.
        const size_t end = left.rfind('/', PATH_MAX - 2);
        if (end == std::string::npos) {
            error = std::make_error_code(std::errc::filename_too_long);
            return;
        }
        const std::string stretch = left.substr(0, end + 1);
        // Search permission alone is needed, as for the folders along any path.
        const int next = openat(folder, stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            error = {errno, std::generic_category()};
            return;
        }
        if (held >= 0) close(held);
        folder = held = next;
        // What is left must not begin with a separator, which would make it absolute.
        const size_t name = left.find_first_not_of('/', end);
        left = name == std::string::npos ? "." : left.substr(name);
    }
    owned = std::move(left);
    rest = owned.c_str();
}

ReachablePath::~ReachablePath() {
    if (held >= 0) close(held);
}

}  // namespace ZARN::Platform
