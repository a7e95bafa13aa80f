// The steps that turn a finished temporary movie into the target. Paths are UTF-8. Each returns
// whether it succeeded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ZARN {

/// Replaces the target in one step, once the movie is safely on the disk.
[[nodiscard]] bool MoveIntoPlace(const std::string& temporary, const std::string& target);

/// Writes the target from the temporary movie's video and the source's spatial sound and
/// telemetry. The temporary movie is deleted whatever the outcome.
[[nodiscard]] bool RemuxIntoPlace(const std::string& temporary, const std::string& source,
                                  const std::string& target);

/// Marks a movie as spherical by adding the atoms of "udta360.data" to its first track.
///
/// No sample moves: a longer `moov` is appended, and only then does the old one become a `skip`
/// atom. The movie is playable at every moment and after any failure.
[[nodiscard]] bool MarkAsSpherical(const std::string& path);

/// A copy of the `moov` atom with `atoms` as the last children of its first track. Without a track
/// that can be found, the copy is unchanged.
std::vector<uint8_t> InsertUserData(std::span<const uint8_t> moov, std::span<const uint8_t> atoms);

}  // namespace ZARN
