// The steps that turn a finished temporary movie into the target. Paths are UTF-8. Each returns
// whether it succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/file.h"

namespace ZARN {

/// Holds a file beside the target for one export: creates it if need be, and locks it for as long
/// as the result stays open. Nothing when another export holds it or it cannot be created. A file
/// that nobody holds was left by an export that crashed, and is taken over as it is.
std::optional<Platform::File> ClaimFile(const std::string& path);

/// Whether another export holds the file.
bool IsClaimed(const std::string& path);

/// Replaces the target in one step, once the movie is safely on the disk.
[[nodiscard]] bool MoveIntoPlace(const std::string& temporary, const std::string& target);

/// Writes the temporary movie's video and the source's spatial sound and telemetry to `side`, which
/// it claims, and moves that into place once it is whole. The temporary movie is deleted whatever
/// the outcome; after a failure the target is as it was, and `side` is gone unless another export
/// holds it.
[[nodiscard]] bool RemuxIntoPlace(const std::string& temporary, const std::string& source,
                                  const std::string& side, const std::string& target);

/// The atoms that mark a movie as spherical: the contents of "udta360.data". Nothing when that
/// cannot be read.
std::optional<std::vector<uint8_t>> ReadSphericalAtoms();

/// Marks a movie as spherical by adding `atoms` to its first track.
///
/// No sample moves: a longer `moov` is appended, and only then does the old one become a `skip`
/// atom. The movie is playable at every moment and after any failure.
[[nodiscard]] bool MarkAsSpherical(const std::string& path, std::span<const uint8_t> atoms);

/// A copy of the `moov` atom with `atoms` as the last children of its first track. Without a track
/// that can be found, the copy is unchanged.
std::vector<uint8_t> InsertUserData(std::span<const uint8_t> moov, std::span<const uint8_t> atoms);

}  // namespace ZARN
