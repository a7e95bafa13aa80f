#pragma once

#include <optional>

#include "movie/atoms/sample_description.h"
#include "movie/atoms/tables.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

struct SampleLocation {
    uint64_t fileOffset = 0;
    uint32_t size = 0;

    bool operator==(const SampleLocation&) const = default;
};

struct LocationInChunk {
    uint64_t chunkOffset = 0;  ///< In the file.
    uint64_t chunkBytes = 0;
    uint64_t offsetInChunk = 0;
    uint32_t size = 0;

    bool operator==(const LocationInChunk&) const = default;
};

/// Samples that lie back to back in the file.
struct SampleRun {
    uint64_t fileOffset = 0;
    uint64_t bytes = 0;
    uint32_t count = 0;
};

/// Samples and frames are counted from 0. A lookup gives `NotFound` for one that the tables do not
/// lead to, and never takes longer than a binary search.
class SampleTableAtom final : public ModelledAtom {
public:
    explicit SampleTableAtom(FourCC mediaKind)
        : ModelledAtom("stbl"_cc), SampleDescriptions(mediaKind) {}

    FourCC MediaKind() const { return SampleDescriptions.MediaKind; }
    uint32_t SampleCount() const { return SampleSizes.NumberOfEntries(); }

    /// By the table of sizes.
    Answer<SampleLocation> LocateSample(uint64_t sample) const;
    /// The same; all samples of the chunk must have a size.
    Answer<LocationInChunk> LocateSampleInChunk(uint64_t sample) const;
    /// By the frame size of the sound description; `NotApplicable` when there is none.
    Answer<LocationInChunk> LocateFrameInChunk(uint64_t frame) const;
    /// At most `limit` samples, from `sample` to the end of its chunk, with their true sizes.
    Answer<SampleRun> LocateRun(uint64_t sample, uint64_t limit) const;

    /// The bytes of a frame when every sample is one frame of PCM, else 0. The table of sizes may
    /// then say 1 whatever the truth.
    uint32_t PcmFrameSize() const;
    /// Whether some chunk is in another format than that of the first description.
    bool ChangesFormat() const;
    bool IsSyncSample(uint64_t sample) const;

    /// The sum of the samples' durations.
    uint64_t MediaDuration() const;
    /// The media time at which the last of the first `count` samples to be shown ends. Reordered
    /// pictures put it beyond the sum of their durations.
    uint64_t PresentationEnd(uint64_t count) const;

    // An append that gives `InvalidState` has changed nothing. All but the last need
    // `TimeToSample`.

    /// A chunk of samples that last `duration` each. None may be empty.
    [[nodiscard]] AtomResult AppendChunk(uint64_t chunkOffset, std::span<const uint32_t> sizes,
                                         uint32_t duration);
    /// The same, with empty samples allowed.
    [[nodiscard]] AtomResult AppendSoundChunk(uint64_t chunkOffset, std::span<const uint32_t> sizes,
                                              uint32_t duration);
    /// A chunk of PCM frames that last one unit each and are listed as `listedSize` bytes.
    [[nodiscard]] AtomResult AppendFrames(uint64_t chunkOffset, uint32_t count,
                                          uint32_t listedSize = 1);
    /// A chunk of `count` samples of one size, whose durations are entered apart.
    [[nodiscard]] AtomResult AppendUntimedChunk(uint64_t chunkOffset, uint32_t count,
                                                uint32_t size);

    SampleDescriptionAtom SampleDescriptions;
    SampleSizeAtom SampleSizes;
    SampleToChunkAtom SampleToChunk;
    ChunkOffsetAtom ChunkOffsets;
    std::optional<TimeToSampleAtom> TimeToSample;
    std::optional<SyncSampleAtom> SyncSamples;  ///< Without it every sample is a sync sample.
    std::optional<CompositionOffsetsAtom> CompositionOffsets;
    std::optional<SampleDependenciesAtom> SampleDependencies;

private:
    struct Chunk {
        uint64_t fileOffset = 0;
        uint64_t firstSample = 0;
        uint32_t count = 0;
    };

    void Transfer(AtomStream& stream) override;
    Answer<Chunk> FindChunk(uint64_t sample) const;
    void AppendChunkEntry(uint64_t chunkOffset, uint32_t count);
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
