// The files that ship with the library: compiled shaders and the like.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ZARN::Platform {

/// The nearest `share/zarn` above the binary that holds this code, be it installed or in a build
/// tree. Empty when there is none.
const std::filesystem::path& DataDirectory();

/// Reads the whole of the first regular file called `name` that can be opened in
/// `workingDirectory` (the process's working directory when empty), in `extraDirectory` if one is
/// given, or in `DataDirectory()`. Nothing when there is no such file or it cannot be read to its
/// end.
std::optional<std::vector<uint8_t>> ReadDataFile(
    const std::filesystem::path& name, const std::filesystem::path& extraDirectory = {},
    const std::filesystem::path& workingDirectory = {});

}  // namespace ZARN::Platform
