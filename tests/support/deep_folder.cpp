#include "support/deep_folder.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace ZARN::Testing {

namespace fs = std::filesystem;

namespace {

/// Well under the longest name that a folder may have.
constexpr size_t kLongestLevel = 200;

/// Empties the working directory, whose entries are few and shallow.
void EmptyWorkingDirectory() {
    std::error_code ignored;
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".", ignored)) {
        names.push_back(entry.path().filename());
    }
    for (const fs::path& name : names) fs::remove_all(name, ignored);
}

}  // namespace

DeepFolder::DeepFolder(const fs::path& base, size_t length) : base(base), path(base) {
    if (!base.is_absolute() || base.native().size() + 2 > length) {
        throw std::invalid_argument("no deep folder of that length below " + base.string());
    }
    fs::current_path(base);
    for (size_t name = base.native().size(); name < length;) {
        // Each level adds a separator and at least one byte: none may leave a single byte over.
        const size_t left = length - name - 1;
        const size_t size = left > kLongestLevel && left - kLongestLevel < 2
                                ? kLongestLevel - 2
                                : std::min(left, kLongestLevel);
        const std::string level(size, static_cast<char>('a' + levels.size() % 26));
        fs::create_directory(level);
        fs::current_path(level);
        levels.push_back(level);
        below /= level;
        name += size + 1;
    }
    path = base / below;
}

DeepFolder::~DeepFolder() {
    std::error_code ignored;
    fs::current_path(base, ignored);
    for (const std::string& level : levels) fs::current_path(level, ignored);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        EmptyWorkingDirectory();
        fs::current_path("..", ignored);
        fs::remove(*level, ignored);
    }
    fs::current_path(previous, ignored);
}

}  // namespace ZARN::Testing
