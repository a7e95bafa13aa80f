/*
 * Turns system calls that may stop short or be interrupted into whole reads, whole writes and
 * checked opens on one descriptor. Both ways of opening meet in `OpenIn`, which opens first and
 * then judges the file through the descriptor, so that what was checked is what is used. Reads and
 * writes share `TransferAll`, which loops over short counts and leaves `errno` for its caller to
 * turn into an error. The object's state is the descriptor alone, -1 when closed; the kernel
 * refuses -1 with EBADF, so reads, writes and status queries need no check of their own.
 */
#include "platform/os/file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/folder.h"
#include "platform/os/reachable_path.h"
#include "platform/os/status.h"

namespace ZARN::Platform {
namespace {

// Offsets and sizes are cast between 64-bit integers and `off_t` below; a 32-bit `off_t` would cut
// them short beyond 2 GiB.
static_assert(sizeof(off_t) == sizeof(int64_t));

constexpr mode_t kPermissions = 0666;  // less the user's mask

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Reads `errno`, so it must directly follow the call that gave `status`, with nothing between that
// could overwrite it.
std::error_code ErrorOf(int status) {
    return status == 0 ? std::error_code() : LastError();
}

template <typename Call>
auto Uninterrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

/// Repeats `transfer(bytes done so far)` until it has moved `size` bytes or moves no more.
template <typename Transfer>
std::optional<size_t> TransferAll(size_t size, Transfer transfer) {
    // The loop runs once even for `size` 0, so an empty transfer on a closed file still reports
    // failure instead of 0 bytes.
    size_t done = 0;
    do {
        const ssize_t moved = Uninterrupted([&] { return transfer(done); });
        if (moved < 0) return std::nullopt;
        if (moved == 0) break;
        // If 6 of 10 bytes move, the next call is given `done` = 6 and asks for the remaining 4.
        done += static_cast<size_t>(moved);
    } while (done < size);
    return done;
}

template <typename Transfer>
std::error_code WriteAll(size_t size, Transfer transfer) {
    const std::optional<size_t> written = TransferAll(size, transfer);
    if (!written) return LastError();
    // A transfer that stops at 0 bytes sets no `errno`, so a short write needs an error code of
    // its own.
    return *written == size ? std::error_code() : std::make_error_code(std::errc::io_error);
}

int OpenFlags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read: return O_RDONLY;
        case File::Mode::WriteExisting: return O_WRONLY;
        case File::Mode::WriteOrCreate: return O_WRONLY | O_CREAT;
        case File::Mode::Replace: return O_WRONLY | O_CREAT | O_TRUNC;
        case File::Mode::ReadWriteExisting: return O_RDWR;
        case File::Mode::ReadWriteNew: return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

/// A pipe or a device at the path cannot keep the open waiting for its other end, and a terminal
/// does not become the process's own. The first flag is cleared once the file is known to be
/// regular.
constexpr int kRegularFileFlags = O_NONBLOCK | O_NOCTTY;

int AcceptFlags(File::Accept accept) {
    switch (accept) {
        case File::Accept::Any: return 0;
        case File::Accept::RegularFile: return kRegularFileFlags;
        case File::Accept::SoleFile: return kRegularFileFlags | O_NOFOLLOW;
    }
    // Reached only by a value outside the enumeration, which gets the strictest flags.
    return kRegularFileFlags | O_NOFOLLOW;
}

/// Why the file at `status` is refused, if it is.
std::error_code Refusal(const struct stat& status, File::Accept accept) {
    // Needed even for `Any`, because the system lets a directory be opened for reading.
    if (S_ISDIR(status.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (accept == File::Accept::Any) return {};
    if (!S_ISREG(status.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    // A symbolic link has already failed at the open through O_NOFOLLOW; a second hard link shows
    // only in the link count.
    if (accept == File::Accept::SoleFile && status.st_nlink > 1) {
        return std::make_error_code(std::errc::too_many_links);
    }
    return {};
}

/// Each read and write waits until it is done, as on any file that the system opened so.
std::error_code ClearNonBlocking(int descriptor) {
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) return LastError();
    return ErrorOf(fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK));
}

bool AreSameFile(const struct stat& one, const struct stat& other) {
    // Inode numbers are unique only within one device, so both must match.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int Whence(File::Origin origin) {
    switch (origin) {
        case File::Origin::Start: return SEEK_SET;
        case File::Origin::Current: return SEEK_CUR;
        case File::Origin::End: return SEEK_END;
    }
    return SEEK_SET;
}

}  // namespace

File::File(File&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test, moving a file onto itself would close it.
    if (this != &other) {
        Close();
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

File::~File() {
    Close();
}

std::error_code File::Open(const std::filesystem::path& path, Mode mode, Accept accept) {
    return OpenIn(AT_FDCWD, path, mode, accept);
}

std::error_code File::OpenAt(const Folder& folder, const std::filesystem::path& path, Mode mode,
                             Accept accept) {
    return OpenIn(folder.descriptor, path, mode, accept);
}

std::error_code File::OpenIn(int folder, const std::filesystem::path& path, Mode mode,
                             Accept accept) {
    // A failed open therefore leaves the object closed, not on its former file; an error from this
    // close is dropped.
    Close();
    // A file that must be regular is emptied only once it is known to be one.
    const bool regular = accept != Accept::Any;
    const int flags =
        regular ? (OpenFlags(mode) & ~O_TRUNC) | AcceptFlags(accept) : OpenFlags(mode);
    const ReachablePath reachable(folder, path);
    if (reachable.Error()) return reachable.Error();
    descriptor = Uninterrupted([&] {
        return openat(reachable.Folder(), reachable.Rest(), flags | O_CLOEXEC, kPermissions);
    });
    if (!IsOpen()) return LastError();

    struct stat status = {};
    // The order matters: a refused file is closed before its flags or contents are touched, and
    // `Replace` empties it last. A file that this open created stays in place if a later step
    // fails.
    std::error_code error = fstat(descriptor, &status) == 0 ? Refusal(status, accept) : LastError();
    if (!error && regular) error = ClearNonBlocking(descriptor);
    if (!error && regular && mode == Mode::Replace) error = Truncate(0);
    if (error) Close();
    return error;
}

std::error_code File::Close() {
    // The descriptor is forgotten before the close, which is not repeated on EINTR: Linux has
    // released the number by then, and another thread may already have reused it. Closing twice
    // succeeds and does nothing.
    return IsOpen() ? ErrorOf(close(std::exchange(descriptor, -1))) : std::error_code();
}

std::optional<size_t> File::Read(std::span<uint8_t> bytes) {
    return TransferAll(bytes.size(), [&](size_t done) {
        return read(descriptor, bytes.data() + done, bytes.size() - done);
    });
}

std::optional<size_t> File::ReadAt(uint64_t offset, std::span<uint8_t> bytes) const {
    return TransferAll(bytes.size(), [&](size_t done) {
        // With `offset` 100 and 6 bytes already read, the next call reads from 106. `pread` leaves
        // the shared position alone, which lets threads read at once.
        return pread(descriptor, bytes.data() + done, bytes.size() - done,
                     static_cast<off_t>(offset + done));
    });
}

std::error_code File::Write(std::span<const uint8_t> bytes) {
    return WriteAll(bytes.size(), [&](size_t done) {
        return write(descriptor, bytes.data() + done, bytes.size() - done);
    });
}

std::error_code File::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    return WriteAll(bytes.size(), [&](size_t done) {
        // Linux ignores this offset on a descriptor opened with O_APPEND, so `OpenFlags` must not
        // add that flag.
        return pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                      static_cast<off_t>(offset + done));
    });
}

std::optional<uint64_t> File::Seek(int64_t offset, Origin origin) {
    const off_t position = lseek(descriptor, offset, Whence(origin));
    if (position < 0) return std::nullopt;
    return position;
}

std::optional<uint64_t> File::Size() const {
    // Asking `fstat` rather than seeking to the end keeps the position where it is.
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return status.st_size;
}

std::error_code File::Truncate(uint64_t size) {
    // The position stays put; a write from beyond the new end leaves a gap that reads as zeros.
    return ErrorOf(Uninterrupted([&] { return ftruncate(descriptor, static_cast<off_t>(size)); }));
}

std::error_code File::Flush() {
    return ErrorOf(Uninterrupted([&] { return fsync(descriptor); }));
}

File File::Duplicate() const {
    File copy;
    // A plain `dup` would leave the copy open across an exec. A failure gives -1, which already
    // means closed.
    if (IsOpen()) copy.descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    return copy;
}

std::optional<FileStatus> File::Status() const {
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return StatusFrom(status);
}

bool File::IsSameFile(const std::filesystem::path& path) const {
    const std::optional<FileStatus> mine = Status();
    const std::optional<FileStatus> other = StatusOf(path);
    // Two failed lookups do not count as a match.
    return mine && other && mine->IsSameFile(*other);
}

bool File::IsSameFile(const File& other) const {
    struct stat mine = {};
    struct stat theirs = {};
    return fstat(descriptor, &mine) == 0 && fstat(other.descriptor, &theirs) == 0 &&
           AreSameFile(mine, theirs);
}

bool File::TryLock() {
    // `flock` ties the lock to the open file, not to the process, so a second open here is refused
    // as well. Any other failure, such as a closed file, also gives false.
    return Uninterrupted([&] { return flock(descriptor, LOCK_EX | LOCK_NB); }) == 0;
}

std::optional<FileStatus> StatusOf(const std::filesystem::path& path) {
    const ReachablePath reachable(AT_FDCWD, path);
    struct stat status = {};
    if (reachable.Error() || fstatat(reachable.Folder(), reachable.Rest(), &status, 0) != 0) {
        return std::nullopt;
    }
    return StatusFrom(status);
}

}  // namespace ZARN::Platform
