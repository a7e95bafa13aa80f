#pragma once

#include <optional>
#include <string_view>

#include "movie/atoms/track.h"
#include "movie/atoms/user_data.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

class MovieHeaderAtom final : public QuickTimeAtomStandardToModificationTime {
public:
    MovieHeaderAtom() : QuickTimeAtomStandardToModificationTime("mvhd"_cc) {}

    uint32_t TimeScale = 0;  ///< Units in a second.
    uint64_t Duration = 0;
    uint32_t PreferredRate = kOne16_16;
    uint16_t PreferredVolume = kOne8_8;
    std::array<uint8_t, 10> Reserved = {};
    DisplayMatrix Matrix = kIdentityMatrix;
    uint32_t PreviewTime = 0;
    uint32_t PreviewDuration = 0;
    uint32_t PosterTime = 0;
    uint32_t SelectionTime = 0;
    uint32_t SelectionDuration = 0;
    uint32_t CurrentTime = 0;
    uint32_t NextTrackNumber = 1;  ///< The ID of the next new track.

private:
    void Transfer(AtomStream& stream) override;
    bool NeedsVersion1() const override { return HasLongTimes() || Duration > kMax32; }
};

struct VideoTrackSettings {
    uint16_t width = 0;
    uint16_t height = 0;
    PixelAspectRatio pixelAspect;
    uint16_t depth = 24;
    FourCC format = 0;
    FourCC vendor = 0;
    uint16_t version = 0;
    std::string compressorName;
    std::string handlerName;
};

struct SoundTrackSettings {
    uint16_t channels = 2;
    uint32_t bytesPerSample = 2;
    uint16_t bitsPerSample = 16;
    uint32_t sampleRate = 0;  ///< Also the track's time scale.
    FourCC format = 0;
    ByteOrder byteOrder = ByteOrder::Little;
};

struct TimecodeTrackSettings {
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t framesPerSecond = 0;
    // Where a player draws it, in pixels.
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t verticalOffset = 0;
};

/// A new movie is built by adding tracks, appending their samples in file order, and setting the
/// time range once. `n` counts the tracks of one media kind from 0; a track index counts all
/// tracks.
class MovieAtom final : public ModelledAtom {
public:
    MovieAtom() : ModelledAtom("moov"_cc) {}

    /// A movie without a track is `Malformed`, with the cursor behind its last child. The header
    /// and the user data stay as they are unless the movie has its own.
    AtomResult Parse(ByteCursor& cursor) override;

    // ---- Finding tracks and samples ----

    Answer<uint32_t> FindTrackIndex(FourCC mediaKind, uint32_t n) const;
    Answer<uint32_t> FindSoundTrack(uint32_t n) const { return FindTrackIndex(kSoundMedia, n); }
    Answer<uint32_t> FindMetadataTrack(uint32_t n) const;
    /// The `n` of every metadata track whose handler's name contains `name`.
    std::vector<uint32_t> FindMetadataTracksByName(std::string_view name) const;
    /// The index of the track that the first video track takes its timecode from, or
    /// `NotApplicable`.
    Answer<uint32_t> FindTimecodeTrack() const;

    // Null when there is none.
    const TrackAtom* FindTrack(FourCC mediaKind, uint32_t n) const;
    TrackAtom* FindTrack(FourCC mediaKind, uint32_t n);
    uint32_t CountTracks(FourCC mediaKind) const;

    Answer<SampleLocation> LocateVideoSample(uint32_t n, uint64_t sample) const;
    Answer<SampleLocation> LocateSoundSample(uint32_t n, uint64_t sample) const;
    Answer<SampleLocation> LocateMetadataSample(uint32_t n, uint64_t sample) const;

    // ---- Adding tracks ----

    /// Returns the track's `n`. `NotFound` when the picture has no width or height to show.
    Answer<uint32_t> AddVideoTrack(const VideoTrackSettings& settings);
    /// Returns the track's `n`. `NotFound` for a format other than `lpcm`, `fl32`, `in24`, `in32`,
    /// `twos`, `sowt` and `mp4a`.
    Answer<uint32_t> AddSoundTrack(const SoundTrackSettings& settings);
    /// Adds a telemetry track. `NotFound` when the name of a metadata track contains `handlerName`.
    [[nodiscard]] AtomResult AddMetadataTrack(std::string_view handlerName);
    /// For the first video track: `NotFound` without one, `NotApplicable` when it has a timecode.
    [[nodiscard]] AtomResult AddTimecodeTrack(const TimecodeTrackSettings& settings);

    // ---- Appending samples: one chunk a call ----
    // `NotFound` without such a track. After `InvalidState` nothing has changed.

    [[nodiscard]] AtomResult AddVideoSample(uint32_t n, uint64_t chunkOffset,
                                            std::span<const uint32_t> sizes, uint32_t duration);
    [[nodiscard]] AtomResult AddSoundSamples(uint32_t n, uint64_t chunkOffset,
                                             std::span<const uint32_t> sizes, uint32_t duration);
    [[nodiscard]] AtomResult AddSoundFrames(uint32_t n, uint64_t chunkOffset, uint32_t frameCount);
    [[nodiscard]] AtomResult AddMetadataSample(uint32_t n, uint64_t fileOffset, uint32_t size,
                                               uint32_t duration);
    /// Its duration comes with the time range. `NotApplicable` without a timecode track.
    [[nodiscard]] AtomResult AddTimecodeSample(uint64_t fileOffset, uint32_t size);

    // ---- The time range ----
    // These set the durations and edit lists so that `duration` seconds are shown from `start`
    // seconds into the media; a `duration` of 0 shows all. A second call gives `Unavailable`.

    /// Comes first, and makes `timeScale` that of the movie and of the video tracks that have none.
    /// `InvalidState` without a video track.
    [[nodiscard]] AtomResult SetVideoEditLists(uint32_t timeScale, double start, double duration);
    /// Removes the sound tracks without samples; `NotFound` when that leaves none.
    [[nodiscard]] AtomResult SetSoundTimeRange(double start, double duration);
    [[nodiscard]] static AtomResult SetSoundEditList(TrackAtom& track, uint32_t movieTimeScale,
                                                     double start, double duration);
    [[nodiscard]] AtomResult SetMetadataEditList(uint32_t n, uint32_t timeScale, double start,
                                                 double duration);
    /// Makes the one timecode sample last as long as the first video track is shown.
    [[nodiscard]] AtomResult SetTimecodeEditList(uint32_t timeScale);

    // ---- The timecode's description ----

    [[nodiscard]] AtomResult SetTimecodeDropFrame();
    [[nodiscard]] AtomResult ClearTimecodeDropFrame();
    [[nodiscard]] AtomResult SetTimecodeReelName(std::string_view name);

    MovieHeaderAtom MovieHeader;
    std::vector<TrackAtom> Tracks;
    std::optional<UserDataAtom> UserData;
    UnparsedAtoms OtherAtoms;

private:
    void Transfer(AtomStream& stream) override;
    TrackAtom& AddEmptyTrack(FourCC mediaKind, Polymorphic<SampleDescriptionOD> description);
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
