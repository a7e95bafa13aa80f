#pragma once

#include <vector>

#include "movie/atoms/track.h"
#include "movie/mux/muxer.h"

namespace ZARN::Movie {

/// Collects the samples of one of the muxer's tracks, and makes its atom at the end.
class TrackRecorder {
public:
    explicit TrackRecorder(TrackFormat format);

    const TrackFormat& Format() const { return format; }
    bool IsEmpty() const { return times.empty(); }

    void SetSampleDescription(std::span<const uint8_t> description);
    /// Throws, with nothing recorded, when the track cannot take the sample.
    void Record(uint64_t fileOffset, uint64_t size, const SampleTiming& timing);

    TrackAtom MakeAtom(uint32_t trackId, uint32_t movieTimeScale) const;

private:
    struct Chunk {
        uint64_t fileOffset = 0;
        uint32_t samples = 0;
    };

    /// Where the media's time line lies against the presentation's.
    struct Span {
        int64_t firstTime = 0;  ///< The earliest presentation time.
        int64_t lead = 0;       ///< The media time of that moment.
    };

    Span EnterTimes(SampleTableAtom& table) const;
    void EnterEdits(const Span& span, uint32_t movieTimeScale, TrackAtom& track) const;

    TrackFormat format;
    SampleDescriptionAtom descriptions;
    SampleSizeAtom sizes;
    SyncSampleAtom syncSamples;
    std::vector<Chunk> chunks;
    uint64_t chunkEnd = 0;

    std::vector<int64_t> times;  // for PCM, only the first
    SampleTiming lastShown;
};

}  // namespace ZARN::Movie
