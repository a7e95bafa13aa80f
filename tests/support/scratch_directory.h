#pragma once

#include <filesystem>

namespace ZARN::Testing {

/// A new, empty directory that is removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

private:
    std::filesystem::path path;
};

/// Moves the process's working directory, home and settings into a scratch directory, so that it
/// neither sees the user's files nor leaves any behind. Make one before any thread is started.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();

private:
    std::filesystem::path previousDirectory = std::filesystem::current_path();
    ScratchDirectory root;
};

}  // namespace ZARN::Testing
