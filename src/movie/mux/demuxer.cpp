/*
 * Turns the atoms of a parsed movie into flat lists of samples, each with its place in the file
 * and its time. The constructor parses the header and passes each track atom to ReadTrack, which
 * describes the format, measures the frame rate of video, applies the edits and indexes the
 * samples last, because their times need the edit offset. One SampleBudget, as large as the file,
 * is shared by all tracks. Opening keeps only offsets and sizes; ReadSample later fetches the
 * bytes from there.
 */
#include "movie/mux/demuxer.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "movie/file/quicktime_file.h"
#include "movie/mux/stream_descriptor.h"

namespace ZARN::Movie {
namespace {

/// Keeps the bytes of one PCM "sample" few, however long the chunks are.
constexpr uint32_t kLongestPcmRun = 1 << 16;
/// For all tracks: more than a day at 240 frames a second.
constexpr uint64_t kMostSamples = 1 << 25;

[[noreturn]] void ThrowDamaged(const std::string& why) {
    throw MovieError(MovieError::Kind::Damaged, why);
}

[[noreturn]] void ThrowUnsupported(std::string_view why) {
    throw MovieError(MovieError::Kind::Unsupported, std::string(why));
}

// ---- Formats ----

void DescribeVideo(const VideoSampleDescription& video, DemuxedTrack& track) {
    track.format.width = video.Width;
    track.format.height = video.Height;
    if (video.Color && video.Color->HasIndices()) {
        const auto [primaries, transferFunction, matrix] = video.Color->Indices;
        track.color = {primaries, transferFunction, matrix,
                       (video.Color->RangeFlags & ColorAtom::kFullRange) != 0};
    }

    // Sets codec and configuration together, or neither: a track whose configuration atom is
    // absent stays TrackCodec::Other even if its format code is known.
    const auto take = [&](TrackCodec codec, FourCC configurationType) {
        if (!video.OtherAtoms.contains(configurationType)) return;
        track.codec = codec;
        track.configuration = video.OtherAtoms.at(configurationType).Data;
    };
    switch (video.DataFormat) {
        case "avc1"_cc:
        case "avc3"_cc: return take(TrackCodec::H264, "avcC"_cc);
        case "hvc1"_cc:
        case "hev1"_cc: return take(TrackCodec::HEVC, "hvcC"_cc);
        default: return;
    }
}

// The evidence is tried from the plainest to the vaguest: a format code that fixes the order, then
// the endian atom inside the wave atom, then the flags of lpcm. So lpcm with flags 0 is
// little-endian and with flags 2 big-endian, but an endian atom overrules both. Without any
// evidence the answer is big-endian.
bool IsLittleEndian(const SoundSampleDescription& pcm) {
    constexpr uint32_t kBigEndianFlag = 2;
    if (pcm.DataFormat == "sowt"_cc) return true;
    if (pcm.DataFormat == "twos"_cc) return false;
    if (pcm.Wave && pcm.Wave->Endian) return pcm.Wave->Endian->Endian == 1;
    return pcm.DataFormat == "lpcm"_cc && (pcm.FormatSpecificFlags & kBigEndianFlag) == 0;
}

void DescribeSound(const SoundSampleDescription& sound, DemuxedTrack& track) {
    // A description that states no rate falls back to the time scale, which ReadTrack has checked
    // is not 0.
    track.sampleRate = sound.GetSampleRate() != 0 ? sound.GetSampleRate() : track.format.timeScale;
    track.channels = sound.GetChannelCount();
    track.isSpatial = sound.SA3D.has_value();

    if (sound.IsPcm()) {
        track.codec = TrackCodec::Pcm;
        track.format.pcmFrameSize = sound.GetBytesPerFrame();
        track.isLittleEndian = IsLittleEndian(sound);
    } else if (const PayloadAtom* descriptor = sound.FindSoundCompression()) {
        // A descriptor that is damaged or not AAC leaves the codec at Other instead of failing the
        // whole movie.
        if (std::optional<Bytes> configuration = FindAacConfiguration(descriptor->Data)) {
            track.codec = TrackCodec::Aac;
            track.configuration = std::move(*configuration);
        }
    }
}

void Describe(const SampleDescriptionAtom& descriptions, std::span<const uint8_t> moov,
              DemuxedTrack& track) {
    const auto* first = descriptions.First<SampleDescriptionOD>();
    if (!first) return;
    track.dataFormat = first->DataFormat;
    // Position is used as an offset from the start of `moov`, so the span must be the very window
    // that the reader parsed. The bytes are copied as they stand, which keeps even the entries and
    // fields that are not modelled.
    const std::span<const uint8_t> raw = moov.subspan(descriptions.Position, descriptions.Size);
    track.format.sampleDescription.assign(raw.begin(), raw.end());

    if (const auto* video = descriptions.First<VideoSampleDescription>())
        DescribeVideo(*video, track);
    if (const auto* sound = descriptions.First<SoundSampleDescription>())
        DescribeSound(*sound, track);
}

/// Goes by the commonest duration, so that neither a gap nor an odd last frame changes the rate.
/// Where a coarse time scale makes the durations alternate, their mean tells more.
void MeasureFrameRate(const TimeToSampleAtom& durations, DemuxedTrack& track) {
    // Below this many ticks, a difference of one is too large a part of the duration to be taken
    // for rounding.
    constexpr uint32_t kShortestRoundedDuration = 8;
    constexpr uint64_t kAlternatingShare = 10;  // one in so many

    std::map<uint64_t, uint64_t> counts;
    for (const auto& [count, duration] : durations.Entries()) {
        if (duration != 0 && count != 0) counts[duration] += count;
    }
    if (counts.empty()) return;
    // The map is sorted and max_element returns the first of equals, so a tie goes to the shorter
    // duration.
    const auto [usual, usualCount] = *std::ranges::max_element(
        counts, [](const auto& a, const auto& b) { return a.second < b.second; });

    uint64_t numerator = track.format.timeScale;
    uint64_t denominator = usual;
    // Zero durations were left out above, so `usual` is at least 1 and the subtraction cannot
    // wrap. A neighbour that does not occur is inserted with a count of 0.
    const uint64_t shorter = counts[usual - 1];
    const uint64_t longer = counts[usual + 1];
    const uint64_t frames = usualCount + shorter + longer;
    // At 60 frames a second in a scale of 1000, 60 frames may be 40 of 17 ticks and 20 of 16. Then
    // 20 exceeds 60 / 10, the numerator becomes 1000 * 60 and the denominator 17 * 60 - 20 = 1000,
    // which reduces to 60/1 where 17 alone would give 1000/17. A single odd frame does not count,
    // however short the track. The limit on frames keeps the products within 64 bits.
    if (usual >= kShortestRoundedDuration && shorter + longer > 1 &&
        shorter + longer > frames / kAlternatingShare && frames <= kMostSamples) {
        numerator *= frames;
        denominator = usual * frames - shorter + longer;
    }

    const uint64_t divisor = std::max(std::gcd(numerator, denominator), uint64_t{1});
    // Is 1 while both reduced values fit in 32 bits. If the larger is 2^32, it is 2 and both are
    // halved, which keeps the ratio at the cost of the lowest bits.
    const uint64_t excess = std::max(numerator, denominator) / divisor / (kMax32 + 1) + 1;
    track.frameRateNumerator = static_cast<uint32_t>(numerator / divisor / excess);
    track.frameRateDenominator = static_cast<uint32_t>(denominator / divisor / excess);
}

// ---- Times ----

void ApplyEdits(const TrackAtom& atom, uint32_t movieTimeScale, DemuxedTrack& track) {
    const auto toTrackTicks = [&](uint64_t movieTicks) {
        return static_cast<int64_t>(
            Rescale(movieTicks, movieTimeScale, track.format.timeScale, Rounding::Nearest));
    };
    const SampleTableAtom& table = *atom.SampleTable();
    // Stands as it is when there is no edit list, or when all its edits are empty.
    track.duration = static_cast<int64_t>(table.PresentationEnd(table.SampleCount()));
    if (!atom.Edit || !atom.Edit->EditList) return;

    uint64_t delay = 0;
    const EditListAtom::Table& edits = atom.Edit->EditList->Entries();
    for (const EditListTableEntry& edit : edits) {
        if (edit.MediaTime < 0) {
            // Adds no more than what is left up to kMaxTicks, so a list of huge empty edits cannot
            // overflow the sum.
            delay += std::min(edit.TrackDuration, kMaxTicks - delay);
            continue;
        }
        // With a movie scale of 1000 and a track scale of 48000, an empty edit of 500 and then a
        // media time of 1024 give 1024 - 24000 = -22976. Media time 1024 is thus shown at 24000,
        // half a second in.
        track.editOffset = std::min<int64_t>(edit.MediaTime, kMaxTicks) - toTrackTicks(delay);
        track.duration = std::max<int64_t>(track.duration - track.editOffset, 0);

        const int64_t shown = toTrackTicks(edit.TrackDuration);
        // The length of the edit cuts the track only if no edit follows, since the later ones are
        // ignored and their media would be lost. A length of 0 sets no end.
        if (shown != 0 && &edit == &edits.back()) {
            track.duration = std::min(track.duration, toTrackTicks(delay) + shown);
        }
        return;
    }
}

// ---- Samples ----

/// A table with one size for all samples can claim billions of them in a few bytes. They are only
/// believed while the file has room for them.
class SampleBudget {
public:
    explicit SampleBudget(uint64_t fileSize) : bytesLeft(fileSize) {}

    // Both limits are compared before anything is subtracted, so the counters cannot wrap. What
    // one track takes is gone for those after it.
    void Take(uint64_t samples, uint64_t bytes) {
        if (bytes > bytesLeft) ThrowDamaged("the movie claims more samples than it has room for");
        if (samples > samplesLeft) ThrowUnsupported("the movie has too many samples");
        bytesLeft -= bytes;
        samplesLeft -= samples;
    }

private:
    uint64_t bytesLeft;
    uint64_t samplesLeft = kMostSamples;
};

void IndexSamples(const SampleTableAtom& table, SampleBudget& budget, DemuxedTrack& track) {
    const uint64_t count = table.SampleCount();
    const uint32_t frameSize = table.PcmFrameSize();
    // Without a PCM frame size each sample gets an entry of its own. For PCM the second limit
    // keeps a run's bytes within the 32 bits of DemuxedSample::size: frames of 4 bytes allow 65536
    // in a run, or 262144 bytes.
    const uint64_t longestRun =
        frameSize == 0 ? 1 : std::min<uint64_t>(kLongestPcmRun, kMax32 / frameSize);
    if (frameSize == 0) {
        // Must come before the reserve, or a false count could ask for a huge allocation.
        budget.Take(count, count * table.SampleSizes.SampleSize());
        track.samples.reserve(count);
    } else {
        // PCM is charged by full runs at one byte each, not by frames: 100000 frames at 65536 to a
        // run count as 1.
        budget.Take(count / longestRun, count / longestRun);
    }

    const TimeToSampleAtom& durations = *table.TimeToSample;
    uint64_t time = 0;
    for (uint64_t sample = 0; sample < count;) {
        const Answer<SampleRun> run = table.LocateRun(sample, longestRun);
        if (!run) ThrowDamaged("the tables of a track disagree");
        const uint64_t end = durations.StartOf(sample + run->count);
        const int32_t offset =
            table.CompositionOffsets ? table.CompositionOffsets->OffsetOf(sample) : 0;

        // A run takes the composition offset and sync flag of its first sample. Decoding time 1000
        // with an offset of 2000 and an edit offset of 2000 is shown at 1000.
        track.samples.push_back({
            .fileOffset = run->fileOffset,
            .presentationTime = static_cast<int64_t>(time) + offset - track.editOffset,
            .duration = static_cast<uint32_t>(std::min(end - time, kMax32)),
            .size = static_cast<uint32_t>(run->bytes),
            .isSync = table.IsSyncSample(sample),
        });
        // Goes on from the true end, not from the duration stored above, so a duration cut to 32
        // bits does not shift later samples.
        time = end;
        sample += run->count;
    }
}

DemuxedTrack ReadTrack(const TrackAtom& atom, uint32_t movieTimeScale,
                       std::span<const uint8_t> moov, SampleBudget& budget) {
    DemuxedTrack track = {.id = atom.TrackHeader.TrackID};
    track.format.handlerType = atom.MediaKind();
    track.format.timeScale = atom.Media.MediaHeader.TimeScale;
    if (const auto& handler = atom.Media.HandlerReference) {
        track.format.handlerName = handler->PlainName();
    }

    const bool isPlayed = atom.MediaKind() == kVideoMedia || atom.MediaKind() == kSoundMedia;
    const SampleTableAtom* table = atom.SampleTable();
    if (!table || !table->TimeToSample || track.format.timeScale == 0) {
        // Only video and sound must be complete. Another kind of track is still listed, with its
        // id and handler but no samples.
        if (isPlayed) ThrowDamaged("a track lacks its sample tables or its time scale");
        return track;
    }
    if (isPlayed) {
        if (table->ChangesFormat()) ThrowUnsupported("a track changes its format midway");
        const uint64_t timed = table->TimeToSample->SampleCount();
        // The time table may cover more samples than there are, but not fewer, and it may not time
        // samples when there are none: 100 timed for 99 passes, 99 for 100 does not.
        if (timed < table->SampleCount() || (timed > 0 && table->SampleCount() == 0)) {
            ThrowDamaged("the tables of a track disagree");
        }
    }

    Describe(table->SampleDescriptions, moov, track);
    if (atom.MediaKind() == kVideoMedia) MeasureFrameRate(*table->TimeToSample, track);
    ApplyEdits(atom, movieTimeScale, track);
    IndexSamples(*table, budget, track);
    return track;
}

}  // namespace

Demuxer::Demuxer(const std::filesystem::path& path) {
    if (Failed(file.OpenRead(path.string()))) {
        throw MovieError(MovieError::Kind::CannotOpen, "cannot open " + path.string());
    }

    QuickTimeFileReader reader;
    ByteCursor moov;
    // Other programs' movies may lack a file type.
    const MovieResult result =
        reader.Open(&file, moov, QuickTimeFileReader::FileTypeRule::Optional);
    if (result == MovieResult::NotAMovie) ThrowDamaged("not a movie, or one that was cut short");
    // A movie may fail to parse for the very feature that is not supported.
    if (const auto why = FindUnsupportedStorage(moov.Window())) ThrowUnsupported(*why);
    if (Failed(result)) ThrowDamaged("the movie's header is damaged");
    if (reader.moovSize > kMax32) ThrowUnsupported("the movie's header is too large");

    // Lives across the loop so that the tracks together cannot claim more than the file holds. If
    // one track throws, the constructor fails as a whole.
    SampleBudget budget(*file.GetSize());
    for (const TrackAtom& atom : reader.movie.Tracks) {
        tracks.push_back(
            ReadTrack(atom, reader.movie.MovieHeader.TimeScale, moov.Window(), budget));
    }
}

// Tracks may differ in time scale, so their durations are compared in microseconds. A movie
// without tracks yields 0.
std::chrono::microseconds Demuxer::Duration() const {
    std::chrono::microseconds longest{0};
    for (const DemuxedTrack& track : tracks) {
        longest = std::max(longest, track.format.ToMicroseconds(track.duration));
    }
    return longest;
}

void Demuxer::ReadSample(const DemuxedSample& sample, Bytes& bytes) const {
    // Checked before the buffer grows, so a sample past the end costs no allocation and leaves
    // `bytes` as it was.
    if (sample.fileOffset + sample.size > *file.GetSize()) {
        ThrowDamaged("the movie ends before its samples do");
    }
    bytes.resize(sample.size);
    // Reads at an explicit offset, so calls share no file position. A short read throws too, but
    // `bytes` has been resized by then.
    if (file.Handle().ReadAt(sample.fileOffset, bytes) != bytes.size()) {
        ThrowDamaged("a sample cannot be read");
    }
}

Bytes Demuxer::ReadSample(const DemuxedSample& sample) const {
    Bytes bytes;
    ReadSample(sample, bytes);
    return bytes;
}

}  // namespace ZARN::Movie
