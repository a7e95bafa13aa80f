/*
 * Gathers where each sample lies in the output and when it is shown, and turns that into a
 * finished track atom on request. `Record` adds to lists of sizes, chunks, times and sync samples,
 * which must stay in step with each other. `MakeAtom` changes none of them and fills a new atom:
 * first the chunks, then the times, whose sum is the media's duration, and last the edits, which
 * need that duration.
 */
#include "movie/mux/track_recorder.h"

#include <algorithm>
#include <utility>

namespace ZARN::Movie {
namespace {

/// "und" in three letters of five bits.
constexpr uint16_t kUndeterminedLanguage = 0x55C4;
/// Some readers take in a chunk at a time.
constexpr uint64_t kLongestChunk = 1 << 20;

void Expect(bool condition, const char* otherwise) {
    if (!condition) throw MovieError(MovieError::Kind::Misuse, otherwise);
}

// A plain cast would wrap without notice; this throws `Misuse` instead. A gap of 4294967296 ticks,
// for one, does not fit the 32 bits of a sample's duration.
template <typename T>
T Narrowed(int64_t ticks) {
    Expect(std::in_range<T>(ticks), "the times of two samples are too far apart");
    return static_cast<T>(ticks);
}

/// An empty track in the manner of MPEG-4.
TrackAtom EmptyTrack(uint32_t trackId, const TrackFormat& format) {
    TrackAtom track = TrackAtom::Empty(trackId, format.handlerType, DataReferenceKind::Url);
    TrackHeaderAtom& header = track.TrackHeader;
    header.Flags.back() = TrackHeaderAtom::kEnabled | TrackHeaderAtom::kInMovie;
    header.Volume = format.handlerType == kSoundMedia ? kOne8_8 : 0;
    header.Width = format.width * kOne16_16;
    header.Height = format.height * kOne16_16;

    track.Media.MediaHeader.TimeScale = format.timeScale;
    track.Media.MediaHeader.Language = kUndeterminedLanguage;

    HandlerReferenceAtom& handler = *track.Media.HandlerReference;
    handler.ComponentType = 0;
    handler.ComponentManufacturer = 0;
    handler.SetComponentName(format.handlerName, HandlerReferenceAtom::NameForm::Terminated);

    if (auto* video =
            dynamic_cast<VideoMediaInformationAtom*>(track.Media.MediaInformation.Get())) {
        video->Header.GraphicsMode = 0;
        video->Header.OpColor = {};
    }
    return track;
}

}  // namespace

// `format` is declared before `descriptions`, so it is already filled when its handler type is
// read here. `trackFormat` has been moved from by then and must not be used.
TrackRecorder::TrackRecorder(TrackFormat trackFormat)
    : format(std::move(trackFormat)), descriptions(format.handlerType) {
    // `EnterEdits` rescales from this time scale, so 0 is refused before a sample can be recorded.
    Expect(format.timeScale != 0, "a track needs a time scale");
    SetSampleDescription(format.sampleDescription);
}

void TrackRecorder::SetSampleDescription(std::span<const uint8_t> description) {
    Expect(!Failed(descriptions.SetVerbatim(description)),
           "a sample description is one whole stsd");
}

void TrackRecorder::Record(uint64_t fileOffset, uint64_t size, const SampleTiming& timing) {
    constexpr auto kLatest = static_cast<int64_t>(kMaxTicks);
    const bool isPcm = format.pcmFrameSize != 0;
    // The size and the count are cast to 32 bits below, which relies on this limit.
    Expect(size <= kMax32, "a sample is too large");
    Expect(!isPcm || size % format.pcmFrameSize == 0, "PCM comes in whole frames");
    Expect(timing.presentationTime > -kLatest && timing.presentationTime < kLatest,
           "the time of a sample is out of range");

    // Each PCM frame counts as a sample: 4096 bytes in frames of 4 make 1024 samples. Other media
    // bring one sample of the whole size.
    const auto sampleSize = isPcm ? format.pcmFrameSize : static_cast<uint32_t>(size);
    const auto count = isPcm ? static_cast<uint32_t>(size / sampleSize) : 1;
    // Only PCM without bytes gets here. It leaves no trace, so the track still counts as empty,
    // whereas another format's sample of 0 bytes is recorded.
    if (count == 0) return;
    Expect(!Failed(sizes.AppendSamples(sampleSize, count)), "a track has too many samples");

    // A chunk ends where the file has something else in between, or once it holds 1 MiB. The
    // length is tested before the sample is added, so a chunk of 1048575 bytes still takes in the
    // next sample whole.
    if (chunks.empty() || fileOffset != chunkEnd ||
        chunkEnd - chunks.back().fileOffset >= kLongestChunk) {
        chunks.push_back({fileOffset});
    }
    chunks.back().samples += count;
    chunkEnd = fileOffset + size;

    // With reordered frames the last sample recorded need not be the last shown, and `EnterTimes`
    // wants the latter's duration. This must stand before `times` grows, or the first sample would
    // be compared with an unset one.
    if (times.empty() || timing.presentationTime >= lastShown.presentationTime) lastShown = timing;
    if (times.empty() || !isPcm) times.push_back(timing.presentationTime);
    // The size table already holds this sample, so its count is the sample's number, counted from
    // 1.
    if (timing.isSync && !isPcm) syncSamples.Append(sizes.NumberOfEntries());
}

/// The samples are decoded at the times at which they are shown, taken in ascending order and
/// brought forward just enough for every sample to be decoded before it is shown.
TrackRecorder::Span TrackRecorder::EnterTimes(SampleTableAtom& table) const {
    // One tick for each frame. Only the first time is used, so gaps between later PCM buffers do
    // not show in the track.
    if (format.pcmFrameSize != 0) {
        table.TimeToSample->AppendSamples(sizes.NumberOfEntries(), 1);
        return {times.front()};
    }

    std::vector<int64_t> ascending = times;
    std::ranges::sort(ascending);
    int64_t lead = 0;
    // Samples recorded with the times 0, 3, 1, 2 are decoded at 0, 1, 2, 3. The third and fourth
    // would come one tick late, so the lead is 1 and the offsets become 1, 3, 0, 0.
    for (size_t i = 0; i < times.size(); ++i) lead = std::max(lead, ascending[i] - times[i]);

    uint32_t duration = format.frameDuration;
    for (size_t i = 1; i < times.size(); ++i) {
        duration = Narrowed<uint32_t>(ascending[i] - ascending[i - 1]);
        table.TimeToSample->AppendSamples(1, duration);
    }
    // No later sample tells how long the last one lasts. Its own duration counts first, then the
    // gap before it, and for a single sample the format's frame duration.
    table.TimeToSample->AppendSamples(1, lastShown.duration != 0 ? lastShown.duration : duration);

    // Without a lead the samples were recorded in the order shown, and each offset would be 0.
    if (lead > 0) {
        CompositionOffsetsAtom& offsets = table.CompositionOffsets.emplace();
        for (size_t i = 0; i < times.size(); ++i) {
            offsets.AppendSamples(1, Narrowed<int32_t>(times[i] - ascending[i] + lead));
        }
    }
    // A track without this table has sync samples only, so it is left out when it would list each
    // sample.
    if (syncSamples.NumberOfEntries() < times.size()) table.SyncSamples = syncSamples;
    return {ascending.front(), lead};
}

void TrackRecorder::EnterEdits(const Span& span, uint32_t movieTimeScale, TrackAtom& track) const {
    const uint64_t mediaDuration = track.Media.MediaHeader.Duration;
    // Media before time 0 is skipped by the edit. The limit keeps the subtraction below from
    // wrapping when the whole track lies before 0.
    const uint64_t hidden =
        std::min<uint64_t>(std::max<int64_t>(-span.firstTime, 0), mediaDuration);
    const uint64_t delay = Rescale(std::max<int64_t>(span.firstTime, 0), format.timeScale,
                                   movieTimeScale, Rounding::Nearest);
    // Rounded up, so that a coarser movie time scale does not cut off the end of the last sample.
    const uint64_t shown =
        Rescale(mediaDuration - hidden, format.timeScale, movieTimeScale, Rounding::Up);
    // With a first time of -1000 and a lead of 2, the edit starts at media time 1002.
    const int64_t mediaTime = span.lead + static_cast<int64_t>(hidden);

    track.TrackHeader.Duration = delay + shown;
    if (delay == 0 && mediaTime == 0) return;
    EditListAtom& edits = track.Edit.emplace().EditList.emplace();
    if (delay != 0) edits.Append({delay, EditListTableEntry::kEmpty});
    edits.Append({shown, mediaTime});
}

TrackAtom TrackRecorder::MakeAtom(uint32_t trackId, uint32_t movieTimeScale) const {
    TrackAtom track = EmptyTrack(trackId, format);
    SampleTableAtom& table = *track.SampleTable();
    table.SampleDescriptions = descriptions;
    if (IsEmpty()) return track;

    table.SampleSizes = sizes;
    for (const Chunk& chunk : chunks) {
        table.SampleToChunk.AppendChunk(chunk.samples);
        table.ChunkOffsets.AppendOffset(chunk.fileOffset);
    }
    const Span span = EnterTimes(table);
    // `EnterEdits` reads the duration back from the track, so it has to be set first.
    track.Media.MediaHeader.Duration = table.MediaDuration();
    EnterEdits(span, movieTimeScale, track);
    return track;
}

}  // namespace ZARN::Movie
