#pragma once

#include <optional>
#include <set>

#include "movie/atoms/media_headers.h"
#include "movie/atoms/references.h"
#include "movie/atoms/sample_table.h"
#include "movie/atoms/sound_description.h"
#include "movie/atoms/video_description.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

struct SoundChunkLayout {
    uint64_t chunkOffset = 0;
    uint64_t chunkBytes = 0;
    std::vector<uint32_t> sampleSizes;  ///< Empty for PCM frames.
};

struct DurationRange {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

struct PixelAspectRatio {
    uint32_t horizontal = 1;
    uint32_t vertical = 1;
};

struct TimecodeInfo {
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t framesPerSecond = 0;
    std::string reelName;
};

/// What can be asked about the samples of any track.
///
/// Each group of operations names the classes that answer it: video, sound, or base (timecode,
/// metadata and text). The others give `NotApplicable`, and so does an atom without the table or
/// description that the answer needs. Indices count from 0, and times are in the media's scale.
/// One thread at a time may locate sound samples.
class MediaInformationAtom : public ModelledAtom {
public:
    using TimeToSampleTable = TimeToSampleAtom::Table;
    using CompositionOffsetsTable = CompositionOffsetsAtom::Table;

    MediaInformationAtom() : MediaInformationAtom(kNone, 0) {}

    /// The media kind; 0 without a sample table.
    FourCC GetMediaType() const { return SampleTable ? SampleTable->MediaKind() : 0; }
    /// Success for video and sound.
    AtomResult CheckSupported() const;

    // ---- Any class ----
    bool HasSamples() const { return GetSampleCount().ValueOr(0) != 0; }
    Answer<uint32_t> GetSampleCount() const;
    Answer<uint32_t> GetChunkCount() const;

    // ---- Finding samples: video ----
    Answer<SampleLocation> LocateSample(uint64_t sample) const;
    Answer<LocationInChunk> LocateSampleInChunk(uint64_t sample) const;
    Answer<SampleLocation> LocateSampleAtTime(int64_t time) const;
    Answer<LocationInChunk> LocateSampleInChunkAtTime(int64_t time) const;
    Answer<uint32_t> GetSampleSize(uint32_t sample) const;

    // ---- Finding samples: sound ----
    /// For PCM; the size is that of a frame.
    Answer<SampleLocation> LocateSoundFrame(uint64_t frame) const;
    Answer<LocationInChunk> LocateSoundFrameInChunk(uint64_t frame) const;
    // These two warn on standard output of the empty samples in a chunk, the first time they meet
    // it.
    Answer<SoundChunkLayout> GetSoundChunkLayout(uint64_t chunkIndex) const;
    /// `Unavailable` for `twos` and `sowt`, which are found by frame.
    Answer<SampleLocation> LocateSoundSample(uint64_t sample) const;

    // ---- Finding samples: base ----
    Answer<LocationInChunk> LocateFirstSample() const { return LocateMetadataSampleInChunk(0); }
    Answer<SampleLocation> LocateTimecodeSample(uint64_t sample) const;
    Answer<LocationInChunk> LocateTimecodeSampleInChunk(uint64_t sample) const;
    Answer<SampleLocation> LocateMetadataSample(uint64_t sample) const;
    Answer<LocationInChunk> LocateMetadataSampleInChunk(uint64_t sample) const;

    // ---- Times: video and sound ----
    Answer<bool> IsSyncSample(uint32_t sample) const;
    /// The end of the track gives the sample count.
    Answer<uint32_t> GetSampleIndexAtTime(int64_t time) const;
    Answer<uint64_t> GetSampleTime(uint32_t sample) const;
    /// Video only.
    Answer<uint32_t> GetSampleDuration(uint32_t sample) const;
    Answer<DurationRange> GetSampleDurationRange() const;
    /// `Unavailable` for an empty table.
    Answer<uint32_t> GetMaxSampleDuration() const;

    // ---- Whole tables: video ----
    // Sound says `Unsupported` to most of these. Setting a table creates it, and appending to one
    // that is not there gives `Missing`. Without a sample table they succeed and do nothing.

    /// Numbers from 1. `Missing` when every sample is a sync sample.
    Answer<std::set<uint32_t>> GetSyncSamples() const;
    [[nodiscard]] AtomResult SetSyncSamples(const std::set<uint32_t>& numbers);
    /// `InvalidState`, with nothing changed, when a number is already there.
    [[nodiscard]] AtomResult AppendSyncSamples(const std::set<uint32_t>& numbers);

    Answer<CompositionOffsetsTable> GetCompositionOffsets() const;
    [[nodiscard]] AtomResult SetCompositionOffsets(const CompositionOffsetsTable& rows);
    [[nodiscard]] AtomResult AppendCompositionOffsets(const CompositionOffsetsTable& rows);

    Answer<Bytes> GetSampleDependencies() const;
    [[nodiscard]] AtomResult SetSampleDependencies(const Bytes& dependencies);
    [[nodiscard]] AtomResult AppendSampleDependencies(const Bytes& dependencies);

    /// Any class.
    Answer<TimeToSampleTable> GetTimeToSample() const;
    /// Video and base.
    [[nodiscard]] AtomResult SetTimeToSample(const TimeToSampleTable& rows);
    /// Merges only a single row into a table of a single row.
    [[nodiscard]] AtomResult AppendTimeToSample(const TimeToSampleTable& rows);

    // ---- The first description: video and sound ----
    Answer<FourCC> GetSampleFormat() const;

    // ---- The first description: video ----
    Answer<ColorParameters> GetColorParameters() const;
    // `Unavailable` without a colour atom.
    Answer<FourCC> GetColorParameterType() const;
    [[nodiscard]] AtomResult SetColorParameterType(FourCC type);
    Answer<PixelAspectRatio> GetPixelAspectRatio() const;

    // ---- The first description: sound ----
    Answer<uint32_t> GetChannelCount() const;
    /// 16.16 in a description of version 0 or 1, but whole frames a second in version 2.
    Answer<uint32_t> GetSampleRate() const;
    Answer<uint32_t> GetBytesPerPacket() const;
    Answer<uint16_t> GetBitsPerSample() const;
    Answer<uint32_t> GetVersion1BytesPerFrame() const;
    /// A `ByteOrder`, or whatever the `enda` atom says. `NotApplicable` when nothing says.
    Answer<uint16_t> GetSoundByteOrder() const;
    /// The payload of the unparsed child of that type or, without one, of the `esds` in `wave`.
    Answer<Bytes> GetSoundDescriptionChild(FourCC type) const;
    /// The `SA3D` atom; `Missing` without one.
    [[nodiscard]] AtomResult CopySoundDescription(SA3DAtom& out) const;

    // ---- The first description: timecode ----
    /// `InvalidState` for a base track of another kind.
    Answer<TimecodeInfo> GetTimecodeInfo() const;
    // `InvalidState` for a base atom without a sample table.
    Answer<uint32_t> GetTimecodeTimeScale() const;
    Answer<uint32_t> GetTimecodeFrameDuration() const;
    Answer<uint8_t> GetTimecodeFramesPerSecond() const;

    std::optional<HandlerReferenceAtom> HandlerReference;
    std::optional<DataInformationAtom> DataInformation;
    std::optional<SampleTableAtom> SampleTable;

protected:
    /// Bits, so that an operation can name the classes that answer it.
    enum Class : uint8_t { kNone = 0, kVideo = 1, kSound = 2, kBase = 4 };

    MediaInformationAtom(Class mediaClass, FourCC mediaKind)
        : ModelledAtom("minf"_cc), mediaClass(mediaClass), mediaKind(mediaKind) {}

    /// Lists what follows the header atom.
    void TransferCommonChildren(AtomStream& stream);

private:
    // Each is null unless the atom is of one of `classes` and has that part.
    const SampleTableAtom* TableOf(int classes) const;
    const TimeToSampleAtom* DurationsOf(int classes) const;
    template <typename Description>
    const Description* DescriptionOf(int classes) const;

    /// What an operation on a whole table says to a class that does not answer it.
    AtomResult Refusal() const;
    template <typename Edit>
    AtomResult EditTables(int classes, AtomResult refusal, Edit edit);
    template <typename Field>
    Answer<Field> TimecodeField(Field TimeCodeSampleDescription::*field) const;
    void WarnOfEmptySamples(const ChunkSamples& chunk) const;

    Class mediaClass;
    FourCC mediaKind;
    mutable std::set<uint64_t> chunksWarnedOf;
};

class VideoMediaInformationAtom final : public MediaInformationAtom {
public:
    VideoMediaInformationAtom() : MediaInformationAtom(kVideo, kVideoMedia) {}

    VideoMediaInformationHeaderAtom Header;

private:
    void Transfer(AtomStream& stream) override;
};

class SoundMediaInformationAtom final : public MediaInformationAtom {
public:
    SoundMediaInformationAtom() : MediaInformationAtom(kSound, kSoundMedia) {}

    SoundMediaInformationHeaderAtom Header;

private:
    void Transfer(AtomStream& stream) override;
};

/// Unlike the other two it parses without its header, and is then written with a default one.
class BaseMediaInformationAtom final : public MediaInformationAtom {
public:
    explicit BaseMediaInformationAtom(FourCC mediaKind) : MediaInformationAtom(kBase, mediaKind) {}

    BaseMediaInformationHeaderAtom Header;

private:
    void Transfer(AtomStream& stream) override;
};

/// An empty atom of the class for a media kind; none for a kind that is not modelled.
Polymorphic<MediaInformationAtom> MakeMediaInformation(FourCC mediaKind);

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
