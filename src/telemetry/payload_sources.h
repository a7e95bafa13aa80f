// The containers that hold telemetry, each as a numbered list of payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/klv_movie.h"

namespace ZARN::Telemetry {

enum class KTLMResult : uint32_t {
    Success = 0,
    NoPayload = 1,
    NotFound = 2,
    KeyNotRequested = 5,
    WrongMode = 11,    ///< For this kind of file.
    NoTelemetry = 12,  ///< The movie lacks the track.
    NoStream = 14,     ///< The payload lacks the key.
};

/// The start of a payload that has no place in time: that of a still, or the user data.
inline constexpr double KTLMUnknownTime = -999.0;

/// Has no payloads until it has been opened.
class PayloadSource {
public:
    virtual ~PayloadSource() = default;

    virtual uint32_t GetPayloadCount() const = 0;
    /// Empty if it cannot be read.
    virtual std::vector<uint8_t> ReadPayload(uint32_t index) const = 0;
    virtual PayloadTime GetPayloadTime(uint32_t index) const = 0;
};

/// A JPEG still, whose one payload is in its first APP6 segment.
class KTLMAssetSourceImage final : public PayloadSource {
public:
    /// `Success` or `NotFound`.
    KTLMResult Open(const std::string& path);

    uint32_t GetPayloadCount() const override { return payload ? 1 : 0; }
    std::vector<uint8_t> ReadPayload(uint32_t index) const override;
    PayloadTime GetPayloadTime(uint32_t /*index*/) const override { return {KTLMUnknownTime, 0}; }

private:
    std::optional<std::vector<uint8_t>> payload;
};

/// A movie's telemetry track, or its user data.
class KTLMAssetSourceVideo final : public PayloadSource {
public:
    // `Success` or `NoTelemetry`. A movie without the user data opens, and has no payload.
    KTLMResult Open(const std::string& path);
    KTLMResult OpenUserData(const std::string& path);

    uint32_t GetPayloadCount() const override;
    std::vector<uint8_t> ReadPayload(uint32_t index) const override;
    PayloadTime GetPayloadTime(uint32_t index) const override;

    /// In seconds.
    double GetDuration() const { return movie.duration; }
    /// Of the video; 0/1 and 0 when it has no timing.
    Rational GetFrameRate() const { return GetFrameCount() != 0 ? movie.videoRate : Rational(); }
    uint32_t GetFrameCount() const { return movie.videoFrameCount; }

private:
    KTLMResult Take(std::optional<KlvMovieSource> opened, bool isUserData);

    KlvMovieSource movie;
    bool userDataMode = false;
};

}  // namespace ZARN::Telemetry
