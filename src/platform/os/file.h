#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace ZARN::Platform {

class Folder;

/// What `stat` tells of a file: which file it is, what kind, and how its contents stand.
struct FileStatus {
    enum class Kind { Regular, Link, Folder, Other };

    Kind kind = Kind::Other;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0;  ///< Nanoseconds since 1970, when the contents last changed.

    bool IsSameFile(const FileStatus& other) const {
        return device == other.device && inode == other.inode;
    }
};

/// An open file of any size, closed with the object. Nothing is buffered, and every operation on a
/// closed file fails. `ReadAt` and `Size` may be called from several threads at once. A path given
/// to it, or to `StatusOf`, may be longer than the system takes in one call.
class File {
public:
    enum class Mode {
        Read,
        WriteExisting,      ///< The file must exist, and keeps its contents.
        WriteOrCreate,      ///< An existing file keeps its contents.
        Replace,            ///< An existing file is emptied.
        ReadWriteExisting,  ///< As `WriteExisting`, and the file can be read as well.
        ReadWriteNew,       ///< A file that this open makes; one already there is refused.
    };
    enum class Origin { Start, Current, End };
    /// What the path may lead to. Where only a regular file is accepted, the open never waits on
    /// what lies there (a pipe that has no writer, a terminal), and any other kind of file is
    /// refused before a byte is read or written through it; the file is then read and written
    /// as any other, each call waiting until it is done.
    enum class Accept {
        Any,  ///< Whatever lies at the path or at the end of its links, a folder aside.
        /// A regular file at the path or at the end of its links. Inputs are opened so.
        RegularFile,
        /// A regular file that the path itself names, and no other: a symbolic link at the path,
        /// a file of any other kind and a file with a second hard link are refused, and nothing is
        /// read or written through them. Files that an application makes for its own use beside
        /// another's are opened so.
        SoleFile,
    };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    /// Closes the file that is open, if any. The position starts at 0. A directory is refused.
    [[nodiscard]] std::error_code Open(const std::filesystem::path& path, Mode mode,
                                       Accept accept = Accept::Any);
    /// The same, with a relative `path` taken from `folder` and not from the working directory.
    [[nodiscard]] std::error_code OpenAt(const Folder& folder, const std::filesystem::path& path,
                                         Mode mode, Accept accept = Accept::Any);
    /// The file is closed whatever the result. A failure can mean that earlier writes were lost.
    std::error_code Close();
    bool IsOpen() const { return descriptor >= 0; }

    /// Fills `bytes` and returns their number, which is smaller only at the end of the file.
    [[nodiscard]] std::optional<size_t> Read(std::span<uint8_t> bytes);
    /// The same at `offset`. The position does not move.
    [[nodiscard]] std::optional<size_t> ReadAt(uint64_t offset, std::span<uint8_t> bytes) const;

    /// Writes all of `bytes`; after a failure the file may hold some of them.
    [[nodiscard]] std::error_code Write(std::span<const uint8_t> bytes);
    /// The same at `offset`. The position does not move.
    [[nodiscard]] std::error_code WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

    /// Returns the new position.
    [[nodiscard]] std::optional<uint64_t> Seek(int64_t offset, Origin origin);
    [[nodiscard]] std::optional<uint64_t> Size() const;

    /// Cuts the file to `size` bytes, or extends it with zeros.
    [[nodiscard]] std::error_code Truncate(uint64_t size);
    /// Returns when all that was written is on the disk.
    [[nodiscard]] std::error_code Flush();

    /// Another descriptor of this open file, which stays open when this one is closed. The two
    /// share the position and the lock, and lead to the same file whatever becomes of its names.
    /// Closed when this one is, or when the process has no descriptor to spare.
    File Duplicate() const;

    /// Nothing when the file is closed.
    std::optional<FileStatus> Status() const;

    /// Whether `path` leads to this file, by whatever name or link.
    bool IsSameFile(const std::filesystem::path& path) const;
    /// Whether `other` is open on this very file.
    bool IsSameFile(const File& other) const;

    /// Takes an advisory lock that no other open of the file can take until this one and its
    /// duplicates are closed, in this process or another; a process that ends loses its locks.
    /// False, at once, when another holds it.
    [[nodiscard]] bool TryLock();

private:
    friend class Folder;

    std::error_code OpenIn(int folder, const std::filesystem::path& path, Mode mode, Accept accept);

    int descriptor = -1;
};

/// What lies at `path`, at the end of its links; nothing when that cannot be found.
std::optional<FileStatus> StatusOf(const std::filesystem::path& path);

}  // namespace ZARN::Platform
