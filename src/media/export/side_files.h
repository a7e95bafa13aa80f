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

    /// What an export does with a side file.
    enum class Use {
        TakenOver,  ///< Nothing but remove a leftover there, if there is one; it creates none.
        Written,    ///< Writes it, and removes it once the movie is in place.
        Renamed,    ///< Writes it, and renames it onto the target (`MoveOntoTarget`).
    };

    /// Holds the side files for what the export does with each, until they are removed or moved
    /// onto the target, so that a file that an earlier export left is taken over.
    ///
    /// Both side paths are judged before either is taken or made, and a refusal leaves them as they
    /// were, holding nothing: another export holds a file there (`device_or_resource_busy`), or it
    /// is not a regular file with no other name, or the export may not read it or, where it writes
    /// it, write it (the error tells which); or it is to be renamed and this process may not rename
    /// it in the folder (`Folder::MayRenameFrom`), as another user's may not be in a sticky folder
    /// (`operation_not_permitted`): the stop could never put it in the target's place. Such a file
    /// is judged before it is opened to be written, so that it is never opened so. The judgement
    /// makes, empties and keeps nothing.
    ///
    /// Only then is a missing side file that is written made, by an open that makes it or fails,
    /// so that a file made here is known to be the export's own, and is not judged; one that
    /// appears at the path meanwhile is judged as a leftover. Where one cannot be made, as on a
    /// full disk, or what lies at a path changes after it was judged, the error tells why, and
    /// what is held by then stays held, for `Remove` or `Abandon`.
    [[nodiscard]] std::error_code Claim(Use movie, Use remux);
    bool IsHeld(Side side) const { return claims[Index(side)].IsOpen(); }
    /// Another descriptor of a held side file, to read or write it: it shares the claim's lock and
    /// position. Closed when the file is not held.
    Platform::File Duplicate(Side side) const { return claims[Index(side)].Duplicate(); }
    /// The same, for the export's first write to it, emptied: from then on the file is the
    /// export's own, even a leftover that it took over, and `Abandon` removes it. Closed, with the
    /// file left as it was and no more the export's own than before, when no descriptor can be had
    /// or the file cannot be emptied.
    Platform::File Write(Side side);

    /// Deletes a side file that is held, and only then lets it go, so that no other export takes
    /// over a file that is still ours. False, with the file still held, when its name no longer
    /// names it or it cannot be deleted; true when it was not held.
    [[nodiscard]] bool Remove(Side side);

    /// For an export that ends before its stop, as when its start fails: removes, as `Remove` does,
    /// each side file that the claim made or that was handed out to be written (`Write`), and lets
    /// go of each leftover that was taken over and never written, as it is, since it may hold the
    /// only copy of an earlier export's movie. What is let go is nobody's, for the next export to
    /// take over.
    void Abandon();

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
    enum class Step {
        Judge,  ///< Whether what lies at the path may be claimed; nothing is made.
        Claim,  ///< The same, and a missing file that is written is made.
    };
    /// A side file that is open, and whether the claim made it.
    struct Opened {
        Platform::File file;
        bool made = false;
    };
    /// Opens and locks what lies at a side path, as `use` takes it. Fails with
    /// `no_such_file_or_directory` where nothing lies there and nothing is made.
    std::error_code Hold(Side side, Use use, Step step, Opened& held) const;
    /// Opens what lies at `name` for `Hold`, and leaves it closed where what lies at the path
    /// changed between the look at it and the open to write it, or where a file appeared there
    /// before the claim could make one.
    std::error_code OpenFor(const std::filesystem::path& name, Use use, Step step,
                            Opened& opened) const;
    /// Why `file`, open at a side path, may not be held for `use`; nothing when it may.
    std::error_code RefusalOf(const Platform::File& file, Use use) const;
    /// Removes a held side file that this export has no more use for, where its name still names
    /// it and it can be removed, and lets it go in any case. What is left then is nobody's, and the
    /// next export to the target takes it over.
    void LetGo(Side side);
    /// Whether nothing lies at a side path, or a regular file that `Claim` could take over.
    bool IsFree(Side side) const;
    bool IsAllowedTarget(const std::filesystem::path& source) const;
    /// Whether the target is missing, a link, or a regular file that no other program holds.
    bool IsReplaceableTarget() const;
    bool LeadsTo(const std::filesystem::path& name, const std::filesystem::path& source) const;

    Platform::Folder folder;
    std::filesystem::path target;  ///< In `folder`.
    std::array<std::filesystem::path, 2> names;
    std::array<std::filesystem::path, 2> paths;
    std::array<Platform::File, 2> claims;
    /// Whether each held file is the export's own: made by the claim, or emptied to be written.
    std::array<bool, 2> own = {};
};

}  // namespace ZARN
