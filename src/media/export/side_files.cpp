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

constexpr std::array kSides = {SideFiles::Side::Movie, SideFiles::Side::Remux};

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
           std::ranges::all_of(kSides, [&](Side side) {
               return !LeadsTo(names[Index(side)], source) && IsFree(side);
           });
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

bool SideFiles::IsFree(Side side) const {
    const std::optional<FileStatus> status = folder.StatusOf(names[Index(side)]);
    if (!status) return true;
    // Anything else is not opened at all: opening a device can be an action of its own.
    if (status->kind != Kind::Regular) return false;
    Opened opened;
    return !Hold(side, Use::TakenOver, Step::Judge, opened);
}

std::error_code SideFiles::Claim(Use movie, Use remux) {
    const std::array<Use, 2> uses = {movie, remux};
    // Both paths are judged before either is taken or made, so that a refusal leaves them as they
    // were.
    for (const Side side : kSides) {
        Opened judged;
        const std::error_code refusal = Hold(side, uses[Index(side)], Step::Judge, judged);
        if (refusal && refusal != std::errc::no_such_file_or_directory) return refusal;
    }
    for (const Side side : kSides) {
        const Use use = uses[Index(side)];
        own[Index(side)] = false;
        Opened held;
        const std::error_code error = Hold(side, use, Step::Claim, held);
        // There is nothing to take over.
        if (error == std::errc::no_such_file_or_directory && use == Use::TakenOver) continue;
        if (error) return error;
        claims[Index(side)] = std::move(held.file);
        own[Index(side)] = held.made;
    }
    return {};
}

std::error_code SideFiles::Hold(Side side, Use use, Step step, Opened& held) const {
    const fs::path& name = names[Index(side)];
    // The export that held it may rename or delete it between the opening and the lock, and
    // another program may put a file at the path or take one away between the look and the open.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Opened opened;
        if (const std::error_code error = OpenFor(name, use, step, opened)) return error;
        if (!opened.file.IsOpen()) continue;
        if (!opened.file.TryLock()) break;
        if (folder.Names(name, opened.file)) {
            held = std::move(opened);
            return {};
        }
        // A file made here whose name was taken away is nobody's: it has no name left.
    }
    return std::make_error_code(std::errc::device_or_resource_busy);
}

std::error_code SideFiles::OpenFor(const fs::path& name, Use use, Step step, Opened& opened) const {
    // What lies there is judged on a descriptor that can only read it, so that a file that is
    // refused is never opened to be written. Only its name is removed where it is taken over,
    // which needs no right to write the file itself.
    File found;
    std::error_code error = found.OpenAt(folder, name, File::Mode::Read, File::Accept::SoleFile);
    if (error == std::errc::no_such_file_or_directory) {
        // Nothing is made but by the claim, and only where the export writes the file. A file that
        // appears meanwhile is not opened now, and is judged as a leftover at the next attempt.
        if (step == Step::Judge || use == Use::TakenOver) return error;
        error = opened.file.OpenAt(folder, name, File::Mode::ReadWriteNew, File::Accept::SoleFile);
        opened.made = !error;
        return error == std::errc::file_exists ? std::error_code() : error;
    }
    if (!error) error = RefusalOf(found, use);
    if (error) return error;
    if (use == Use::TakenOver) {
        opened.file = std::move(found);
        return {};
    }
    error = opened.file.OpenAt(folder, name, File::Mode::ReadWriteExisting, File::Accept::SoleFile);
    // It went away after the look: at the next attempt, nothing lies there.
    if (error == std::errc::no_such_file_or_directory) return {};
    if (error) return error;
    if (!opened.file.IsSameFile(found)) opened.file.Close();
    return {};
}

std::error_code SideFiles::RefusalOf(const File& file, Use use) const {
    if (use == Use::Renamed && !folder.MayRenameFrom(file)) {
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    return {};
}

File SideFiles::Write(Side side) {
    File file = Duplicate(side);
    // Until it is emptied, a leftover holds what an earlier export left.
    if (file.IsOpen() && file.Truncate(0)) file.Close();
    if (file.IsOpen()) own[Index(side)] = true;
    return file;
}

void SideFiles::Abandon() {
    for (const Side side : kSides) {
        if (own[Index(side)]) {
            [[maybe_unused]] const bool removed = Remove(side);
        } else {
            claims[Index(side)].Close();
        }
    }
}

bool SideFiles::Remove(Side side) {
    File& claim = claims[Index(side)];
    if (!claim.IsOpen()) return true;
    const fs::path& name = names[Index(side)];
    if (!folder.Names(name, claim) || folder.Remove(name)) return false;
    claim.Close();
    own[Index(side)] = false;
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
