// Writes key-length-value telemetry, and bare movies and stills around it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Testing {

/// Each value in `size` bytes.
Bytes BigEndian(size_t size, const std::vector<int64_t>& values);

/// The repeat follows from the size of `payload`, which is padded.
Bytes KlvEntry(std::string_view key, char type, size_t structSize, const Bytes& payload);
Bytes KlvNest(std::string_view key, std::initializer_list<Bytes> children);
Bytes KlvText(std::string_view key, std::string_view text);
/// Structures of `elements` numbers of any integer or floating-point type.
Bytes KlvNumbers(std::string_view key, char type, size_t elements,
                 const std::vector<double>& values);
/// A DEVC with an identity and these STRMs.
Bytes KlvDevice(std::initializer_list<Bytes> streams);

/// What the camera records for each frame. Quaternions are w, x, y, z.
struct FrameTelemetry {
    std::array<double, 4> cori{1, 0, 0, 0};
    std::array<double, 4> iori{1, 0, 0, 0};
    std::array<double, 3> grav{0, 1, 0};
};

/// A sample of the telemetry track: CORI, IORI and GRAV as scaled 16-bit integers.
Bytes KlvOrientationPayload(std::span<const FrameTelemetry> frames);
/// The content of `moov/udta/KTLM`.
Bytes KlvUserData(std::string_view projection = "EACO", std::string_view rate = "1");

/// A movie with just the boxes that the telemetry reader looks at. Its video is 30000/1001.
struct TelemetryMovie {
    std::vector<Bytes> payloads;  ///< Of 1.001 s each.
    Bytes userData;
    size_t payloadsPerChunk = 1;
    bool version1 = false;  ///< 64-bit times, and 64-bit offsets ahead of the sizes.
    Bytes moreTracks;       ///< After the telemetry track.

    Bytes Build() const;
};

/// With `KlvUserData` and a payload for every 30 frames.
TelemetryMovie OrientationMovie(std::span<const FrameTelemetry> frames);

/// The marker segments of a JPEG, without a picture.
Bytes TelemetryJpeg(const Bytes& payload);

}  // namespace ZARN::Testing
