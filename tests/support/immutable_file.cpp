/*
 * Sets a file's immutable attribute through ioctl and clears it again on release. The probe runs
 * that same cycle on a file of its own.
 */
#include "support/immutable_file.h"

#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ZARN::Testing {
namespace {

/// Sets or clears the attribute, through a descriptor that only reads: an immutable file cannot be
/// opened to be written.
bool SetImmutable(const std::filesystem::path& path, bool immutable) {
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW refuses a symbolic link.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) return false;
    int flags = 0;
    bool done = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changes one bit of the flags just read, so the file's others survive.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(file);
    return done;
}

}  // namespace

bool ImmutableFile::IsPossibleIn(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".immutable-probe";
    const int file = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) return false;
    close(file);
    // The temporary is destroyed within this statement, which clears the attribute before the
    // unlink.
    const bool possible = ImmutableFile(probe).IsImmutable();
    unlink(probe.c_str());
    return possible;
}

ImmutableFile::ImmutableFile(std::filesystem::path path)
    : path(std::move(path)), immutable(SetImmutable(this->path, true)) {}

void ImmutableFile::Release() {
    // Stays true when clearing fails, so a later call tries again.
    if (immutable) immutable = !SetImmutable(path, false);
}

}  // namespace ZARN::Testing
