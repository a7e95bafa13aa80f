#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "movie/mux/track_format.h"
#include "platform/os/file.h"

namespace ZARN::Movie {

/// In the track's ticks.
struct SampleTiming {
    /// A track whose times begin before 0 gets an edit that hides that part; one whose times begin
    /// later gets an edit that waits. So the demuxer's times keep a track in sync as they are.
    int64_t presentationTime = 0;
    /// Only that of the sample shown last is stored; the others last until the next is shown.
    uint32_t duration = 0;
    bool isSync = true;
};

/// Writes an MPEG-4 movie: `ftyp`, `mdat` with the samples as they come, and `moov`.
///
/// Any thread may call any operation. Failures throw `MovieError`, and after a failed write every
/// later call throws the same. Without `Finish` the file is left unplayable.
class Muxer {
public:
    /// Creates the file, or empties it.
    explicit Muxer(const std::filesystem::path& path, FourCC brand = "mp42"_cc);
    /// Writes into a file that is open for writing, which it empties and owns from now on. Only
    /// this file is written, whatever lies at its path by then, and at offsets of the muxer's own:
    /// the position that it may share with other descriptors does not matter.
    explicit Muxer(Platform::File file, FourCC brand = "mp42"_cc);
    ~Muxer();

    /// Returns the track's number, from 0. The movie has the tracks in this order, less those that
    /// get no sample unless none does.
    size_t AddTrack(const TrackFormat& format);
    /// Replaces the description that the track was added with.
    void SetSampleDescription(size_t track, std::span<const uint8_t> description);
    /// Adds a child to the movie's user data, or replaces the one of that type.
    void SetUserData(FourCC type, std::span<const uint8_t> payload);

    /// Appends a sample, in the order of decoding. For a PCM track the bytes are any number of
    /// whole frames, which follow the earlier ones without a gap: only the first time counts.
    void WriteSample(size_t track, std::span<const uint8_t> bytes, const SampleTiming& timing);
    /// The same with times that `TrackFormat::ToTicks` converts.
    void WriteSample(size_t track, std::span<const uint8_t> bytes, std::chrono::microseconds time,
                     std::chrono::microseconds duration, bool isSync);

    /// Completes and closes the file. It is not flushed to the disk.
    void Finish();

private:
    class State;
    std::unique_ptr<State> state;
};

}  // namespace ZARN::Movie
