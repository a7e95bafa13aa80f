/*
 * Answers questions about a track's samples by testing the atom's class and then the presence of
 * the needed part before reading the sample table. `TableOf` does both tests, `DurationsOf` and
 * `DescriptionOf` build on it, and `Ask` turns the null pointer they may give into
 * `NotApplicable`. Changes to whole tables go through `EditTables`, which has its own answers for
 * a wrong class and for a missing sample table. The subclasses differ here only in how strictly
 * they transfer their header, and `MakeMediaInformation` picks one by media kind. Locating sound
 * samples may also record a chunk in `chunksWarnedOf`, so those const methods change shared state.
 */
#include "movie/atoms/media_information.h"

#include <algorithm>
#include <cstdio>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

constexpr AtomResult kNotApplicable = AtomResult::NotApplicable;

/// The answer of `query` about `part`, or `NotApplicable` when there is no such part.
template <typename T, typename Part, typename Query, typename... Arguments>
Answer<T> Ask(const Part* part, Query query, Arguments... arguments) {
    if (!part) return kNotApplicable;
    // `std::invoke` lets `query` be a lambda, a member function or a pointer to a data member, so
    // `GetSampleFormat` can pass `&SampleDescriptionOD::DataFormat` and get the field's value.
    return std::invoke(query, *part, arguments...);
}

// Turns a place in a chunk into a place in the file and passes an error through unchanged. A chunk
// at 4096 with the sample 512 bytes into it gives 4608, and the size stays as it was.
Answer<SampleLocation> InFile(const Answer<LocationInChunk>& location) {
    if (!location) return location.Error();
    return SampleLocation{location->chunkOffset + location->offsetInChunk, location->size};
}

template <typename Table>
Table& Created(std::optional<Table>& table) {
    // A table that is already there is handed back rather than replaced, so the caller decides
    // what happens to its rows.
    return table ? *table : table.emplace();
}

template <typename Table, typename Rows>
AtomResult AppendRows(std::optional<Table>& table, const Rows& rows) {
    // Appending never creates a table, unlike the setters, which go through `Created`.
    if (!table) return AtomResult::Missing;
    for (const auto& row : rows) table->Append(row);
    return AtomResult::Success;
}

// Goes by the first description alone. A table without one gives false, so `LocateSoundSample`
// carries on with its other tests.
bool IsOnlyFoundByFrame(const SampleTableAtom& table) {
    const auto* description = table.SampleDescriptions.First<SampleDescriptionOD>();
    return description &&
           (description->DataFormat == "twos"_cc || description->DataFormat == "sowt"_cc);
}

}  // namespace

// ---- Layout ----

void MediaInformationAtom::TransferCommonChildren(AtomStream& stream) {
    stream.First(HandlerReference);
    stream.First(DataInformation);
    // `SampleTableAtom` takes the media kind when it is built, so the stream is given one made for
    // this atom's kind. `GetMediaType` later reads the kind back from the table.
    stream.First(SampleTable, SampleTableAtom(mediaKind));
}

void VideoMediaInformationAtom::Transfer(AtomStream& stream) {
    stream.Required(Header);
    TransferCommonChildren(stream);
}

void SoundMediaInformationAtom::Transfer(AtomStream& stream) {
    stream.Required(Header);
    TransferCommonChildren(stream);
}

void BaseMediaInformationAtom::Transfer(AtomStream& stream) {
    // `First` where video and sound use `Required`: this is what lets a base atom do without its
    // header.
    stream.First(Header);
    TransferCommonChildren(stream);
}

Polymorphic<MediaInformationAtom> MakeMediaInformation(FourCC mediaKind) {
    switch (mediaKind) {
        case kVideoMedia: return VideoMediaInformationAtom();
        case kSoundMedia: return SoundMediaInformationAtom();
        // These kinds share one class, so the kind has to be passed on; it reaches the sample
        // table through `TransferCommonChildren`.
        case kMetadataMedia:
        case kTextMedia:
        case kTimecodeMedia: return BaseMediaInformationAtom(mediaKind);
        // The result is empty here, so a caller must test it before use.
        default: return {};
    }
}

// ---- Who answers ----

const SampleTableAtom* MediaInformationAtom::TableOf(int classes) const {
    // The class is one bit and `classes` is a mask. With `kVideo | kSound`, which is 3, a base
    // atom gives 4 & 3 = 0 and so null. `kNone` is 0 and matches no mask at all.
    return (mediaClass & classes) != 0 && SampleTable ? &*SampleTable : nullptr;
}

// A result that is not null also proves that `SampleTable` is there. `GetSampleSize` and
// `GetMaxSampleDuration` rely on this when they use `SampleTable` without a test of their own.
const TimeToSampleAtom* MediaInformationAtom::DurationsOf(int classes) const {
    const SampleTableAtom* table = TableOf(classes);
    return table && table->TimeToSample ? &*table->TimeToSample : nullptr;
}

template <typename Description>
const Description* MediaInformationAtom::DescriptionOf(int classes) const {
    const SampleTableAtom* table = TableOf(classes);
    return table ? table->SampleDescriptions.First<Description>() : nullptr;
}

// Does not look for video, which would get `NotApplicable` too, so it only makes sense once the
// class is known not to answer.
AtomResult MediaInformationAtom::Refusal() const {
    return mediaClass == kSound ? AtomResult::Unsupported : kNotApplicable;
}

// The class is tested first, so a wrong class gets `refusal` whether or not it has a sample table.
// Without a sample table `edit` does not run: a base atom then says `NotApplicable`, while the
// others report success. Whatever `edit` returns is passed on as it is.
template <typename Edit>
AtomResult MediaInformationAtom::EditTables(int classes, AtomResult refusal, Edit edit) {
    if ((mediaClass & classes) == 0) return refusal;
    if (!SampleTable) return mediaClass == kBase ? kNotApplicable : AtomResult::Success;
    return edit(*SampleTable);
}

AtomResult MediaInformationAtom::CheckSupported() const {
    return (mediaClass & (kVideo | kSound)) != 0 ? AtomResult::Success : kNotApplicable;
}

Answer<uint32_t> MediaInformationAtom::GetSampleCount() const {
    return Ask<uint32_t>(TableOf(kVideo | kSound | kBase), &SampleTableAtom::SampleCount);
}

Answer<uint32_t> MediaInformationAtom::GetChunkCount() const {
    return Ask<uint32_t>(TableOf(kVideo | kSound | kBase),
                         [](const auto& table) { return table.ChunkOffsets.NumberOfEntries(); });
}

// ---- Finding samples ----

Answer<SampleLocation> MediaInformationAtom::LocateSample(uint64_t sample) const {
    return Ask<SampleLocation>(TableOf(kVideo), &SampleTableAtom::LocateSample, sample);
}

Answer<LocationInChunk> MediaInformationAtom::LocateSampleInChunk(uint64_t sample) const {
    return Ask<LocationInChunk>(TableOf(kVideo), &SampleTableAtom::LocateSampleInChunk, sample);
}

Answer<SampleLocation> MediaInformationAtom::LocateSampleAtTime(int64_t time) const {
    // `GetSampleIndexAtTime` answers for sound as well. Without this test a sound atom asked for a
    // time out of range would say `NotFound` instead of `NotApplicable`.
    if (mediaClass != kVideo) return kNotApplicable;
    const Answer<uint32_t> sample = GetSampleIndexAtTime(time);
    // At the very end of the track the index is the sample count, one past the last sample, and it
    // is left to `LocateSample` to answer for it.
    return sample ? LocateSample(*sample) : sample.Error();
}

Answer<LocationInChunk> MediaInformationAtom::LocateSampleInChunkAtTime(int64_t time) const {
    if (mediaClass != kVideo) return kNotApplicable;
    const Answer<uint32_t> sample = GetSampleIndexAtTime(time);
    return sample ? LocateSampleInChunk(*sample) : sample.Error();
}

Answer<uint32_t> MediaInformationAtom::GetSampleSize(uint32_t sample) const {
    // A size does not depend on durations, yet a video atom without a time-to-sample table is
    // turned away here. The test also guards the uses of `SampleTable` below.
    if (!DurationsOf(kVideo)) return kNotApplicable;
    if (sample >= SampleTable->SampleCount()) return AtomResult::NotFound;
    return SampleTable->SampleSizes.SizeOf(sample);
}

Answer<SampleLocation> MediaInformationAtom::LocateSoundFrame(uint64_t frame) const {
    return InFile(LocateSoundFrameInChunk(frame));
}

Answer<LocationInChunk> MediaInformationAtom::LocateSoundFrameInChunk(uint64_t frame) const {
    return Ask<LocationInChunk>(TableOf(kSound), &SampleTableAtom::LocateFrameInChunk, frame);
}

// Needs a sample table, and a chunk whose samples all lie within it; `GetSoundChunkLayout` checks
// that range before it calls.
void MediaInformationAtom::WarnOfEmptySamples(const ChunkSamples& chunk) const {
    const SampleSizeAtom& sizes = SampleTable->SampleSizes;
    // The order matters: a table without empty samples leaves `chunksWarnedOf` untouched.
    // Otherwise `insert` records the chunk, and its `second` is false when the chunk was met
    // before, which stops a repeated warning.
    if (!sizes.HasEmptySamples() || !chunksWarnedOf.insert(chunk.chunk).second) return;
    for (uint32_t i = 0; i < chunk.count; ++i) {
        if (sizes.SizeOf(chunk.firstSample + i) != 0) continue;
        // Both printed numbers count from 0, and the sample is counted within its chunk. If chunk
        // number 5 starts at sample 40 and sample 42 is empty, the line names sample 2 in chunk 4.
        std::printf("warning - zero-length audio sample detected (sample %d in chunk %d)\n",
                    static_cast<int>(i), static_cast<int>(chunk.chunk - 1));
    }
}

Answer<SoundChunkLayout> MediaInformationAtom::GetSoundChunkLayout(uint64_t chunkIndex) const {
    const SampleTableAtom* table = TableOf(kSound);
    if (!table) return kNotApplicable;
    if (chunkIndex >= table->ChunkOffsets.NumberOfEntries()) return AtomResult::NotFound;
    // `chunkIndex` counts from 0 but the sample-to-chunk table numbers chunks from 1, so index 0
    // asks for chunk 1. The offsets below are still read with the index from 0, which the test
    // above keeps in range.
    const Answer<ChunkSamples> chunk = table->SampleToChunk.ChunkNumbered(chunkIndex + 1);
    if (!chunk) return chunk.Error();

    SoundChunkLayout layout = {.chunkOffset = table->ChunkOffsets.Entries()[chunkIndex]};
    // A frame size other than 0 marks PCM, where the chunk's size is a plain product: 1024 frames
    // of 4 bytes make 4096. The sample count and the size table are not consulted on this path.
    if (const uint64_t frameSize = table->PcmFrameSize()) {
        layout.chunkBytes = chunk->count * frameSize;
        return layout;
    }

    // The chunk must lie wholly within the samples before any size is read. A chunk of 12 that
    // starts at sample 90 ends at 102, so with 100 samples it gives `NotFound`.
    if (chunk->firstSample + chunk->count > table->SampleCount()) return AtomResult::NotFound;
    WarnOfEmptySamples(*chunk);
    layout.chunkBytes = table->SampleSizes.BytesIn(chunk->firstSample, chunk->count);
    for (uint32_t i = 0; i < chunk->count; ++i) {
        layout.sampleSizes.push_back(table->SampleSizes.SizeOf(chunk->firstSample + i));
    }
    return layout;
}

Answer<SampleLocation> MediaInformationAtom::LocateSoundSample(uint64_t sample) const {
    const SampleTableAtom* table = TableOf(kSound);
    if (!table) return kNotApplicable;
    // Comes before the PCM test, so these formats are refused here even when their frame size is
    // known.
    if (IsOnlyFoundByFrame(*table)) return AtomResult::Unavailable;
    // For other PCM the sample number is taken as a frame number.
    if (table->PcmFrameSize() != 0) return LocateSoundFrame(sample);

    const Answer<ChunkSamples> chunk = table->SampleToChunk.ChunkOf(sample);
    // Chunk numbers count from 1, so a 0 here names no chunk and is reported as a mismatch of
    // counts.
    if (chunk && chunk->chunk == 0) return AtomResult::CountMismatch;
    const Answer<SampleLocation> location = InFile(table->LocateSampleInChunk(sample));
    if (location) WarnOfEmptySamples(*chunk);
    return location;
}

Answer<SampleLocation> MediaInformationAtom::LocateMetadataSample(uint64_t sample) const {
    return Ask<SampleLocation>(TableOf(kBase), &SampleTableAtom::LocateSample, sample);
}

Answer<LocationInChunk> MediaInformationAtom::LocateMetadataSampleInChunk(uint64_t sample) const {
    return Ask<LocationInChunk>(TableOf(kBase), &SampleTableAtom::LocateSampleInChunk, sample);
}

// The timecode and metadata calls give the same answers. Both test only for the base class and not
// for the media kind, so a text track answers them too.
Answer<SampleLocation> MediaInformationAtom::LocateTimecodeSample(uint64_t sample) const {
    return LocateMetadataSample(sample);
}

Answer<LocationInChunk> MediaInformationAtom::LocateTimecodeSampleInChunk(uint64_t sample) const {
    return LocateMetadataSampleInChunk(sample);
}

// ---- Times ----

Answer<bool> MediaInformationAtom::IsSyncSample(uint32_t sample) const {
    if (Failed(CheckSupported())) return kNotApplicable;
    // Without a sample table each sample counts as a sync sample.
    return !SampleTable || SampleTable->IsSyncSample(sample);
}

Answer<uint32_t> MediaInformationAtom::GetSampleIndexAtTime(int64_t time) const {
    const TimeToSampleAtom* durations = DurationsOf(kVideo | kSound);
    if (!durations) return kNotApplicable;
    const auto end = static_cast<int64_t>(durations->TotalDuration());
    // The end itself is allowed. With three samples of duration 10 the end is 30, so times 0 to 30
    // pass while -1 and 31 give `NotFound`; at 30 the answer is 3, the sample count. A total
    // duration of 0 has no answer for any time.
    if (end == 0 || time < 0 || time > end) return AtomResult::NotFound;

    const uint64_t sample = durations->SampleAt(time);
    // Tested before the cast, which would drop the high bits and give the index of some other
    // sample.
    if (sample > kMax32) return AtomResult::NotFound;
    return static_cast<uint32_t>(sample);
}

Answer<uint64_t> MediaInformationAtom::GetSampleTime(uint32_t sample) const {
    const TimeToSampleAtom* durations = DurationsOf(kVideo | kSound);
    // The index that `GetSampleIndexAtTime` gives for the end of the track is refused here, since
    // it equals the sample count. A missing table passes this test and gets `NotApplicable` from
    // `Ask`.
    if (durations && sample >= durations->SampleCount()) return AtomResult::NotFound;
    return Ask<uint64_t>(durations, &TimeToSampleAtom::StartOf, sample);
}

Answer<uint32_t> MediaInformationAtom::GetSampleDuration(uint32_t sample) const {
    const TimeToSampleAtom* durations = DurationsOf(kVideo);
    if (durations && sample >= durations->SampleCount()) return AtomResult::NotFound;
    return Ask<uint32_t>(durations, &TimeToSampleAtom::DurationOf, sample);
}

Answer<DurationRange> MediaInformationAtom::GetSampleDurationRange() const {
    return Ask<DurationRange>(DurationsOf(kVideo | kSound), [](const TimeToSampleAtom& durations) {
        // `std::ranges::minmax` must not be given an empty range, so an empty table gives a range
        // of 0 to 0.
        if (durations.Entries().empty()) return DurationRange();
        // Compares rows by duration and ignores how many samples each stands for. Rows of 5
        // samples at 100 and 1 sample at 40 give a range of 40 to 100.
        const auto [shortest, longest] =
            std::ranges::minmax(durations.Entries(), {}, &TimeToSampleTableEntry::SampleDuration);
        return DurationRange{shortest.SampleDuration, longest.SampleDuration};
    });
}

Answer<uint32_t> MediaInformationAtom::GetMaxSampleDuration() const {
    const Answer<DurationRange> range = GetSampleDurationRange();
    if (!range) return range.Error();
    // The range cannot tell an empty table from one whose durations are 0, so the table is looked
    // at again. A successful range proves that both atoms are there.
    if (SampleTable->TimeToSample->Entries().empty()) return AtomResult::Unavailable;
    return range->maximum;
}

// ---- Whole tables ----

Answer<std::set<uint32_t>> MediaInformationAtom::GetSyncSamples() const {
    if (mediaClass != kVideo) return Refusal();
    if (!SampleTable) return std::set<uint32_t>();
    if (!SampleTable->SyncSamples) return AtomResult::Missing;
    const std::vector<uint32_t>& numbers = SampleTable->SyncSamples->Entries();
    // The set drops any number that the table holds twice and puts the rest in ascending order.
    return std::set(numbers.begin(), numbers.end());
}

AtomResult MediaInformationAtom::SetSyncSamples(const std::set<uint32_t>& numbers) {
    return EditTables(kVideo, Refusal(), [&](SampleTableAtom& table) {
        // A set is walked in ascending order without repeats, so the table receives its numbers
        // that way.
        Created(table.SyncSamples).Assign({numbers.begin(), numbers.end()});
        return AtomResult::Success;
    });
}

AtomResult MediaInformationAtom::AppendSyncSamples(const std::set<uint32_t>& numbers) {
    return EditTables(kVideo, Refusal(), [&](SampleTableAtom& table) {
        const auto isThere = [&](uint32_t number) { return table.SyncSamples->Contains(number); };
        // All numbers are checked before the first is added, so a clash leaves the table as it
        // was. `isThere` uses the table without a test and must stay behind this one; a missing
        // table falls through to `AppendRows`, which says `Missing`.
        if (table.SyncSamples && std::ranges::any_of(numbers, isThere)) {
            return AtomResult::InvalidState;
        }
        return AppendRows(table.SyncSamples, numbers);
    });
}

auto MediaInformationAtom::GetCompositionOffsets() const -> Answer<CompositionOffsetsTable> {
    if (mediaClass != kVideo) return Refusal();
    // A missing table reads as an empty one, where `GetSyncSamples` says `Missing`.
    if (!SampleTable || !SampleTable->CompositionOffsets) return CompositionOffsetsTable();
    return SampleTable->CompositionOffsets->Entries();
}

AtomResult MediaInformationAtom::SetCompositionOffsets(const CompositionOffsetsTable& rows) {
    return EditTables(kVideo, Refusal(), [&](SampleTableAtom& table) {
        Created(table.CompositionOffsets).Assign(rows);
        return AtomResult::Success;
    });
}

AtomResult MediaInformationAtom::AppendCompositionOffsets(const CompositionOffsetsTable& rows) {
    return EditTables(kVideo, Refusal(), [&](SampleTableAtom& table) {
        return AppendRows(table.CompositionOffsets, rows);
    });
}

Answer<Bytes> MediaInformationAtom::GetSampleDependencies() const {
    if (mediaClass != kVideo) return Refusal();
    if (!SampleTable || !SampleTable->SampleDependencies) return Bytes();
    return SampleTable->SampleDependencies->Dependencies;
}

AtomResult MediaInformationAtom::SetSampleDependencies(const Bytes& dependencies) {
    return EditTables(kVideo, Refusal(), [&](SampleTableAtom& table) {
        Created(table.SampleDependencies).Dependencies = dependencies;
        return AtomResult::Success;
    });
}

AtomResult MediaInformationAtom::AppendSampleDependencies(const Bytes& dependencies) {
    // Sound gets `NotApplicable` here, not the `Unsupported` that `SetSampleDependencies` gives
    // it.
    return EditTables(kVideo, kNotApplicable, [&](SampleTableAtom& table) {
        if (!table.SampleDependencies) return AtomResult::Missing;
        Bytes& held = table.SampleDependencies->Dependencies;
        held.insert(held.end(), dependencies.begin(), dependencies.end());
        return AtomResult::Success;
    });
}

auto MediaInformationAtom::GetTimeToSample() const -> Answer<TimeToSampleTable> {
    if (mediaClass == kNone) return kNotApplicable;
    // Only a base atom reports the missing sample table; video and sound give an empty table for
    // it.
    if (mediaClass == kBase && !SampleTable) return AtomResult::Unsupported;
    // The atom's own class serves as the mask, so the class test passes for whichever class gets
    // this far.
    const TimeToSampleAtom* durations = DurationsOf(mediaClass);
    return durations ? durations->Entries() : TimeToSampleTable();
}

AtomResult MediaInformationAtom::SetTimeToSample(const TimeToSampleTable& rows) {
    return EditTables(kVideo | kBase, Refusal(), [&](SampleTableAtom& table) {
        Created(table.TimeToSample).Assign(rows);
        return AtomResult::Success;
    });
}

AtomResult MediaInformationAtom::AppendTimeToSample(const TimeToSampleTable& rows) {
    return EditTables(kVideo, kNotApplicable, [&](SampleTableAtom& table) {
        // The test for a missing table comes first, so that `AppendRows` can answer `Missing` and
        // the code below can use the table. Two rows added to a table of one, or one row added to
        // a table of two, also go through `AppendRows`.
        if (!table.TimeToSample || table.TimeToSample->NumberOfEntries() != 1 || rows.size() != 1) {
            return AppendRows(table.TimeToSample, rows);
        }
        table.TimeToSample->AppendSamples(rows.front().SampleCount, rows.front().SampleDuration);
        return AtomResult::Success;
    });
}

// ---- Video formats ----

Answer<FourCC> MediaInformationAtom::GetSampleFormat() const {
    return Ask<FourCC>(DescriptionOf<SampleDescriptionOD>(kVideo | kSound),
                       &SampleDescriptionOD::DataFormat);
}

Answer<ColorParameters> MediaInformationAtom::GetColorParameters() const {
    return Ask<ColorParameters>(DescriptionOf<VideoSampleDescription>(kVideo), [](auto& video) {
        // Without a colour atom this succeeds with default values, so `GetColorParameterType` is
        // the call that shows whether the atom is there.
        return video.Color ? video.Color->Indices : ColorParameters();
    });
}

Answer<FourCC> MediaInformationAtom::GetColorParameterType() const {
    const auto* video = DescriptionOf<VideoSampleDescription>(kVideo);
    if (!video) return kNotApplicable;
    if (!video->Color) return AtomResult::Unavailable;
    return video->Color->ColorParamType;
}

AtomResult MediaInformationAtom::SetColorParameterType(FourCC type) {
    const Answer<FourCC> present = GetColorParameterType();
    // A successful read proves that the sample table, the video description and its colour atom
    // all exist, which the chain below depends on.
    if (present) {
        SampleTable->SampleDescriptions.First<VideoSampleDescription>()->Color->ColorParamType =
            type;
    }
    return present.Error();
}

Answer<PixelAspectRatio> MediaInformationAtom::GetPixelAspectRatio() const {
    return Ask<PixelAspectRatio>(DescriptionOf<VideoSampleDescription>(kVideo), [](auto& video) {
        const PixelAspectAtom aspect = video.PixelAspect.value_or(PixelAspectAtom());
        return PixelAspectRatio{aspect.HorizontalSpacing, aspect.VerticalSpacing};
    });
}

// ---- Sound formats ----

Answer<uint32_t> MediaInformationAtom::GetChannelCount() const {
    return Ask<uint32_t>(DescriptionOf<SoundSampleDescription>(kSound),
                         &SoundSampleDescription::GetChannelCount);
}

Answer<uint32_t> MediaInformationAtom::GetSampleRate() const {
    return Ask<uint32_t>(DescriptionOf<SoundSampleDescription>(kSound), [](auto& sound) {
        // The caller must know the version to scale the result: 48000 frames a second is
        // 3145728000 in 16.16, but plain 48000 in version 2.
        return sound.Version == 2 ? sound.GetSampleRate() : sound.SampleRate;
    });
}

Answer<uint32_t> MediaInformationAtom::GetBytesPerPacket() const {
    return Ask<uint32_t>(DescriptionOf<SoundSampleDescription>(kSound), [](auto& sound) {
        if (sound.Version == 2) return sound.ConstBytesPerAudioPacket;
        // A stated packet size wins. Only when it is 0 is the size worked out, so two channels of
        // 2 bytes give 4.
        if (sound.BytesPerPacket != 0) return sound.BytesPerPacket;
        return sound.NumberOfChannels * sound.BytesPerSample;
    });
}

Answer<uint16_t> MediaInformationAtom::GetBitsPerSample() const {
    return Ask<uint16_t>(DescriptionOf<SoundSampleDescription>(kSound), [](auto& sound) {
        // The format settles the answer, whatever version or sample size the description states.
        if (sound.DataFormat == "in24"_cc) return uint16_t{24};
        return static_cast<uint16_t>(sound.Version == 2 ? sound.ConstBitsPerChannel
                                                        : sound.SampleSize);
    });
}

Answer<uint32_t> MediaInformationAtom::GetVersion1BytesPerFrame() const {
    const auto* sound = DescriptionOf<SoundSampleDescription>(kSound);
    if (!sound || sound->Version != 1) return kNotApplicable;
    return sound->BytesPerFrame;
}

Answer<uint16_t> MediaInformationAtom::GetSoundByteOrder() const {
    constexpr auto kLittle = static_cast<uint16_t>(ByteOrder::Little);
    constexpr auto kBig = static_cast<uint16_t>(ByteOrder::Big);

    const auto* sound = DescriptionOf<SoundSampleDescription>(kSound);
    if (!sound) return kNotApplicable;
    Answer<uint16_t> stated = kNotApplicable;
    if (sound->Wave && sound->Wave->Endian) stated = sound->Wave->Endian->Endian;

    // `sowt`, `twos` and `mp4a` have a fixed order and ignore `stated`. `lpcm` uses it and falls
    // back to little-endian, while `in24` and `in32` have no fallback and stay `NotApplicable`
    // without it.
    switch (sound->DataFormat) {
        case "sowt"_cc: return kLittle;
        case "twos"_cc:
        case "mp4a"_cc: return kBig;
        case "lpcm"_cc: return stated.ValueOr(kLittle);
        case "in24"_cc:
        case "in32"_cc: return stated;
        default: return kNotApplicable;
    }
}

Answer<Bytes> MediaInformationAtom::GetSoundDescriptionChild(FourCC type) const {
    const auto* sound = DescriptionOf<SoundSampleDescription>(kSound);
    if (!sound) return kNotApplicable;
    // An unparsed child of the requested type wins. The fallback below does not compare types, so
    // a caller can receive the `SoundCompression` payload for a type that is not present.
    if (sound->OtherAtoms.contains(type)) return sound->OtherAtoms.at(type).Data;
    if (!sound->Wave || !sound->Wave->SoundCompression) return AtomResult::NotFound;
    return sound->Wave->SoundCompression->Data;
}

AtomResult MediaInformationAtom::CopySoundDescription(SA3DAtom& out) const {
    const SampleTableAtom* table = TableOf(kSound);
    return table ? CopySoundDescriptionSA3D(table->SampleDescriptions, out) : kNotApplicable;
}

// ---- Timecode ----

Answer<TimecodeInfo> MediaInformationAtom::GetTimecodeInfo() const {
    // Tested apart from the description, so that a base table without a timecode description gives
    // `InvalidState` and an atom of another class `NotApplicable`.
    if (!TableOf(kBase)) return kNotApplicable;
    const auto* timecode = DescriptionOf<TimeCodeSampleDescription>(kBase);
    if (!timecode) return AtomResult::InvalidState;
    return TimecodeInfo{timecode->TimeScale, timecode->FrameDuration, timecode->NumberOfFrames,
                        timecode->Name ? timecode->Name->Name : ""};
}

// Its errors are the reverse of those of `GetTimecodeInfo`: a base atom without a sample table
// gives `InvalidState` here, and one whose table has no timecode description gives
// `NotApplicable`.
template <typename Field>
Answer<Field> MediaInformationAtom::TimecodeField(Field TimeCodeSampleDescription::*field) const {
    if (mediaClass == kBase && !SampleTable) return AtomResult::InvalidState;
    return Ask<Field>(DescriptionOf<TimeCodeSampleDescription>(kBase), field);
}

Answer<uint32_t> MediaInformationAtom::GetTimecodeTimeScale() const {
    return TimecodeField(&TimeCodeSampleDescription::TimeScale);
}

Answer<uint32_t> MediaInformationAtom::GetTimecodeFrameDuration() const {
    return TimecodeField(&TimeCodeSampleDescription::FrameDuration);
}

Answer<uint8_t> MediaInformationAtom::GetTimecodeFramesPerSecond() const {
    return TimecodeField(&TimeCodeSampleDescription::NumberOfFrames);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
