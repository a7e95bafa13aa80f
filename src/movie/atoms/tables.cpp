/*
 * Holds the tables of a track as rows, with running sums beside those that are searched by sample
 * or time. A change to a counted table calls `Update` with the first changed row, so that an
 * append does not add up the whole table again. Lookups then search the sums by halves. The sums
 * of durations, composition offsets and sizes have one item more than their rows, which is the
 * total; those of the chunks do not.
 */
#include "movie/atoms/tables.h"

#include <algorithm>
#include <utility>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

void TransferRow(AtomStream& stream, TimeToSampleTableEntry& row) {
    stream.Fields(row.SampleCount, row.SampleDuration);
}

void TransferRow(AtomStream& stream, CompositionOffsetsTableEntry& row) {
    stream.Fields(row.SampleCount, row.Offset);
}

void TransferRow(AtomStream& stream, SampleToChunkTableEntry& row) {
    stream.Fields(row.FirstChunk, row.SamplesPerChunk, row.SampleDescriptionID);
}

void TransferRow(AtomStream& stream, EditListTableEntry& row) {
    // The first two fields change width with the stream; the rate does not.
    stream.ShortOrLong(row.TrackDuration);
    stream.ShortOrLong(row.MediaTime);
    stream.Fields(row.MediaRate);
}

void TransferRow(AtomStream& stream, uint32_t& value) {
    stream.Fields(value);
}

void TransferRow(AtomStream& stream, uint64_t& chunkOffset) {
    stream.ShortOrLong(chunkOffset);
}

template <typename Row>
void TransferRows(AtomStream& stream, std::vector<Row>& rows, uint32_t count) {
    stream.Rows(rows, count, [](AtomStream& rowStream, Row& row) { TransferRow(rowStream, row); });
}

/// Adds a run of samples to a table of runs, and returns the index of the row that holds it.
template <typename Row, typename Value>
size_t AppendRun(std::vector<Row>& rows, Value Row::*value, const Row& run) {
    // A run whose count would pass 32 bits starts a new row, even with the same value. Either way
    // only the last row has changed, and its index is what `Update` needs.
    if (!rows.empty() && rows.back().*value == run.*value &&
        run.SampleCount <= kMax32 - rows.back().SampleCount) {
        rows.back().SampleCount += run.SampleCount;
    } else {
        rows.push_back(run);
    }
    return rows.size() - 1;
}

/// The index of the last of the ascending `items` that is at most `limit`; the first one must be.
template <typename Items, typename Key = std::identity>
size_t LastAtMost(const Items& items, uint64_t limit, Key key = {}) {
    // Steps back from the first item above `limit`. Among 0, 5, 5, 9 a limit of 5 gives index 2,
    // the last of the equals, so rows without samples are passed over. If the first item were
    // above `limit`, the index would wrap.
    return std::ranges::upper_bound(items, limit, std::less<uint64_t>(), key) - items.begin() - 1;
}

}  // namespace

template <typename Row>
void CountedTable<Row>::Assign(Table rows) {
    entries = std::move(rows);
    Update(0);
}

template <typename Row>
void CountedTable<Row>::Append(const Row& row) {
    entries.push_back(row);
    Update(entries.size() - 1);
}

template <typename Row>
void CountedTable<Row>::Transfer(AtomStream& stream) {
    // The same call writes this count or replaces it with the one read, which then says how many
    // rows follow.
    uint32_t count = NumberOfEntries();
    stream.Fields(count);
    TransferRows(stream, entries, count);
    if (stream.Reading()) Update(0);
}

// The members are defined in this source file, so each row type needs a line here, and a
// `TransferRow` above.
template class CountedTable<TimeToSampleTableEntry>;
template class CountedTable<CompositionOffsetsTableEntry>;
template class CountedTable<SampleToChunkTableEntry>;
template class CountedTable<EditListTableEntry>;
template class CountedTable<uint32_t>;
template class CountedTable<uint64_t>;

// ---- Durations ----

void TimeToSampleAtom::AppendSamples(uint32_t count, uint32_t duration) {
    Update(AppendRun(entries, &TimeToSampleTableEntry::SampleDuration, {count, duration}));
}

void TimeToSampleAtom::Update(size_t firstChanged) {
    starts.resize(entries.size() + 1);
    for (size_t row = firstChanged; row < entries.size(); ++row) {
        const auto [count, duration] = entries[row];
        // Time stops at `kMaxTicks` instead of wrapping, so the starts stay ascending and can be
        // searched. Rows of 3 samples of 10 and 2 of 5 start at sample 0, time 0 and sample 3,
        // time 30; the total is 5 samples, time 40.
        const uint64_t span = std::min(uint64_t{count} * duration, kMaxTicks - starts[row].time);
        starts[row + 1] = {starts[row].sample + count, starts[row].time + span};
    }
}

size_t TimeToSampleAtom::RowOf(uint64_t sample) const {
    return LastAtMost(starts, sample, &RowStart::sample);
}

uint64_t TimeToSampleAtom::StartOf(uint64_t sample) const {
    // The end of the last sample is asked for in this way, as `PresentationEnd` does.
    if (sample >= SampleCount()) return TotalDuration();
    const size_t row = RowOf(sample);
    const uint64_t within = (sample - starts[row].sample) * entries[row].SampleDuration;
    // Has the same cap as `Update`, so that no start lies past the total. In the rows traced
    // there, sample 4 starts at 30 + 1 * 5 = 35.
    return starts[row].time + std::min(within, kMaxTicks - starts[row].time);
}

uint32_t TimeToSampleAtom::DurationOf(uint64_t sample) const {
    return sample < SampleCount() ? entries[RowOf(sample)].SampleDuration : 0;
}

uint64_t TimeToSampleAtom::SampleAt(uint64_t time) const {
    if (time >= TotalDuration()) return SampleCount();
    const size_t row = LastAtMost(starts, time, &RowStart::time);
    // The row found starts at or before `time` and the next one after it, so its duration is not
    // 0. In the same rows, time 37 gives 3 + 7 / 5 = 4.
    return starts[row].sample + (time - starts[row].time) / entries[row].SampleDuration;
}

// ---- Composition offsets ----

void CompositionOffsetsAtom::AppendSamples(uint32_t count, int32_t offset) {
    Update(AppendRun(entries, &CompositionOffsetsTableEntry::Offset, {count, offset}));
}

void CompositionOffsetsAtom::Update(size_t firstChanged) {
    firstSamples.resize(entries.size() + 1);
    for (size_t row = firstChanged; row < entries.size(); ++row) {
        firstSamples[row + 1] = firstSamples[row] + entries[row].SampleCount;
    }
}

int32_t CompositionOffsetsAtom::OffsetOf(uint64_t sample) const {
    // The check keeps the search off the last item, the total, which has no row.
    return sample < SampleCount() ? entries[LastAtMost(firstSamples, sample)].Offset : 0;
}

bool CompositionOffsetsAtom::NeedsVersion1() const {
    return std::ranges::any_of(entries, [](const auto& row) { return row.Offset < 0; });
}

// ---- Sync samples ----

bool SyncSampleAtom::Contains(uint64_t sampleNumber) const {
    return std::binary_search(entries.begin(), entries.end(), sampleNumber);
}

void SyncSampleAtom::Transfer(AtomStream& stream) {
    CountedTable::Transfer(stream);
    // The rows are sorted by now, so any number listed twice has its equal beside it.
    if (stream.Reading()) stream.Require(std::ranges::adjacent_find(entries) == entries.end());
}

void SyncSampleAtom::Update(size_t firstChanged) {
    // A new number need only be compared with the one before it. After 4 and 9, adding 7 finds the
    // pair out of order and sorts the whole table, which `Contains` needs for its binary search.
    const size_t lastUnchanged = firstChanged > 0 ? firstChanged - 1 : 0;
    if (!std::ranges::is_sorted(std::span(entries).subspan(lastUnchanged))) {
        std::ranges::sort(entries);
    }
}

// ---- Chunks ----

void SampleToChunkAtom::AppendChunk(uint32_t samplesInChunk) {
    // A row stands for all chunks up to the next row. From chunk 1, chunks of 10, 10 and 4 samples
    // make two rows: 10 from chunk 1, and 4 from chunk 3.
    if (entries.empty() || entries.back().SamplesPerChunk != samplesInChunk) {
        Append({NextChunk, samplesInChunk, 1});
    }
    ++NextChunk;
}

void SampleToChunkAtom::Update(size_t firstChanged) {
    firstSamples.resize(std::min(firstSamples.size(), firstChanged));
    if (firstSamples.empty() && !entries.empty()) firstSamples.push_back(0);

    for (size_t row = firstSamples.size(); row < entries.size(); ++row) {
        const SampleToChunkTableEntry& previous = entries[row - 1];
        // Chunk numbers that go backwards end the sums early. `firstSamples` is then shorter than
        // `entries`, which the lookups take as a table they cannot use.
        if (entries[row].FirstChunk < previous.FirstChunk) break;
        const uint64_t chunks = entries[row].FirstChunk - previous.FirstChunk;
        // Rows of 10 samples from chunk 1, 4 from chunk 3 and 4 from chunk 6 start at samples 0,
        // 20 and 32.
        firstSamples.push_back(firstSamples.back() + chunks * previous.SamplesPerChunk);
    }
}

ChunkSamples SampleToChunkAtom::ChunkInRow(size_t row, uint64_t chunksBefore) const {
    const SampleToChunkTableEntry& entry = entries[row];
    return {entry.FirstChunk + chunksBefore,
            firstSamples[row] + chunksBefore * entry.SamplesPerChunk, entry.SamplesPerChunk};
}

Answer<ChunkSamples> SampleToChunkAtom::ChunkOf(uint64_t sample) const {
    if (entries.empty() || firstSamples.size() < entries.size()) return AtomResult::NotFound;
    const size_t row = LastAtMost(firstSamples, sample);
    // Guards the division below. Only the last row can get here with 0, as an earlier one shares
    // its first sample with the row after it, which the search prefers.
    if (entries[row].SamplesPerChunk == 0) return AtomResult::NotFound;
    return ChunkInRow(row, (sample - firstSamples[row]) / entries[row].SamplesPerChunk);
}

Answer<ChunkSamples> SampleToChunkAtom::ChunkNumbered(uint64_t chunk) const {
    if (entries.empty() || firstSamples.size() < entries.size()) return AtomResult::NotFound;
    // The first row may start above chunk 1, and the search needs a first item that is not above
    // `chunk`.
    if (chunk < entries.front().FirstChunk) return AtomResult::NotFound;
    const size_t row = LastAtMost(entries, chunk, &SampleToChunkTableEntry::FirstChunk);
    return ChunkInRow(row, chunk - entries[row].FirstChunk);
}

AtomResult ChunkOffsetAtom::Accept(const AtomHeader& header) const {
    if (header.HasZeroSize()) return AtomResult::Malformed;
    // Takes both types whatever `Type` says, while `Transfer` goes by `Type`; the two must agree
    // before the rows are read.
    const bool known = header.type == kShortType || header.type == kLongType;
    return known ? AtomResult::Success : AtomResult::WrongType;
}

void ChunkOffsetAtom::Transfer(AtomStream& stream) {
    stream.UseLongFields(Type == kLongType);
    CountedTable::Transfer(stream);
}

void ChunkOffsetAtom::Update(size_t firstChanged) {
    const auto isLong = [](uint64_t offset) { return offset > kMax32; };
    // One offset beyond 32 bits widens the whole table. Nothing here turns a long table back into
    // a short one.
    if (std::ranges::any_of(std::span(entries).subspan(firstChanged), isLong)) Type = kLongType;
}

// ---- Edits ----

AtomResult EditListAtom::AddEntry(uint64_t trackDuration, int64_t mediaTime, float rate) {
    // The list is built with a single edit; a second is refused.
    if (!entries.empty()) return AtomResult::Unavailable;
    // The rate is stored as 16.16, so 1.0 becomes 65,536.
    const uint64_t fixedRate = ToTicks(rate, kOne16_16, Rounding::Down);
    Append({trackDuration, mediaTime, static_cast<uint32_t>(std::min(fixedRate, kMax32))});
    return AtomResult::Success;
}

bool EditListAtom::NeedsVersion1() const {
    // One wide value is enough. A media time of -1 still fits the short form.
    return std::ranges::any_of(entries, [](const EditListTableEntry& row) {
        return row.TrackDuration > kMax32 || !std::in_range<int32_t>(row.MediaTime);
    });
}

// ---- Sizes ----

AtomResult SampleSizeAtom::AppendSample(uint32_t size) {
    return size == 0 ? AtomResult::NotFound : AppendSamples(size, 1);
}

AtomResult SampleSizeAtom::AppendSamples(uint32_t size, uint32_t count) {
    if (!HasRoomFor(count)) return AtomResult::InvalidState;
    if (count == 0) return AtomResult::Success;

    // While all sizes are equal, only `commonSize` is kept and `sizes` stays empty.
    if (sampleCount == 0) commonSize = size;
    if (commonSize == 0 || commonSize != size) {
        // The first size that differs, or a size of 0, ends that: the earlier samples are written
        // out and `commonSize` becomes 0. Three samples of 100 and then one of 40 give 100, 100,
        // 100, 40. This needs the old `sampleCount`, which is raised only below.
        sizes.resize(sampleCount, std::exchange(commonSize, 0));
        sizes.insert(sizes.end(), count, size);
        AddUpNewSizes();
    }
    sampleCount += count;
    return AtomResult::Success;
}

void SampleSizeAtom::AddUpNewSizes() {
    // `bytesBefore` starts as a single 0, so its length less one is the number of sizes already
    // added up.
    for (const uint32_t size : std::span(sizes).subspan(bytesBefore.size() - 1)) {
        bytesBefore.push_back(bytesBefore.back() + size);
        hasEmptySamples |= size == 0;
    }
}

uint64_t SampleSizeAtom::BytesIn(uint64_t firstSample, uint64_t count) const {
    if (commonSize != 0) return count * commonSize;
    // The caller must keep `firstSample + count` within the sample count. Sizes 10, 20, 30 have
    // sums 0, 10, 30, 60, so the last two take 60 - 10 = 50 bytes.
    return bytesBefore[firstSample + count] - bytesBefore[firstSample];
}

void SampleSizeAtom::Transfer(AtomStream& stream) {
    stream.Fields(commonSize, sampleCount);
    TransferRows(stream, sizes, commonSize == 0 ? sampleCount : 0);
    if (!stream.Reading()) return;

    // A failed read may leave fewer rows than the count says; with 0, lookups stay out of the
    // sums.
    if (!stream.Ok()) sampleCount = 0;
    bytesBefore = {0};
    bytesBefore.reserve(sizes.size() + 1);
    hasEmptySamples = false;
    AddUpNewSizes();
}

void SampleDependenciesAtom::Transfer(AtomStream& stream) {
    // Kept as it stands, without a count or rows.
    stream.Rest(Dependencies);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
