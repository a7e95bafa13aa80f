/*
 * Builds the formats with which tracks are added to a muxer and converts between microseconds and
 * a track's ticks. Each builder fills in one sample description and hands it to FormatOf, which
 * serialises it, so that a format carries finished bytes and not atoms. What FormatOf does not
 * know, such as the picture size or the PCM frame size, the builders set on its result.
 */
#include "movie/mux/track_format.h"

#include "movie/file/quicktime_file.h"
#include "movie/mux/stream_descriptor.h"

namespace ZARN::Movie {
namespace {

constexpr uint32_t kMicrosecondScale = 1'000'000;

TrackFormat FormatOf(FourCC mediaKind, std::string_view handlerName, uint32_t timeScale,
                     Polymorphic<SampleDescriptionOD> entry) {
    SampleDescriptionAtom descriptions(mediaKind);
    descriptions.Entries.push_back(std::move(entry));
    // Fills the first members of TrackFormat by position, so their order there matters; the rest
    // keep their defaults.
    return {mediaKind, std::string(handlerName), Serialize(descriptions), timeScale};
}

ColorAtom ColorAtomOf(const VideoColor& color) {
    ColorAtom atom;
    atom.ColorParamType = ColorAtom::kIndicesAndRange;
    atom.Indices = {color.primaries, color.transferFunction, color.matrix};
    atom.RangeFlags = color.fullRange ? ColorAtom::kFullRange : 0;
    return atom;
}

SoundSampleDescription PlainSound(FourCC format, uint32_t sampleRate, uint16_t channels) {
    SoundSampleDescription sound;
    sound.DataFormat = format;
    sound.Version = 0;
    sound.NumberOfChannels = channels;
    sound.SetSampleRate(sampleRate);
    return sound;
}

WaveAtom WaveOf(const PcmTrackOptions& options) {
    WaveAtom wave;
    wave.Format.DataFormat = options.format;
    // The same convention by which the demuxer reads the atom: 1 is little-endian.
    wave.Endian = EndianAtom(options.littleEndian ? 1 : 0);
    wave.Terminator = UnparsedAtom();
    return wave;
}

}  // namespace

int64_t TrackFormat::ToTicks(std::chrono::microseconds time) const {
    const int64_t ticks =
        RescaleSigned(time.count(), kMicrosecondScale, timeScale, Rounding::Nearest);
    if (frameDuration == 0) return ticks;
    // Snaps to whole frames. At a scale of 30000 with frames of 1001 ticks, 33333 microseconds are
    // 1000 ticks, which become 1001. The muxer converts durations here too, so one of 500 ticks,
    // less than half a frame, becomes 0.
    return RescaleSigned(ticks, frameDuration, 1, Rounding::Nearest) * frameDuration;
}

// Rounds down: 1001 ticks at 30000 are 33366 microseconds, which ToTicks still brings back to
// 1001.
std::chrono::microseconds TrackFormat::ToMicroseconds(int64_t ticks) const {
    return std::chrono::microseconds(
        RescaleSigned(ticks, timeScale, kMicrosecondScale, Rounding::Down));
}

TrackFormat VideoTrackFormat(const VideoTrackOptions& options) {
    VideoSampleDescription video;
    video.DataFormat = options.format;
    video.Width = options.width;
    video.Height = options.height;
    // MPEG-4 reserves these.
    video.Version = 0;
    video.Vendor = 0;
    video.SpatialQuality = 0;
    video.SetCompressorName("");

    // The format code alone decides: the configuration goes into an AVC atom for avc1 and into an
    // HEVC atom for any other code.
    if (options.format == "avc1"_cc) {
        video.AVCC.emplace(options.configuration);
    } else {
        video.HVCC.emplace(options.configuration);
    }
    if (options.color) video.Color = ColorAtomOf(*options.color);

    TrackFormat format = FormatOf(kVideoMedia, "Video", options.timeScale, video);
    format.width = options.width;
    format.height = options.height;
    format.frameDuration = options.frameDuration;
    return format;
}

TrackFormat AacTrackFormat(uint32_t sampleRate, uint16_t channels,
                           std::span<const uint8_t> configuration) {
    SoundSampleDescription sound = PlainSound("mp4a"_cc, sampleRate, channels);
    sound.SoundCompression.emplace(MakeAacDescriptor(configuration));
    // The sample rate serves as the time scale, so a tick is one sample of sound and an AAC frame
    // of 1024 samples lasts 1024 ticks.
    return FormatOf(kSoundMedia, "Sound", sampleRate, sound);
}

TrackFormat PcmTrackFormat(const PcmTrackOptions& options) {
    SoundSampleDescription sound = PlainSound(options.format, options.sampleRate, options.channels);
    // Worked out while the description is still the plain version 0; the fields of version 1 below
    // are filled from it.
    const uint32_t frameSize = sound.GetBytesPerFrame();
    if (frameSize == 0) throw MovieError(MovieError::Kind::Misuse, "not a PCM format");

    // These two codes state the byte order themselves. Other formats need the wave atom for it,
    // and with it version 1, whose packet is one channel's share of a frame: 6 bytes a frame in
    // stereo make 3.
    if (options.format != "sowt"_cc && options.format != "twos"_cc) {
        sound.Version = 1;
        sound.BytesPerPacket = frameSize / options.channels;
        sound.BytesPerFrame = frameSize;
        sound.Wave = WaveOf(options);
    }
    if (!options.spatialLayout.empty()) sound.SA3D.emplace(options.spatialLayout);

    TrackFormat format = FormatOf(kSoundMedia, "Sound", options.sampleRate, sound);
    format.pcmFrameSize = frameSize;
    return format;
}

// Telemetry is filed as metadata, so the demuxer does not hold it to the table checks that it
// makes for video and sound.
TrackFormat TelemetryTrackFormat(uint32_t timeScale) {
    return FormatOf(
        kMetadataMedia, TelemetryHandlerName, timeScale,
        KavriMetadataSampleDescription(KavriMetadataSampleDescription::kTelemetryFormat));
}

}  // namespace ZARN::Movie
