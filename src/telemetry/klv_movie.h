// Finds the telemetry in a movie. It reads only the few boxes that it needs, so it stands apart
// from the movie library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/file.h"
#include "telemetry/rational.h"

namespace ZARN::Telemetry {

/// In seconds.
struct PayloadTime {
    double start = 0;
    double end = 0;
};

/// 0/1 and 0 for a movie without video frames.
struct VideoTiming {
    Rational frameRate;       ///< Of the first video track's first frame.
    uint32_t frameCount = 0;  ///< Of the last video track.
};

/// The payloads of one movie, each a key-length-value stream. Closes the file with the object.
struct KlvMovieSource {
    struct Payload {
        uint64_t offset;
        uint64_t size;
    };

    Platform::File file;
    uint64_t fileSize = 0;
    std::vector<Payload> payloads;

    // In seconds.
    double duration = 0;
    double payloadDuration = 0;  ///< The mean, without a short last one; 0 when unknown.
    double editOffset = 0;

    VideoTiming video;
};

/// Indexes the samples of the track with this handler and sample entry, both given as `KlvKey`s.
/// Nothing if there is no such track or the file is malformed.
std::optional<KlvMovieSource> KlvMovieOpen(const std::string& path, uint32_t handlerType,
                                           uint32_t sampleEntryType);

/// Offers the KTLM box of the user data, if there is one, as the only payload.
std::optional<KlvMovieSource> KlvMovieOpenUserData(const std::string& path);

/// Of the track, in seconds; 1 for the user data.
float KlvMovieDuration(const KlvMovieSource& source);
VideoTiming KlvMovieVideoFrameRate(const KlvMovieSource& source);

uint32_t KlvMoviePayloadCount(const KlvMovieSource& source);
/// In bytes, as the movie claims it; 0 when the payload does not exist.
uint64_t KlvMoviePayloadSize(const KlvMovieSource& source, uint32_t index);

/// Empty when the payload does not exist or does not lie within the file.
std::vector<uint8_t> KlvMovieReadPayload(const KlvMovieSource& source, uint32_t index);

/// Nothing when the track has no timing.
std::optional<PayloadTime> KlvMoviePayloadTime(const KlvMovieSource& source, uint32_t index);

}  // namespace ZARN::Telemetry
