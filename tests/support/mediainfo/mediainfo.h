#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ZARN::Testing {

/// What the `mediainfo` program, a reader that shares no code with ours, makes of a file.
class MediaInfo {
public:
    /// Throws `std::runtime_error` when the program cannot be run.
    explicit MediaInfo(const std::filesystem::path& path);

    /// `kind` is "General", "Video", "Audio" or "Other".
    size_t Count(const std::string& kind) const;
    /// A field of the n-th stream of a kind, or "" when there is none. The names are those that
    /// `mediainfo --Full --Language=raw` shows: "Format", "Duration" (ms), "FrameRate_Num", ...
    std::string Get(const std::string& kind, const std::string& field, size_t n = 0) const;

private:
    using Fields = std::map<std::string, std::string>;
    std::map<std::string, std::vector<Fields>> streams;
};

}  // namespace ZARN::Testing
