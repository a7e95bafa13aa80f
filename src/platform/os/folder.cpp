#include "platform/os/folder.h"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/os/id_map.h"
#include "platform/os/reachable_path.h"
#include "platform/os/status.h"

namespace ZARN::Platform {
namespace {

std::error_code ErrorOf(int status) {
    return status == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
}

/// The capabilities of the calling thread, in its own user namespace.
struct Capabilities {
    __user_cap_header_struct header = {.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};

    static std::optional<Capabilities> OfThread() {
        Capabilities capabilities;
        if (syscall(SYS_capget, &capabilities.header, capabilities.sets) != 0) return std::nullopt;
        return capabilities;
    }

    bool IsInEffect(unsigned capability) const {
        return (sets[capability / 32].effective >> (capability % 32) & 1) != 0;
    }
    Capabilities Without(unsigned capability) const {
        Capabilities fewer = *this;
        fewer.sets[capability / 32].effective &= ~(1U << (capability % 32));
        return fewer;
    }
    /// Puts these in effect for the calling thread alone.
    bool Apply() { return syscall(SYS_capset, &header, sets) == 0; }
};

/// Whether the kernel lets the process act as the owner of the open file `descriptor`: it is the
/// owner, or it has CAP_FOWNER and its namespace maps the owner. Asked by setting O_NOATIME on the
/// descriptor, which the kernel allows on those grounds alone, and setting it back at once, which
/// changes nothing of the file.
bool MayActAsOwner(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || ((flags & O_NOATIME) != 0 && fcntl(descriptor, F_SETFL, flags & ~O_NOATIME))) {
        return false;
    }
    const bool may = fcntl(descriptor, F_SETFL, flags | O_NOATIME) == 0;
    [[maybe_unused]] const int restored = fcntl(descriptor, F_SETFL, flags);
    return may;
}

/// Whether the effective user owns the open file `descriptor`, as the kernel judges it on the ids
/// themselves: asked as `MayActAsOwner` does, with CAP_FOWNER out of effect on this thread for
/// that moment where it is in effect, so that ownership alone counts. False where that cannot be
/// done.
bool IsOwnedByUserAsTheKernelJudges(int descriptor) {
    std::optional<Capabilities> capabilities = Capabilities::OfThread();
    if (!capabilities) return false;
    if (!capabilities->IsInEffect(CAP_FOWNER)) return MayActAsOwner(descriptor);
    Capabilities fewer = capabilities->Without(CAP_FOWNER);
    if (!fewer.Apply()) return false;
    const bool owned = MayActAsOwner(descriptor);
    // Only an effective set within the permitted one is put back, which the kernel always allows.
    [[maybe_unused]] const bool restored = capabilities->Apply();
    return owned;
}

/// Whether the effective user owns the open file `descriptor`, whose owner reads as `owner`.
bool IsOwnedByUser(uid_t owner, int descriptor, const IdMap& users) {
    const uid_t user = geteuid();
    // Ids that read differently are different.
    if (owner != user) return false;
    if (users.Names(user)) return true;
    // Both read as the overflow id, which may stand for either.
    return IsOwnedByUserAsTheKernelJudges(descriptor);
}

}  // namespace

Folder::Folder(Folder&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

Folder::~Folder() {
    if (IsOpen()) close(descriptor);
}

std::error_code Folder::Open(const std::filesystem::path& path) {
    *this = Folder();
    const ReachablePath reachable(AT_FDCWD, path);
    if (reachable.Error()) return reachable.Error();
    descriptor = openat(reachable.Folder(), reachable.Rest(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ErrorOf(IsOpen() ? 0 : -1);
}

std::optional<FileStatus> Folder::StatusOf(const std::filesystem::path& name) const {
    struct stat status = {};
    if (fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return StatusFrom(status);
}

std::optional<FileStatus> Folder::StatusOfFollowed(const std::filesystem::path& name) const {
    struct stat status = {};
    if (fstatat(descriptor, name.c_str(), &status, 0) != 0) return std::nullopt;
    return StatusFrom(status);
}

bool Folder::Names(const std::filesystem::path& name, const File& file) const {
    const std::optional<FileStatus> named = StatusOf(name);
    const std::optional<FileStatus> open = file.Status();
    return named && open && named->IsSameFile(*open);
}

bool Folder::IsLockedFile(const std::filesystem::path& name) const {
    // Opening a device or a pipe can be an action of its own, such as letting a writer through.
    const std::optional<FileStatus> named = StatusOf(name);
    if (!named || named->kind != FileStatus::Kind::Regular) return false;
    // As a sole file is opened: a pipe or a device swapped in meanwhile is not waited for.
    const int file =
        openat(descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // What cannot be opened for another reason may well be held.
    if (file < 0) return errno != ENOENT && errno != ELOOP && errno != EACCES;
    struct stat status = {};
    const bool locked = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                        flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(file);
    return locked;
}

bool Folder::MayRenameFrom(const File& file) const {
    struct stat folder = {};
    struct stat named = {};
    if (fstat(descriptor, &folder) != 0 || fstat(file.descriptor, &named) != 0 ||
        faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    if ((folder.st_mode & S_ISVTX) == 0) return true;
    const IdMap users = IdMap::OfProcess(IdMap::Of::Users);
    if (IsOwnedByUser(named.st_uid, file.descriptor, users) ||
        IsOwnedByUser(folder.st_uid, descriptor, users)) {
        return true;
    }
    // The kernel honours CAP_FOWNER only for a file whose owner and group the namespace maps.
    const std::optional<Capabilities> capabilities = Capabilities::OfThread();
    return capabilities && capabilities->IsInEffect(CAP_FOWNER) && users.Names(named.st_uid) &&
           IdMap::OfProcess(IdMap::Of::Groups).Names(named.st_gid);
}

std::error_code Folder::Rename(const std::filesystem::path& from,
                               const std::filesystem::path& to) const {
    return ErrorOf(renameat(descriptor, from.c_str(), descriptor, to.c_str()));
}

std::error_code Folder::Remove(const std::filesystem::path& name) const {
    return ErrorOf(unlinkat(descriptor, name.c_str(), 0));
}

std::error_code Folder::Flush() const {
    int status = 0;
    do {
        status = fsync(descriptor);
    } while (status != 0 && errno == EINTR);
    return ErrorOf(status);
}

}  // namespace ZARN::Platform
