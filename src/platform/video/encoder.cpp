/*
 * Checks encoder settings against a table of level limits, opens the encoder that suits them, and
 * implements the stepping shared by libraries that return one picture per call. The check comes
 * before a library is opened. H.264 then works in the caller's thread, while HEVC is opened and
 * run on another.
 */
#include "platform/video/encoder.h"

#include <algorithm>
#include <utility>

#include "platform/video/encoder_backends.h"

namespace ZARN::Platform {
namespace {

struct LevelLimits {
    VideoCodec codec;
    uint32_t level;
    // In luma samples.
    uint64_t perPicture;
    uint64_t perSecond;
};

constexpr uint64_t kMacroblock = 16 * 16;

constexpr LevelLimits kLevels[] = {
    {VideoCodec::H264, 50, 22'080 * kMacroblock, 589'824 * kMacroblock},
    {VideoCodec::H264, 51, 36'864 * kMacroblock, 983'040 * kMacroblock},
    {VideoCodec::H264, 52, 36'864 * kMacroblock, 2'073'600 * kMacroblock},
    {VideoCodec::Hevc, 150, 8'912'896, 267'386'880},
    {VideoCodec::Hevc, 153, 8'912'896, 534'773'760},
    {VideoCodec::Hevc, 156, 8'912'896, 1'069'547'520},
    {VideoCodec::Hevc, 180, 35'651'584, 1'069'547'520},
};

bool Allows(const LevelLimits& limits, const EncoderSettings& settings) {
    // What counts is the coded size, which is a whole number of the smallest blocks.
    const uint64_t block = limits.codec == VideoCodec::H264 ? 16 : 8;
    // For H.264 a height of 1080 counts as 1088; for HEVC it stays 1080.
    const uint64_t width = (settings.width + block - 1) / block * block;
    const uint64_t height = (settings.height + block - 1) / block * block;
    const uint64_t side = std::max(width, height);
    // The bound on `side` comes first and keeps the products within 64 bits. The square limits
    // long, narrow pictures: at 8'912'896 samples no side may exceed 8440. The rate is
    // cross-multiplied, so 60000/1001 is compared without rounding.
    return side <= UINT16_MAX && side * side <= 8 * limits.perPicture &&
           width * height <= limits.perPicture &&
           width * height * settings.rateNumerator <= limits.perSecond * settings.rateDenominator;
}

}  // namespace

bool VideoEncoder::Accepts(const EncoderSettings& settings) {
    const EncoderProfile& wanted = settings.profile;
    const bool h264 = wanted.codec == VideoCodec::H264;
    const uint32_t smallest = h264 ? 2 : 32;  // An HEVC picture holds at least one coding tree.
    if (wanted.profile != (h264 ? kH264MainProfile : kHevcMainProfile)) return false;
    if (std::min(settings.width, settings.height) < smallest) return false;
    if (settings.width % 2 != 0 || settings.height % 2 != 0) return false;
    if (settings.rateNumerator == 0 || settings.rateDenominator == 0) return false;
    return std::ranges::any_of(kLevels, [&](const LevelLimits& limits) {
        return limits.codec == wanted.codec && limits.level == wanted.level &&
               Allows(limits, settings);
    });
}

std::unique_ptr<VideoEncoder> VideoEncoder::CreateSynchronous(const EncoderSettings& settings) {
    if (!Accepts(settings)) throw EncoderError("the level does not allow this size and rate");
    return settings.profile.codec == VideoCodec::H264 ? CreateH264Encoder(settings)
                                                      : CreateHevcEncoder(settings);
}

std::unique_ptr<VideoEncoder> VideoEncoder::Create(const EncoderSettings& settings) {
    if (settings.profile.codec == VideoCodec::H264) return CreateSynchronous(settings);
    // The settings are captured by value because the factory runs on the encoder's thread. A
    // refusal there still reaches this caller, as an exception from `MakeAsynchronous`.
    return MakeAsynchronous([settings] { return CreateSynchronous(settings); });
}

bool StepwiseEncoder::ProcessInput(std::span<const uint8_t> nv12, int64_t time) {
    // For 1920x1080 this is 2'073'600 / 2 * 3 = 3'110'400 bytes.
    if (draining || nv12.size() != lumaSize / 2 * 3) throw EncoderError("unexpected picture");
    if (ready) return false;
    // Stays empty while the library delays its output, and then the next picture is taken at once.
    ready = Encode(nv12.data(), time);
    return true;
}

std::optional<EncodedPicture> StepwiseEncoder::ProcessOutput() {
    // A picture left from the last input goes out before the delayed ones.
    if (!ready && draining) return Drain();
    return std::exchange(ready, std::nullopt);
}

void AppendParameterSet(std::vector<uint8_t>& record, std::span<const uint8_t> unit) {
    // Dropping the upper half of the big-endian length turns 00 00 00 1A into 00 1A, so a unit
    // must be shorter than 65'536 bytes.
    record.insert(record.end(), unit.begin() + 2, unit.end());
}

}  // namespace ZARN::Platform
