// Samples through the decoder and the thumbnail generator. The first four bytes of an input choose
// the output, and the rest is the sample.

#include <string_view>

#include "codec/decoder/thumbnail.h"
#include "harness/fuzzer.h"
#include "support/decoding/decoding.h"
#include "support/odhd/encoding.h"
#include "support/tuples.h"

namespace ZARN::Fuzz {
namespace {

using namespace Codec;
using namespace Testing;

constexpr int kSize = 48;
constexpr size_t kChoices = 4;

constexpr uint8_t kFormats[] = {1,  2,  3,  7,  8,   9,   10,  12,  13,  16,  17,  30,  35, 36,
                                65, 66, 67, 68, 102, 103, 104, 120, 121, 123, 126, 128, 132};
constexpr uint8_t kResolutions[] = {1, 2, 3, 4, 8, 9};

std::vector<EncodedBytes> Stream(std::string_view code, const EncodeOptions& options) {
    const HostFrame frame = Paint(code, kSize, kSize * options.views, DetailedScene);
    return EncodePictures(std::vector(3, frame), options);
}

/// The short sample that asks for a group's second frame.
const EncodedBytes& SecondFrameSample() {
    static const EncodedBytes sample = Stream("YUY2", {.flags = ODHD_EncodeFlags::GroupsOfTwo})[2];
    return sample;
}

}  // namespace

std::vector<Bytes> Seeds() {
    using enum ODHD_EncodedFormat;
    using enum ODHD_EncodeFlags;
    constexpr uint32_t kUncompressed = 16 << 8 | 3;
    EncodeOptions framed;
    framed.metadata.globalMetadata =
        Tuples().Word("PF3D", 2).Float("ZOOM", 1.5F).Float("BLSH", 0.5F).Word("CHFP", 1).bytes;

    const std::pair<std::string_view, EncodeOptions> kinds[] = {
        {"YUY2", {}},
        {"YUY2", framed},
        {"YUY2", {.flags = Interlaced, .views = 2}},
        {"YUY2", {.flags = GroupsOfTwo}},
        {"v210", {.flags = GroupsOfTwo | Interlaced}},
        {"RG48", {.format = Rgb444}},
        {"b64a", {.format = Rgba4444}},
        {"BYR4", {.format = Bayer, .views = 2}},
        {"v210", {.quality = kUncompressed}},
        {"DPX0", {.format = Rgb444, .quality = kUncompressed}},
        {"BYR5", {.format = Bayer, .quality = kUncompressed}}};
    std::vector<Bytes> seeds;
    for (const auto& [code, options] : kinds) {
        Bytes seed = Stream(code, options)[1];
        seed.insert(seed.begin(), {4, 0, static_cast<uint8_t>(options.views > 1 ? 3 : 0), 2});
        seeds.push_back(seed);
    }
    return seeds;
}

void Run(std::span<const uint8_t> input) {
    if (input.size() < kChoices) return;
    const CodecPixelFormat format{kFormats[input[0] % std::size(kFormats)]};
    const DecodedResolution resolution{kResolutions[input[1] % std::size(kResolutions)]};
    const int slack = input[1] >> 6;
    const uint32_t channelWord = input[2] | input[3] << 8;

    TestDecoder decoder(kSize + slack, kSize + slack, format, resolution, channelWord != 0 ? 2 : 1);
    decoder.state.threadLimit = 1;
    decoder.state.colors.parameters.channelWordOverride = channelWord;
    decoder.Decode(input.subspan(kChoices));
    decoder.Decode(SecondFrameSample());

    Bytes thumbnail(256);
    CreateThumbnail(input.subspan(kChoices), thumbnail);
}

}  // namespace ZARN::Fuzz
