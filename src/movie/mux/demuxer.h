#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "movie/io/file_io.h"
#include "movie/mux/track_format.h"

namespace ZARN::Movie {

enum class TrackCodec { Other, H264, HEVC, Aac, Pcm };

/// One sample or, for PCM, a run of frames that lie together. Times are in the track's ticks.
struct DemuxedSample {
    uint64_t fileOffset = 0;
    /// When it is shown, with the edit list applied. A sample before 0, or from the track's
    /// `duration` on, is there to be decoded and not to be shown.
    int64_t presentationTime = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    bool isSync = false;
};

struct DemuxedTrack {
    uint32_t id = 0;
    TrackFormat format;
    FourCC dataFormat = 0;  ///< Of the sample description.
    TrackCodec codec = TrackCodec::Other;
    /// The payload of `avcC` or `hvcC`, or AAC's AudioSpecificConfig.
    Bytes configuration;

    // Video. The frame rate is in lowest terms, and 0/0 when no sample has a duration.
    uint32_t frameRateNumerator = 0;
    uint32_t frameRateDenominator = 0;
    std::optional<VideoColor> color;  ///< If the description says.

    // Sound.
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    bool isSpatial = false;
    bool isLittleEndian = false;  ///< For PCM.

    /// What the edit list takes off every time; negative for a track that starts late. Only the
    /// first edit that shows media counts, with the empty ones before it.
    int64_t editOffset = 0;
    /// The time at which the track ends.
    int64_t duration = 0;
    /// In the order of decoding. There are none in a track of a kind that the atoms do not model.
    std::vector<DemuxedSample> samples;
};

/// Reads an MPEG-4 or QuickTime movie. Opening indexes every sample; their bytes are read on
/// demand. Any number of threads may use one demuxer at once. Failures throw `MovieError`.
class Demuxer {
public:
    explicit Demuxer(const std::filesystem::path& path);

    /// In the order of the file.
    const std::vector<DemuxedTrack>& Tracks() const { return tracks; }
    /// That of the longest track.
    std::chrono::microseconds Duration() const;

    /// Replaces `bytes`. A file that was cut short fails here, at the first sample that it lacks.
    void ReadSample(const DemuxedSample& sample, Bytes& bytes) const;
    Bytes ReadSample(const DemuxedSample& sample) const;

private:
    FileIO file;
    std::vector<DemuxedTrack> tracks;
};

}  // namespace ZARN::Movie
