// What stands behind `VideoEncoder`. Nothing outside this folder includes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/video/encoder.h"

namespace ZARN::Platform {

/// A synchronous encoder on a library that returns at most one picture for each call.
class StepwiseEncoder : public VideoEncoder {
public:
    const std::vector<uint8_t>& GetConfiguration() const final { return configuration; }
    bool ProcessInput(std::span<const uint8_t> nv12, int64_t time) final;
    void EndOfStream() final { draining = true; }
    std::optional<EncodedPicture> ProcessOutput() final;

protected:
    explicit StepwiseEncoder(const EncoderSettings& settings)
        : lumaSize(size_t{settings.width} * settings.height) {}

    virtual std::optional<EncodedPicture> Encode(const uint8_t* nv12, int64_t time) = 0;
    /// The next of the delayed pictures; nothing after the last.
    virtual std::optional<EncodedPicture> Drain() = 0;

    const size_t lumaSize;
    std::vector<uint8_t> configuration;

private:
    std::optional<EncodedPicture> ready;
    bool draining = false;
};

std::unique_ptr<VideoEncoder> CreateH264Encoder(const EncoderSettings& settings);
std::unique_ptr<VideoEncoder> CreateHevcEncoder(const EncoderSettings& settings);

/// Opens a synchronous encoder.
using EncoderFactory = std::function<std::unique_ptr<VideoEncoder>()>;

/// Runs a synchronous encoder on a thread of its own, which opens it with `open` and closes it.
/// Throws what `open` threw.
std::unique_ptr<VideoEncoder> MakeAsynchronous(EncoderFactory open);

/// Appends a NAL unit that follows a 32-bit length, giving it a 16-bit length in its place.
void AppendParameterSet(std::vector<uint8_t>& record, std::span<const uint8_t> unit);

}  // namespace ZARN::Platform
