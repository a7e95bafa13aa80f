// What the demuxer and the muxer share.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "movie/atoms/fourcc.h"
#include "movie/io/byte_cursor.h"

namespace ZARN::Movie {

/// How the demuxer and the muxer fail. `what()` says why, in words for a user.
class MovieError : public std::runtime_error {
public:
    enum class Kind {
        CannotOpen,
        Damaged,      ///< Not a movie, cut short, or unreadable.
        Unsupported,  ///< A sound movie that uses what the demuxer does not read.
        CannotWrite,
        Misuse,  ///< A bad argument, or a call at the wrong time.
    };

    MovieError(Kind kind, const std::string& message) : runtime_error(message), kind(kind) {}

    Kind kind;
};

/// All that the muxer needs to know of a track. The demuxer reports one too, so a track is passed
/// through by handing over its format, then its samples with their times.
struct TrackFormat {
    FourCC handlerType = 0;  ///< The media kind.
    std::string handlerName;
    Bytes sampleDescription;  ///< A whole `stsd` atom, which is written byte for byte.
    uint32_t timeScale = 0;   ///< Ticks in a second.

    // Video.
    uint16_t width = 0;
    uint16_t height = 0;
    /// When not 0, times given in microseconds are rounded to whole frames of this many ticks.
    uint32_t frameDuration = 0;

    /// For PCM, the bytes of one frame of all channels; 0 for everything else.
    uint32_t pcmFrameSize = 0;

    /// To the nearest tick, or frame.
    int64_t ToTicks(std::chrono::microseconds time) const;
    /// Rounded towards zero.
    std::chrono::microseconds ToMicroseconds(int64_t ticks) const;
};

/// The code points of ITU-T H.273. The defaults are BT.709 with limited range.
struct VideoColor {
    uint16_t primaries = 1;
    uint16_t transferFunction = 1;
    uint16_t matrix = 1;
    bool fullRange = false;

    bool operator==(const VideoColor&) const = default;
};

struct VideoTrackOptions {
    FourCC format = 0;  ///< `avc1`, `hvc1` or `hev1`.
    uint16_t width = 0;
    uint16_t height = 0;
    // The frame rate is the first over the second.
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    Bytes configuration;  ///< The payload of `avcC` or `hvcC`.
    std::optional<VideoColor> color = VideoColor();
};

struct PcmTrackOptions {
    FourCC format = "sowt"_cc;  ///< `sowt`, `twos`, `in24` or `in32`.
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    bool littleEndian = true;  ///< Only `in24` and `in32` have the choice.
    Bytes spatialLayout;       ///< The payload of `SA3D`; none for plain sound.
};

// The formats of the common tracks. The caller may change the handler's name.

TrackFormat VideoTrackFormat(const VideoTrackOptions& options);
/// `configuration` is the stream's AudioSpecificConfig.
TrackFormat AacTrackFormat(uint32_t sampleRate, uint16_t channels,
                           std::span<const uint8_t> configuration);
TrackFormat PcmTrackFormat(const PcmTrackOptions& options);
/// With the handler name and the format by which the camera's telemetry is found.
TrackFormat TelemetryTrackFormat(uint32_t timeScale);

}  // namespace ZARN::Movie
