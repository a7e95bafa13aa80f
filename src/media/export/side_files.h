#pragma once

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/os/file.h"
#include "platform/os/folder.h"

namespace ZARN {

/// The files that an export keeps beside its target: `<target>.tmp`, the movie that it writes, and
/// `<target>.remux.tmp`, where a movie with PCM sound is remuxed with its source. Nothing else
/// makes, checks or removes them.
///
/// The target's folder is opened once, when the object is made, and every later look-up, claim,
/// rename, removal and flush is made in that folder, whatever becomes of the working directory or
/// of the folder's own path.
///
/// A side file is a regular file of the export's own in the target's folder: a link there, a file
/// with a second name or anything that is not a regular file is never written through. It is
/// opened by its name once, when it is claimed, and from then on read and written only through
/// that claim, so that what is put at its path later is never reached. It is held locked while it
/// is in use, so that a second export to the same target, or to one of these files, is refused;
/// one that nobody holds was left by an export that crashed, and is taken over as it is. Its name
/// is removed or renamed only while it still names the claimed file.
///
/// Used by one thread at a time.
class SideFiles {
public:
    enum class Side { Movie, Remux };

    /// How far a move onto the target went.
    enum class Move {
        Failed,   ///< The target is as it was.
        Renamed,  ///< The target is the new movie, but its name may not be on the disk yet.
        Durable,  ///< The target is the new movie, on the disk.
    };

    /// Opens the target's folder; nothing is checked or created yet.
    explicit SideFiles(const std::filesystem::path& target);

    /// The paths as given, for reports.
    const std::filesystem::path& PathOf(Side side) const { return paths[Index(side)]; }

    /// Whether an export could claim these files now, as far as can be seen without creating
    /// anything: the target's folder is open, the target is missing, a link, or a regular file that
    /// no program holds, neither it nor a side path leads to a folder or to `source`, and each side
    /// path is free for `Claim`.
    bool AreFree(const std::filesystem::path& source) const;

    /// What the export does with a side file once its movie is complete.
    enum class Fate {
        Removed,
        Renamed,  ///< Onto the target, by `MoveOntoTarget`.
    };

    /// Creates the side file if need be, and holds it until it is removed or moved onto the target.
    /// Fails, with nothing written, when another export holds it (`device_or_resource_busy`), it is
    /// not a regular file of its own or it cannot be created, as on a full disk: the error tells
    /// which. A file that is to be renamed and that this process may not rename in the folder
    /// (`Folder::MayRenameFrom`), as another user's may not be in a sticky folder, is not opened to
    /// be written at all (`operation_not_permitted`): the stop could never put it in the target's
    /// place.
    [[nodiscard]] std::error_code Claim(Side side, Fate fate);
    /// Holds a side file that an export left and that this one does not use, as `Claim` does, so
    /// that it is removed with the others; nothing is created. Succeeds, holding nothing, when
    /// there is none.
    [[nodiscard]] std::error_code TakeOver(Side side);
    bool IsHeld(Side side) const { return claims[Index(side)].IsOpen(); }
    /// Another descriptor of a held side file, to read or write it: it shares the claim's lock and
    /// position. Closed when the file is not held.
    Platform::File Duplicate(Side side) const { return claims[Index(side)].Duplicate(); }

    /// Deletes a side file that is held, and only then lets it go, so that no other export takes
    /// over a file that is still ours. False, with the file still held, when its name no longer
    /// names it or it cannot be deleted; true when it was not held.
    [[nodiscard]] bool Remove(Side side);

    /// Puts a held side file in the target's place: it is flushed to the disk and renamed onto the
    /// target, and let go; the other side file is then let go (`LetGo`), and the target's folder is
    /// flushed once for both. Only the file moved and the target can keep it from going: no name
    /// changes, and nothing at the target is opened but a regular file, when the side path moved no
    /// longer names the file that is held there, or when the target is no longer missing, a link or
    /// a regular file, or is a file on which another program holds a lock. `Move::Failed` leaves
    /// both side files held, and the target as it was.
    [[nodiscard]] Move MoveOntoTarget(Side side);
    /// Flushes the target's folder again, after a move that got no further than `Move::Renamed`.
    [[nodiscard]] bool FlushFolder() const;

private:
    static size_t Index(Side side) { return static_cast<size_t>(side); }
    std::error_code Hold(Side side, Platform::File::Mode mode, Fate fate);
    /// Why `file`, open at a side path, may not be held for `fate`; nothing when it may.
    std::error_code RefusalOf(const Platform::File& file, Fate fate) const;
    /// The same of what lies at a side path, opened only to be read; nothing there passes.
    std::error_code RefusalBeforeWriting(const std::filesystem::path& name, Fate fate) const;
    /// Removes a held side file that this export has no more use for, where its name still names
    /// it and it can be removed, and lets it go in any case. What is left then is nobody's, and the
    /// next export to the target takes it over.
    void LetGo(Side side);
    bool IsFree(const std::filesystem::path& name) const;
    bool IsAllowedTarget(const std::filesystem::path& source) const;
    /// Whether the target is missing, a link, or a regular file that no other program holds.
    bool IsReplaceableTarget() const;
    bool LeadsTo(const std::filesystem::path& name, const std::filesystem::path& source) const;

    Platform::Folder folder;
    std::filesystem::path target;  ///< In `folder`.
    std::array<std::filesystem::path, 2> names;
    std::array<std::filesystem::path, 2> paths;
    std::array<Platform::File, 2> claims;
};

}  // namespace ZARN
