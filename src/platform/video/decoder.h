// H.264 and HEVC decoders for 8-bit, progressive 4:2:0 pictures.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/video/video_codec.h"

namespace ZARN::Platform {

class DecoderBackend;
struct PlanarPicture;

/// The stream is damaged, or is not one that the decoder takes.
class DecoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// For a code point of ITU-T H.273; nothing for "unspecified" and for those that cameras do not
/// use.
std::optional<ColorMatrix> ColorMatrixFromCode(uint32_t code);

/// One coded picture. Times are in any unit.
struct AccessUnit {
    std::span<const uint8_t> data;  ///< NAL units that each follow their length.
    int64_t time = 0;
    int64_t duration = 0;
    int64_t earliestFollowing = 0;  ///< No later access unit has a time before this.
};

struct DecodedPicture {
    // As they were given with the access unit.
    int64_t time = 0;
    int64_t duration = 0;

    uint32_t width = 0;  ///< Cropped.
    uint32_t height = 0;
    ColorSpace colorSpace;  ///< As the bitstream signals it.

    std::vector<uint8_t> nv12;  ///< Without padding.
    GpuTexture texture;         ///< The same picture, from a decoder that has a device.

    std::array<PlanePixels, 2> Planes() const {
        return {{{nv12.data(), width}, {nv12.data() + size_t{width} * height, width}}};
    }
};

/// Access units go in in decoding order, and pictures come out in presentation order. No picture is
/// ever concealed or skipped: that throws `DecoderError`, as does any other failure.
///
/// One thread at a time may use a decoder. Any thread may release a picture, whose memory and
/// texture the decoder then uses again.
class PictureDecoder {
public:
    /// `configuration` is the payload of `avcC` or `hvcC`. H.264 is taken up to the High profile
    /// and level 5.2.
    static bool Accepts(VideoCodec codec, std::span<const uint8_t> configuration);

    /// With a `device`, pictures come as textures on it.
    PictureDecoder(VideoCodec codec, std::span<const uint8_t> configuration,
                   std::optional<GpuDevice> device = std::nullopt);
    ~PictureDecoder();

    /// Only when `ProcessOutput` has nothing.
    void ProcessInput(const AccessUnit& input);
    /// No more input follows; the pictures inside are to be completed.
    void EndOfStream();
    /// Null when more input is needed or, after `EndOfStream`, when all has been taken.
    std::shared_ptr<const DecodedPicture> ProcessOutput();

private:
    class Pool;

    void Receive(const PlanarPicture& planar);

    std::shared_ptr<Pool> pool;
    std::optional<GpuDevice> device;
    std::unique_ptr<DecoderBackend> backend;
    size_t lengthBytes = 0;

    std::optional<int64_t> firstTime;
    int64_t earliestFollowing = 0;
    std::multimap<int64_t, int64_t> awaited;  ///< Durations by time, of what has gone in.
    std::multimap<int64_t, std::shared_ptr<const DecodedPicture>> decoded;
};

}  // namespace ZARN::Platform
