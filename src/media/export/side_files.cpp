#include "media/export/side_files.h"

#include <algorithm>

namespace ZARN {
namespace {

namespace fs = std::filesystem;
using Platform::File;

fs::path Beside(const fs::path& target, const char* suffix) {
    fs::path path = target;
    path += suffix;
    return path;
}

}  // namespace

SideFiles::SideFiles(fs::path newTarget)
    : target(std::move(newTarget)),
      folder(target.has_parent_path() ? target.parent_path() : fs::path(".")),
      paths{Beside(target, ".tmp"), Beside(target, ".remux.tmp")} {}

bool SideFiles::AreFree(const fs::path& source) const {
    std::error_code missing;
    // Writing there would be in vain, or would destroy the recording.
    const auto isOffLimits = [&](const fs::path& path) {
        return fs::is_directory(path, missing) || fs::equivalent(path, source, missing);
    };
    return fs::is_directory(folder, missing) && !isOffLimits(target) &&
           std::ranges::all_of(
               paths, [&](const fs::path& side) { return !isOffLimits(side) && IsFree(side); });
}

bool SideFiles::IsFree(const fs::path& path) const {
    std::error_code unknown;
    const fs::file_type type = fs::symlink_status(path, unknown).type();
    if (type == fs::file_type::not_found) return true;
    // Anything else is not opened at all: opening a device can be an action of its own.
    if (type != fs::file_type::regular) return false;
    File file;
    return !file.Open(path, File::Mode::Read, File::Accept::SoleFile) && file.TryLock();
}

bool SideFiles::Claim(Side side) {
    const fs::path& path = PathOf(side);
    // The export that held it may rename or delete it between the opening and the lock.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        File file;
        if (file.Open(path, File::Mode::ReadWriteOrCreate, File::Accept::SoleFile) ||
            !file.TryLock()) {
            return false;
        }
        if (file.IsSameFile(path)) {
            claims[Index(side)] = std::move(file);
            return true;
        }
    }
    return false;
}

bool SideFiles::Remove(Side side) {
    if (!IsHeld(side)) return false;
    std::error_code error;
    const bool removed = fs::remove(PathOf(side), error);
    claims[Index(side)].Close();
    return removed;
}

SideFiles::Move SideFiles::MoveOntoTarget(Side side) {
    File& claim = claims[Index(side)];
    if (!claim.IsOpen() || claim.Flush()) return Move::Failed;
    std::error_code error;
    fs::rename(PathOf(side), target, error);
    if (error) return Move::Failed;
    placed = std::move(claim);
    return FlushFolder() ? Move::Durable : Move::Renamed;
}

bool SideFiles::FlushFolder() const {
    return !Platform::FlushFolder(folder);
}

}  // namespace ZARN
