#pragma once

#include <filesystem>

namespace ZARN::Testing {

/// A file made immutable, as `chattr +i` makes it, for as long as the object lasts: it cannot be
/// written, and its name cannot be removed, renamed or replaced by a rename, not even by root. Only
/// a process with the right to change that attribute can make it so, on a file system that has it.
class ImmutableFile {
public:
    /// Whether a file in `folder` can be made immutable by this process.
    static bool IsPossibleIn(const std::filesystem::path& folder);

    /// Leaves the file as it is when it cannot be made immutable: see `IsImmutable`.
    explicit ImmutableFile(std::filesystem::path path);
    ~ImmutableFile() { Release(); }

    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool IsImmutable() const { return immutable; }
    /// Makes it as it was.
    void Release();

private:
    std::filesystem::path path;
    bool immutable = false;
};

}  // namespace ZARN::Testing
