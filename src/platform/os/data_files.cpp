#include "platform/os/data_files.h"

#include "platform/os/file.h"
#include "platform/os/loaded_library.h"

namespace ZARN::Platform {
namespace {

namespace fs = std::filesystem;

/// Reaches from `<prefix>/lib/<arch>` and from the deepest folder of a build tree.
constexpr int kMostLevelsBelowPrefix = 4;

fs::path PathOfThisBinary() {
    const char* library = LoadedLibraryName();
    std::error_code ignored;
    return fs::canonical(library ? library : "/proc/self/exe", ignored);
}

fs::path FindDataDirectory() {
    fs::path prefix = PathOfThisBinary().parent_path();
    for (int level = 0; level <= kMostLevelsBelowPrefix && !prefix.empty(); ++level) {
        std::error_code ignored;
        if (fs::is_directory(prefix / "share/zarn", ignored)) return prefix / "share/zarn";
        prefix = prefix.parent_path();
    }
    return {};
}

// A library loaded by a relative path can only be located before the host changes directory.
[[maybe_unused]] const fs::path& kLocatedAtLoad = DataDirectory();

}  // namespace

const fs::path& DataDirectory() {
    static const fs::path directory = FindDataDirectory();
    return directory;
}

namespace {

/// Where `name` is looked for, in order. Only an empty working directory stands for the process's
/// own: another folder that is empty is left out, lest the name be found in the process's working
/// directory after the one that was given.
std::vector<fs::path> Candidates(const fs::path& name, const fs::path& extraDirectory,
                                 const fs::path& workingDirectory) {
    std::vector<fs::path> paths = {workingDirectory / name};
    for (const fs::path& folder : {extraDirectory, DataDirectory()}) {
        if (!folder.empty()) paths.push_back(folder / name);
    }
    return paths;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadDataFile(const fs::path& name,
                                                 const fs::path& extraDirectory,
                                                 const fs::path& workingDirectory) {
    for (const fs::path& path : Candidates(name, extraDirectory, workingDirectory)) {
        File file;
        if (file.Open(path, File::Mode::Read, File::Accept::RegularFile)) continue;
        const std::optional<uint64_t> size = file.Size();
        if (!size) return std::nullopt;

        std::vector<uint8_t> bytes(*size);
        if (file.Read(bytes) != bytes.size()) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace ZARN::Platform
