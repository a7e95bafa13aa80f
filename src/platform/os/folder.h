#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/os/file.h"

namespace ZARN::Platform {

/// An open folder, in which names are looked up, changed and flushed whatever later becomes of its
/// path or of the working directory: a folder that is moved keeps being the one that was opened.
/// Closed with the object; every operation on a closed folder fails. The names given to it are
/// relative to it.
class Folder {
public:
    Folder() = default;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    ~Folder();

    /// Closes the folder that is open, if any; a link to a folder is followed. The path may be
    /// longer than the system takes in one call.
    [[nodiscard]] std::error_code Open(const std::filesystem::path& path);
    bool IsOpen() const { return descriptor >= 0; }

    /// What `name` itself is, a link not followed; nothing when there is nothing there.
    std::optional<FileStatus> StatusOf(const std::filesystem::path& name) const;
    /// The same at the end of the links.
    std::optional<FileStatus> StatusOfFollowed(const std::filesystem::path& name) const;
    /// Whether `name` is the name of `file` itself, and not of a link to it or of another file.
    bool Names(const std::filesystem::path& name, const File& file) const;
    /// Whether `name` is a regular file on which another open of it, by any program, holds a lock
    /// that keeps `File::TryLock` from taking it, or may: a file that cannot be opened but for lack
    /// of permission is taken to be held. False for a link, for nothing there and for any other
    /// kind of file, which is looked at without being opened.
    bool IsLockedFile(const std::filesystem::path& name) const;

    /// Whether this process may rename or remove, in this folder, the name of `file` as the kernel
    /// judges it: it may write to the folder and search it, and where the folder is sticky, as
    /// /tmp is, `file` or the folder is the effective user's, or the process may act as any owner
    /// (CAP_FOWNER) and its user namespace maps the file's owner and group. Both are judged as they
    /// are open, whatever their names lead to now. Where the namespace leaves ids unmapped, which
    /// the kernel reports as the overflow id, CAP_FOWNER counts for no file whose owner or group
    /// reads as that id, and an owner that reads as the effective user's overflow id is taken to
    /// be the user only where the kernel says so, asked with CAP_FOWNER out of effect on the
    /// calling thread for that moment, so that the answer is of ownership alone.
    bool MayRenameFrom(const File& file) const;

    /// Replaces whatever `to` names, in one step.
    [[nodiscard]] std::error_code Rename(const std::filesystem::path& from,
                                         const std::filesystem::path& to) const;
    /// Removes a name that is not a folder.
    [[nodiscard]] std::error_code Remove(const std::filesystem::path& name) const;
    /// Returns when the names that were made, renamed or removed here are on the disk.
    [[nodiscard]] std::error_code Flush() const;

private:
    friend class File;

    int descriptor = -1;
};

}  // namespace ZARN::Platform
