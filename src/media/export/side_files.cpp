#include "media/export/side_files.h"

#include <algorithm>

namespace ZARN {
namespace {

namespace fs = std::filesystem;
using Platform::File;
using Platform::FileStatus;
using Kind = FileStatus::Kind;

fs::path Beside(const fs::path& path, const char* suffix) {
    fs::path beside = path;
    beside += suffix;
    return beside;
}

/// Whether `name` can stand for a file of its own in a folder.
bool IsFileName(const fs::path& name) {
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

SideFiles::SideFiles(const fs::path& path)
    : target(path.filename()),
      names{Beside(target, ".tmp"), Beside(target, ".remux.tmp")},
      paths{Beside(path, ".tmp"), Beside(path, ".remux.tmp")} {
    [[maybe_unused]] const std::error_code missing =
        folder.Open(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

bool SideFiles::AreFree(const fs::path& source) const {
    return folder.IsOpen() && IsFileName(target) && IsAllowedTarget(source) &&
           std::ranges::all_of(
               names, [&](const fs::path& side) { return !LeadsTo(side, source) && IsFree(side); });
}

bool SideFiles::IsAllowedTarget(const fs::path& source) const {
    return !LeadsTo(target, source) && IsReplaceableTarget();
}

bool SideFiles::IsReplaceableTarget() const {
    const std::optional<FileStatus> status = folder.StatusOf(target);
    if (!status) return true;
    // A device or a pipe there is no movie, and replacing it can harm the system. A regular file
    // that another program holds locked may be a side file of an export in another process, which
    // nothing else would tell.
    if (status->kind == Kind::Link) return true;
    return status->kind == Kind::Regular && !folder.IsLockedFile(target);
}

bool SideFiles::LeadsTo(const fs::path& name, const fs::path& source) const {
    // Writing there would be in vain, or would destroy the recording.
    const std::optional<FileStatus> status = folder.StatusOfFollowed(name);
    const std::optional<FileStatus> recording = Platform::StatusOf(source);
    return status &&
           (status->kind == Kind::Folder || (recording && status->IsSameFile(*recording)));
}

bool SideFiles::IsFree(const fs::path& name) const {
    const std::optional<FileStatus> status = folder.StatusOf(name);
    if (!status) return true;
    // Anything else is not opened at all: opening a device can be an action of its own.
    if (status->kind != Kind::Regular) return false;
    File file;
    return !file.OpenAt(folder, name, File::Mode::Read, File::Accept::SoleFile) && file.TryLock();
}

std::error_code SideFiles::Claim(Side side, Fate fate) {
    return Hold(side, File::Mode::ReadWriteOrCreate, fate);
}

std::error_code SideFiles::TakeOver(Side side) {
    // Only its name is removed, which needs no right to write the file itself.
    const std::error_code error = Hold(side, File::Mode::Read, Fate::Removed);
    // There is nothing to take over.
    if (error == std::errc::no_such_file_or_directory) return {};
    return error;
}

std::error_code SideFiles::Hold(Side side, File::Mode mode, Fate fate) {
    const fs::path& name = names[Index(side)];
    // The export that held it may rename or delete it between the opening and the lock.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A file that is there is judged before it is opened to be written, and the one opened
        // is judged again: another may have been put at the path between the two opens.
        if (mode != File::Mode::Read) {
            if (const std::error_code refusal = RefusalBeforeWriting(name, fate)) return refusal;
        }
        File file;
        if (const std::error_code error = file.OpenAt(folder, name, mode, File::Accept::SoleFile)) {
            return error;
        }
        if (const std::error_code refusal = RefusalOf(file, fate)) return refusal;
        if (!file.TryLock()) break;
        if (folder.Names(name, file)) {
            claims[Index(side)] = std::move(file);
            return {};
        }
    }
    return std::make_error_code(std::errc::device_or_resource_busy);
}

std::error_code SideFiles::RefusalOf(const File& file, Fate fate) const {
    if (fate == Fate::Renamed && !folder.MayRenameFrom(file)) {
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    return {};
}

std::error_code SideFiles::RefusalBeforeWriting(const fs::path& name, Fate fate) const {
    if (fate == Fate::Removed) return {};
    File file;
    const std::error_code error =
        file.OpenAt(folder, name, File::Mode::Read, File::Accept::SoleFile);
    if (error == std::errc::no_such_file_or_directory) return {};
    return error ? error : RefusalOf(file, fate);
}

bool SideFiles::Remove(Side side) {
    File& claim = claims[Index(side)];
    if (!claim.IsOpen()) return true;
    const fs::path& name = names[Index(side)];
    if (!folder.Names(name, claim) || folder.Remove(name)) return false;
    claim.Close();
    return true;
}

SideFiles::Move SideFiles::MoveOntoTarget(Side side) {
    File& claim = claims[Index(side)];
    const fs::path& name = names[Index(side)];
    if (!claim.IsOpen() || claim.Flush() || !folder.Names(name, claim) || !IsReplaceableTarget() ||
        folder.Rename(name, target)) {
        return Move::Failed;
    }
    claim.Close();
    // The other is of no use once the movie is in place, and whatever has become of it meanwhile
    // is no reason to keep the movie out of its place. One flush of the folder serves both.
    LetGo(side == Side::Movie ? Side::Remux : Side::Movie);
    return FlushFolder() ? Move::Durable : Move::Renamed;
}

void SideFiles::LetGo(Side side) {
    if (!Remove(side)) claims[Index(side)].Close();
}

bool SideFiles::FlushFolder() const {
    return !folder.Flush();
}

}  // namespace ZARN
