// The containers that hold telemetry, each as a numbered list of payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/big_endian.h"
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

/// Until a source has been opened, every number that it gives is 0.
class PayloadSource {
public:
    virtual ~PayloadSource() = default;

    virtual float GetDuration() const = 0;
    virtual uint32_t GetPayloadCount() const = 0;
    virtual uint64_t GetPayloadSize(uint32_t index) const = 0;
    virtual PayloadTime GetPayloadTime(uint32_t index) const = 0;
    /// Valid until the next read. Empty if the payload cannot be read.
    virtual ByteSpan ReadPayload(uint32_t index) = 0;
};

/// Takes the contents of the first APP6 segment out of a JPEG file.
class KTLMAssetSourceJPEGReader {
public:
    /// `Success` or `NotFound`. Does nothing once it has a payload. Keeps no file open.
    KTLMResult Open(const std::string& path);

    ByteSpan Payload() const { return payload ? ByteSpan(*payload) : ByteSpan(); }

private:
    std::optional<std::vector<uint8_t>> payload;
};

/// A still. It has one payload, which every index names.
class KTLMAssetSourceImage final : public PayloadSource {
public:
    KTLMResult Open(const std::string& path) { return reader.emplace().Open(path); }

    /// A still has no time line, and gives the size of its payload.
    float GetDuration() const override { return static_cast<float>(GetPayloadSize(0)); }
    uint32_t GetPayloadCount() const override { return reader ? 1 : 0; }
    uint64_t GetPayloadSize(uint32_t index) const override;
    PayloadTime GetPayloadTime(uint32_t index) const override;
    ByteSpan ReadPayload(uint32_t index) override;

private:
    std::optional<KTLMAssetSourceJPEGReader> reader;
};

/// Holds a movie open on its telemetry track or on its user data.
class KTLMAssetSourceMP4Reader {
public:
    // `Success` or `NoTelemetry`. A movie without the user data opens, and has no payload.
    KTLMResult Open(const std::string& path);
    KTLMResult OpenUserData(const std::string& path);
    void Close() { movie = {}; }

    /// Without payloads while none is open.
    const KlvMovieSource& Movie() const { return movie; }
    PayloadTime GetPayloadTime(uint32_t index) const;

private:
    KTLMResult Hold(std::optional<KlvMovieSource> opened);

    KlvMovieSource movie;
    bool userDataMode = false;
};

/// A movie's telemetry track, or its user data.
class KTLMAssetSourceVideo final : public PayloadSource {
public:
    KTLMResult Open(const std::string& path) { return reader.Open(path); }
    KTLMResult OpenUserData(const std::string& path) { return reader.OpenUserData(path); }
    void Close() { reader.Close(); }

    /// In seconds.
    float GetDuration() const override { return KlvMovieDuration(reader.Movie()); }
    uint32_t GetPayloadCount() const override { return KlvMoviePayloadCount(reader.Movie()); }
    uint64_t GetPayloadSize(uint32_t index) const override;
    PayloadTime GetPayloadTime(uint32_t index) const override;
    ByteSpan ReadPayload(uint32_t index) override;

    VideoTiming GetFrameRate() const { return KlvMovieVideoFrameRate(reader.Movie()); }

private:
    KTLMAssetSourceMP4Reader reader;
    std::vector<uint8_t> buffer;
};

}  // namespace ZARN::Telemetry
