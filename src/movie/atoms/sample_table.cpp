/*
 * Turns a sample number into a place in the file, and keeps the tables in step as chunks are
 * added. A lookup goes through `FindChunk`: the sample-to-chunk rows name the chunk, the offsets
 * place it, and the sizes or the PCM frame size tell how far into it the sample lies. Appends
 * enter the sizes first, since that step can be refused for want of room, and then the chunk and
 * the durations. Samples count from 0 here, chunks from 1.
 */
#include "movie/atoms/sample_table.h"

#include <algorithm>

#include "movie/atoms/atom_stream.h"
#include "movie/atoms/sound_description.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

/// Far beyond any file. Offsets and lengths below it can be added without wrapping.
constexpr uint64_t kOffsetLimit = uint64_t{1} << 62;

}  // namespace

void SampleTableAtom::Transfer(AtomStream& stream) {
    stream.First(SampleDescriptions);
    stream.First(SampleSizes);
    stream.First(SampleToChunk);
    if (stream.Reading()) {
        // `Type` must name the atom that is present before `ChunkOffsets` is read, because it also
        // sets the width of the offsets. With both present the short one wins, being tried last.
        for (const FourCC type : {ChunkOffsetAtom::kLongType, ChunkOffsetAtom::kShortType}) {
            if (stream.HasChild(type)) ChunkOffsets.Type = type;
        }
    }
    stream.First(ChunkOffsets);
    stream.First(TimeToSample);
    stream.First(SyncSamples);
    stream.First(CompositionOffsets);
    stream.First(SampleDependencies);
    // The number of the next chunk is not stored. After 5 offsets it is 6, and appends to a parsed
    // table go on from there.
    if (stream.Reading()) SampleToChunk.NextChunk = ChunkOffsets.NumberOfEntries() + 1;
}

Answer<SampleTableAtom::Chunk> SampleTableAtom::FindChunk(uint64_t sample) const {
    if (sample >= SampleCount()) return AtomResult::NotFound;
    const Answer<ChunkSamples> found = SampleToChunk.ChunkOf(sample);
    // The last row of `SampleToChunk` has no end, so it can lead to a chunk past the list of
    // offsets. Chunk 0 would index before its start.
    if (!found || found->chunk == 0 || found->chunk > ChunkOffsets.NumberOfEntries()) {
        return AtomResult::NotFound;
    }
    const uint64_t offset = ChunkOffsets.Entries()[found->chunk - 1];
    if (offset >= kOffsetLimit) return AtomResult::NotFound;
    return Chunk{offset, found->firstSample, found->count};
}

Answer<SampleLocation> SampleTableAtom::LocateSample(uint64_t sample) const {
    const Answer<Chunk> chunk = FindChunk(sample);
    if (!chunk) return chunk.Error();
    // Adds up the samples ahead of this one in its chunk. In a chunk at 1000 that starts with
    // sample 4, with sizes 10, 20 and 30, sample 6 lies at 1030.
    const uint64_t before = SampleSizes.BytesIn(chunk->firstSample, sample - chunk->firstSample);
    if (before >= kOffsetLimit) return AtomResult::NotFound;
    return SampleLocation{chunk->fileOffset + before, SampleSizes.SizeOf(sample)};
}

Answer<LocationInChunk> SampleTableAtom::LocateSampleInChunk(uint64_t sample) const {
    const Answer<Chunk> chunk = FindChunk(sample);
    if (!chunk) return chunk.Error();
    const auto [offset, first, count] = *chunk;
    // Without a common size, `BytesIn` reads the running sum at `first + count`, and the sums end
    // at the sample count. A last chunk that claims more samples would read past them.
    if (SampleSizes.SampleSize() == 0 && first + count > SampleCount()) return AtomResult::NotFound;

    const uint64_t bytes = SampleSizes.BytesIn(first, count);
    if (bytes >= kOffsetLimit) return AtomResult::NotFound;
    return LocationInChunk{offset, bytes, SampleSizes.BytesIn(first, sample - first),
                           SampleSizes.SizeOf(sample)};
}

Answer<LocationInChunk> SampleTableAtom::LocateFrameInChunk(uint64_t frame) const {
    const auto* sound = SampleDescriptions.First<SoundSampleDescription>();
    // The frame size comes from the description alone; the table of sizes gives only the number of
    // frames. With 4 bytes a frame, frame 10 of a chunk that starts with frame 8 is 8 bytes in.
    const uint32_t frameSize = sound ? sound->GetBytesPerFrame() : 0;
    if (frameSize == 0) return AtomResult::NotApplicable;

    const Answer<Chunk> chunk = FindChunk(frame);
    if (!chunk) return chunk.Error();
    const uint64_t bytes = uint64_t{chunk->count} * frameSize;
    if (bytes >= kOffsetLimit) return AtomResult::NotFound;
    return LocationInChunk{chunk->fileOffset, bytes, (frame - chunk->firstSample) * frameSize,
                           frameSize};
}

Answer<SampleRun> SampleTableAtom::LocateRun(uint64_t sample, uint64_t limit) const {
    const Answer<Chunk> chunk = FindChunk(sample);
    if (!chunk) return chunk.Error();
    // The last chunk may claim more samples than there are. `FindChunk` has put `sample` below
    // both bounds, so at least one is left, and the count fits 32 bits.
    const uint64_t chunkEnd = std::min<uint64_t>(chunk->firstSample + chunk->count, SampleCount());
    const uint64_t count = std::min(limit, chunkEnd - sample);

    const uint64_t frameSize = PcmFrameSize();
    // PCM may be listed as 1 byte a sample, so its true frame size goes first: 100 frames of 4
    // bytes are 400 bytes, not 100.
    const auto bytesIn = [&](uint64_t first, uint64_t samples) {
        return frameSize != 0 ? samples * frameSize : SampleSizes.BytesIn(first, samples);
    };
    const uint64_t before = bytesIn(chunk->firstSample, sample - chunk->firstSample);
    const uint64_t bytes = bytesIn(sample, count);
    if (before + bytes >= kOffsetLimit) return AtomResult::NotFound;
    return SampleRun{chunk->fileOffset + before, bytes, static_cast<uint32_t>(count)};
}

uint32_t SampleTableAtom::PcmFrameSize() const {
    if (MediaKind() != kSoundMedia) return 0;
    const auto* sound = SampleDescriptions.First<SoundSampleDescription>();
    if (!sound || !sound->IsPcm()) return 0;
    const uint32_t frameSize = sound->GetBytesPerFrame();
    const uint32_t listedSize = SampleSizes.SampleSize();
    // Any other listed size, or 0 for sizes listed one by one, means that a sample cannot be taken
    // for one frame.
    return listedSize == 1 || listedSize == frameSize ? frameSize : 0;
}

bool SampleTableAtom::ChangesFormat() const {
    // With a single description, a row that names a higher ID does not count as a change.
    return SampleDescriptions.NumberOfEntries() > 1 &&
           std::ranges::any_of(SampleToChunk.Entries(),
                               [](const auto& row) { return row.SampleDescriptionID > 1; });
}

bool SampleTableAtom::IsSyncSample(uint64_t sample) const {
    // The sync table numbers samples from 1.
    return !SyncSamples || SyncSamples->Contains(sample + 1);
}

uint64_t SampleTableAtom::MediaDuration() const {
    return TimeToSample ? TimeToSample->TotalDuration() : 0;
}

uint64_t SampleTableAtom::PresentationEnd(uint64_t count) const {
    if (!TimeToSample) return 0;
    uint64_t covered = 0;
    int64_t end = 0;
    // Within a run of one offset the last sample ends latest, so only the ends of runs are
    // compared. Three samples of 10 with offsets 10, 20 and 0 end at 20, 40 and 30, which gives
    // 40.
    const auto reach = [&](uint64_t samples, int32_t offset) {
        // An empty run would otherwise lend its offset to the sample before it.
        if (samples == 0 || covered == count) return;
        covered += std::min(samples, count - covered);
        end = std::max(end, static_cast<int64_t>(TimeToSample->StartOf(covered)) + offset);
    };
    if (CompositionOffsets) {
        for (const auto& row : CompositionOffsets->Entries()) reach(row.SampleCount, row.Offset);
    }
    // Samples that the offsets do not cover, or all of them without that table, count with offset
    // 0.
    reach(count, 0);
    return end;
}

void SampleTableAtom::AppendChunkEntry(uint64_t chunkOffset, uint32_t count) {
    // Each chunk needs both calls: `NextChunk` moves on by one for each offset added.
    SampleToChunk.AppendChunk(count);
    ChunkOffsets.AppendOffset(chunkOffset);
}

AtomResult SampleTableAtom::AppendChunk(uint64_t chunkOffset, std::span<const uint32_t> sizes,
                                        uint32_t duration) {
    if (std::ranges::count(sizes, 0U) > 0) return AtomResult::InvalidState;
    return AppendSoundChunk(chunkOffset, sizes, duration);
}

AtomResult SampleTableAtom::AppendSoundChunk(uint64_t chunkOffset, std::span<const uint32_t> sizes,
                                             uint32_t duration) {
    // Room for the whole chunk is checked first, so that the loop cannot stop halfway with some
    // sizes entered.
    if (!TimeToSample || !SampleSizes.HasRoomFor(sizes.size())) return AtomResult::InvalidState;
    for (const uint32_t size : sizes) {
        if (const AtomResult result = SampleSizes.AppendSamples(size, 1); Failed(result)) {
            return result;
        }
    }
    const auto count = static_cast<uint32_t>(sizes.size());
    AppendChunkEntry(chunkOffset, count);
    TimeToSample->AppendSamples(count, duration);
    return AtomResult::Success;
}

AtomResult SampleTableAtom::AppendFrames(uint64_t chunkOffset, uint32_t count,
                                         uint32_t listedSize) {
    if (!TimeToSample) return AtomResult::InvalidState;
    const AtomResult result = AppendUntimedChunk(chunkOffset, count, listedSize);
    if (!Failed(result)) TimeToSample->AppendSamples(count, 1);
    return result;
}

AtomResult SampleTableAtom::AppendUntimedChunk(uint64_t chunkOffset, uint32_t count,
                                               uint32_t size) {
    const AtomResult result = SampleSizes.AppendSamples(size, count);
    // Refused sizes must leave the chunk tables as they were, or later samples would be looked up
    // in the wrong chunk.
    if (!Failed(result)) AppendChunkEntry(chunkOffset, count);
    return result;
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
