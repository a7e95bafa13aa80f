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

/// Writes the video of the movie side file and the spatial sound and telemetry of `source`, the
/// recording as it was opened at the start, into the remux side file. Both side files must be held,
/// and are reached only through their claims. False when the recording has changed since
/// `sourceAtStart` was taken, or the remux fails; the movie side file is left as it was.
[[nodiscard]] bool RemuxWithSource(const SideFiles& files, const Platform::File& source,
                                   const Platform::FileStatus& sourceAtStart);

/// The data file that holds the atoms that mark a movie as spherical.
inline constexpr char16_t kSphericalAtomsFile[] = u"udta360.data";

/// The atoms that mark a movie as spherical: the contents of "udta360.data", looked for in
/// `workingDirectory` (the process's own when empty) first. Nothing when that cannot be read.
std::optional<std::vector<uint8_t>> ReadSphericalAtoms(
    const std::filesystem::path& workingDirectory);

/// How a movie is marked as spherical: `moov` is appended at `end`, and the old header at
/// `oldOffset` becomes a `skip` atom. No sample moves.
struct SphericalHeader {
    uint64_t oldOffset = 0;
    uint64_t end = 0;
    std::vector<uint8_t> moov;
};

/// The header of the movie in `movie` with `atoms` added to its first track; nothing when the movie
/// cannot be read. Only that file is read, whatever lies at its path by then.
std::optional<SphericalHeader> PrepareSphericalHeader(const Platform::File& movie,
                                                      std::span<const uint8_t> atoms);

/// Writes `header` into `movie`, a file open for writing: the new `moov`, flushed to the disk, and
/// then the old one's type. The movie is playable at every moment and after any failure, after
/// which it is cut back to its old length where it can be; writing the same header again writes
/// the same bytes at the same places. The caller flushes the file.
[[nodiscard]] bool WriteSphericalHeader(Platform::File& movie, const SphericalHeader& header);

/// A copy of the `moov` atom with `atoms` as the last children of its first track. Without a track
/// that can be found, the copy is unchanged.
std::vector<uint8_t> InsertUserData(std::span<const uint8_t> moov, std::span<const uint8_t> atoms);

}  // namespace ZARN
