// For the sources of this folder alone: it deals in the system's descriptors.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace ZARN::Platform {

/// A path of any length, as one call of the system takes it: a folder and a rest relative to it.
/// The system refuses a path of PATH_MAX bytes or more, so the folders along a longer one are
/// opened a stretch of whole names at a time, each stretch from the folder that the one before it
/// reached, which resolves every name, link and ".." as one call would. A shorter path is kept as
/// it is, and nothing is opened.
class ReachablePath {
public:
    /// `path` from the folder open at `base`, or from the working directory when that is
    /// `AT_FDCWD`. A short `path` is used in place, and must outlive this object.
    ReachablePath(int base, const std::filesystem::path& path);
    ~ReachablePath();

    ReachablePath(const ReachablePath&) = delete;
    ReachablePath& operator=(const ReachablePath&) = delete;

    /// Why a folder along the way could not be opened: then the path leads nowhere.
    const std::error_code& Error() const { return error; }
    /// What a call that takes a folder and a path relative to it is given.
    int Folder() const { return folder; }
    const char* Rest() const { return rest; }

private:
    int held = -1;  ///< The last folder opened along the way, if one was.
    int folder;
    std::string owned;  ///< What is left of a long path.
    const char* rest;
    std::error_code error;
};

}  // namespace ZARN::Platform
