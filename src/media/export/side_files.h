#pragma once

#include <array>
#include <filesystem>

#include "platform/os/file.h"

namespace ZARN {

/// The files that an export keeps beside its target: `<target>.tmp`, the movie that it writes, and
/// `<target>.remux.tmp`, where a movie with PCM sound is remuxed with its source. Nothing else
/// makes, checks or removes them.
///
/// A side file is a regular file of the export's own in the target's folder: a link there, a file
/// with a second name or anything that is not a regular file is never written through. It is
/// opened by its name once, when it is claimed, and from then on read and written only through
/// that claim, so that what is put at its path later, or at the target's after the move, is never
/// reached. It is held locked while it is in use, so that a second export to the same target is
/// refused; one that nobody holds was left by an export that crashed, and is taken over as it is.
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

    /// Nothing is checked or created yet.
    explicit SideFiles(std::filesystem::path target);

    const std::filesystem::path& Target() const { return target; }
    const std::filesystem::path& PathOf(Side side) const { return paths[Index(side)]; }

    /// Whether an export could claim these files now, as far as can be seen without creating
    /// anything: the target's folder exists, neither the target nor a side path is a folder or
    /// leads to `source`, and each side path is free for `Claim`.
    bool AreFree(const std::filesystem::path& source) const;

    /// Creates the side file if need be, and holds it until it is removed or moved onto the target.
    /// False, with nothing written, when another export holds it, it is not a regular file of its
    /// own or it cannot be created.
    [[nodiscard]] bool Claim(Side side);
    bool IsHeld(Side side) const { return claims[Index(side)].IsOpen(); }
    /// Another descriptor of a held side file, to read or write it: it shares the claim's lock and
    /// position. Closed when the file is not held.
    Platform::File Duplicate(Side side) const { return claims[Index(side)].Duplicate(); }

    /// Deletes a side file that is held, and only then lets it go, so that no other export takes
    /// over a file that is still ours. False when it was not held or could not be deleted.
    bool Remove(Side side);

    /// Puts a held side file in the target's place in one step: it is flushed to the disk, renamed
    /// onto the target and becomes `Placed`, and the target's folder is flushed.
    [[nodiscard]] Move MoveOntoTarget(Side side);
    /// The file that was moved onto the target, still open and locked, until its user closes it.
    /// Closed before a move.
    Platform::File& Placed() { return placed; }
    /// Flushes the target's folder again, after a move that got no further than `Move::Renamed`.
    [[nodiscard]] bool FlushFolder() const;

private:
    static size_t Index(Side side) { return static_cast<size_t>(side); }
    bool IsFree(const std::filesystem::path& path) const;

    std::filesystem::path target;
    std::filesystem::path folder;
    std::array<std::filesystem::path, 2> paths;
    std::array<Platform::File, 2> claims;
    Platform::File placed;
};

}  // namespace ZARN
