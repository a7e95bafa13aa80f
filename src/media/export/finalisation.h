// The steps that turn a finished temporary movie into the target, each of which says how far it
// got.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "media/export/side_files.h"

namespace ZARN {

/// Writes the video of the movie side file and the source's spatial sound and telemetry to the
/// remux side file, which it claims, and moves that onto the target once it is whole. Both side
/// files are reached only through their claims. The movie side file is deleted whatever the
/// outcome; after a failure the target is as it was, and the remux side file is gone unless another
/// export holds it.
[[nodiscard]] SideFiles::Move RemuxIntoPlace(SideFiles& files, const std::filesystem::path& source);

/// The atoms that mark a movie as spherical: the contents of "udta360.data". Nothing when that
/// cannot be read.
std::optional<std::vector<uint8_t>> ReadSphericalAtoms();

/// Marks the movie in `movie`, a file open for reading and writing, as spherical by adding `atoms`
/// to its first track. Only that file is read and written, whatever lies at its path by then. It
/// is flushed to the disk and closed once it is marked; after a failed write it stays open, for
/// another try.
///
/// No sample moves: a longer `moov` is appended, and only then does the old one become a `skip`
/// atom. The movie is playable at every moment and after any failure.
[[nodiscard]] bool MarkAsSpherical(Platform::File& movie, std::span<const uint8_t> atoms);

/// A copy of the `moov` atom with `atoms` as the last children of its first track. Without a track
/// that can be found, the copy is unchanged.
std::vector<uint8_t> InsertUserData(std::span<const uint8_t> moov, std::span<const uint8_t> atoms);

}  // namespace ZARN
