// The tables that describe a track's samples, and its edit list.
//
// Samples are counted from 0 here, except in the sync table, and chunks from 1. A table keeps
// running totals beside its rows, so no lookup walks them.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/atoms/atom.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

struct TimeToSampleTableEntry {
    uint32_t SampleCount = 0;
    uint32_t SampleDuration = 0;  ///< In the media's time scale.

    bool operator==(const TimeToSampleTableEntry&) const = default;
};

struct CompositionOffsetsTableEntry {
    uint32_t SampleCount = 0;
    int32_t Offset = 0;  ///< Presentation less decoding time; signed in files of either version.

    bool operator==(const CompositionOffsetsTableEntry&) const = default;
};

struct SampleToChunkTableEntry {
    uint32_t FirstChunk = 0;
    uint32_t SamplesPerChunk = 0;
    uint32_t SampleDescriptionID = 0;  ///< From 1.

    bool operator==(const SampleToChunkTableEntry&) const = default;
};

struct EditListTableEntry {
    /// The media time of an edit that shows nothing.
    static constexpr int64_t kEmpty = -1;

    uint64_t TrackDuration = 0;  ///< In the movie's time scale.
    int64_t MediaTime = 0;       ///< In the media's time scale.
    uint32_t MediaRate = kOne16_16;

    bool operator==(const EditListTableEntry&) const = default;
};

/// A count, then that many rows of one size.
template <typename Row>
class CountedTable : public QuickTimeAtomStandardToFlags {
public:
    using Table = std::vector<Row>;

    const Table& Entries() const { return entries; }
    uint32_t NumberOfEntries() const { return static_cast<uint32_t>(entries.size()); }

    void Assign(Table rows);
    void Append(const Row& row);

protected:
    explicit CountedTable(FourCC type) : QuickTimeAtomStandardToFlags(type) {}

    void Transfer(AtomStream& stream) override;
    /// Called when the rows from `firstChanged` on are new.
    virtual void Update([[maybe_unused]] size_t firstChanged) {}

    Table entries;
};

class TimeToSampleAtom final : public CountedTable<TimeToSampleTableEntry> {
public:
    TimeToSampleAtom() : CountedTable("stts"_cc) {}

    /// Lengthens the last row when it has this duration.
    void AppendSamples(uint32_t count, uint32_t duration);

    uint64_t SampleCount() const { return starts.back().sample; }
    uint64_t TotalDuration() const { return starts.back().time; }

    /// The sum of the durations before the sample; the total duration for one past the table.
    uint64_t StartOf(uint64_t sample) const;
    /// 0 for a sample past the table.
    uint32_t DurationOf(uint64_t sample) const;
    /// The first sample that ends after `time`; the sample count when none does.
    uint64_t SampleAt(uint64_t time) const;

private:
    struct RowStart {
        uint64_t sample = 0;
        uint64_t time = 0;
    };

    void Update(size_t firstChanged) override;
    size_t RowOf(uint64_t sample) const;

    std::vector<RowStart> starts = {{}};  // one more than there are rows
};

/// Written as version 1 when an offset is negative.
class CompositionOffsetsAtom final : public CountedTable<CompositionOffsetsTableEntry> {
public:
    CompositionOffsetsAtom() : CountedTable("ctts"_cc) {}

    /// Lengthens the last row when it has this offset.
    void AppendSamples(uint32_t count, int32_t offset);

    uint64_t SampleCount() const { return firstSamples.back(); }
    /// 0 for a sample past the table.
    int32_t OffsetOf(uint64_t sample) const;

private:
    void Update(size_t firstChanged) override;
    bool NeedsVersion1() const override;

    std::vector<uint64_t> firstSamples = {0};  // one more than there are rows
};

/// Sample numbers from 1, kept ascending. A file that repeats one does not parse.
class SyncSampleAtom final : public CountedTable<uint32_t> {
public:
    SyncSampleAtom() : CountedTable("stss"_cc) {}

    bool Contains(uint64_t sampleNumber) const;

private:
    void Transfer(AtomStream& stream) override;
    void Update(size_t firstChanged) override;
};

/// The samples of one chunk.
struct ChunkSamples {
    uint64_t chunk = 0;
    uint64_t firstSample = 0;
    uint32_t count = 0;
};

/// Its last row holds for all further chunks. Lookups give `NotFound` when the rows are not in the
/// order of their chunks.
class SampleToChunkAtom final : public CountedTable<SampleToChunkTableEntry> {
public:
    SampleToChunkAtom() : CountedTable("stsc"_cc) {}

    void AppendChunk(uint32_t samplesInChunk);

    Answer<ChunkSamples> ChunkOf(uint64_t sample) const;
    Answer<ChunkSamples> ChunkNumbered(uint64_t chunk) const;

    /// The number that `AppendChunk` gives next. Only the chunk offsets tell it after a parse.
    uint32_t NextChunk = 1;

private:
    void Update(size_t firstChanged) override;
    ChunkSamples ChunkInRow(size_t row, uint64_t chunksBefore) const;

    std::vector<uint64_t> firstSamples;  // one for each row, up to the first that is out of order
};

/// `stco`, or `co64` from the first offset that needs it. Another type parses as `WrongType`.
class ChunkOffsetAtom final : public CountedTable<uint64_t> {
public:
    static constexpr FourCC kShortType = "stco"_cc;
    static constexpr FourCC kLongType = "co64"_cc;

    ChunkOffsetAtom() : CountedTable(kShortType) {}

    void AppendOffset(uint64_t offset) { Append(offset); }

private:
    AtomResult Accept(const AtomHeader& header) const override;
    void Transfer(AtomStream& stream) override;
    void Update(size_t firstChanged) override;
};

class EditListAtom final : public CountedTable<EditListTableEntry> {
public:
    EditListAtom() : CountedTable("elst"_cc) {}

    /// Adds the list's only edit; `Unavailable` when it has one.
    [[nodiscard]] AtomResult AddEntry(uint64_t trackDuration, int64_t mediaTime, float rate);

private:
    bool NeedsVersion1() const override;
};

/// Holds one size for as long as all samples have it, and a list from then on.
class SampleSizeAtom final : public QuickTimeAtomStandardToFlags {
public:
    SampleSizeAtom() : QuickTimeAtomStandardToFlags("stsz"_cc) {}

    /// `NotFound` for a size of 0.
    [[nodiscard]] AtomResult AppendSample(uint32_t size);
    /// Takes any size. `InvalidState`, with nothing changed, when the count would overflow.
    [[nodiscard]] AtomResult AppendSamples(uint32_t size, uint32_t count);
    bool HasRoomFor(uint64_t count) const { return count <= kMax32 - sampleCount; }

    uint32_t NumberOfEntries() const { return sampleCount; }
    /// The size of every sample, or 0 when they are listed.
    uint32_t SampleSize() const { return commonSize; }
    const std::vector<uint32_t>& Entries() const { return sizes; }
    bool HasEmptySamples() const { return hasEmptySamples; }

    // The samples must be in the table.
    uint32_t SizeOf(uint64_t sample) const { return commonSize ? commonSize : sizes[sample]; }
    uint64_t BytesIn(uint64_t firstSample, uint64_t count) const;

private:
    void Transfer(AtomStream& stream) override;
    void AddUpNewSizes();

    uint32_t commonSize = 0;
    uint32_t sampleCount = 0;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> bytesBefore = {0};  // one more than there are sizes
    bool hasEmptySamples = false;
};

class SampleDependenciesAtom final : public QuickTimeAtomStandardToFlags {
public:
    SampleDependenciesAtom() : QuickTimeAtomStandardToFlags("sdtp"_cc) {}

    Bytes Dependencies;  ///< One byte for each sample.

private:
    void Transfer(AtomStream& stream) override;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
