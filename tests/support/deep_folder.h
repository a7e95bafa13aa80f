#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ZARN::Testing {

/// Folders nested in `base` until the deepest one's absolute name is `length` bytes, which is then
/// the working directory. They are made and entered one level at a time, since the system takes
/// no path of PATH_MAX bytes or more in one call. The working directory of the making is restored,
/// and the folders are removed with all that is in them, at the end.
class DeepFolder {
public:
    DeepFolder(const std::filesystem::path& base, size_t length);
    ~DeepFolder();

    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    /// The absolute name of the deepest folder.
    const std::filesystem::path& Path() const { return path; }
    /// Its name below `base`.
    const std::filesystem::path& Below() const { return below; }

private:
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path base;
    std::vector<std::string> levels;
    std::filesystem::path below;
    std::filesystem::path path;
};

}  // namespace ZARN::Testing
