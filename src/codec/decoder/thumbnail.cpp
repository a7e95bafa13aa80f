#include "codec/decoder/thumbnail.h"

#include <algorithm>
#include <vector>

#include "codec/decoder/decoder.h"
#include "codec/decoder/sample/band_decoder.h"
#include "codec/decoder/sample/sample_info.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

using Bytes = std::span<const uint8_t>;

void StorePixel(std::span<uint8_t> output, int index, int r, int g, int b) {
    const auto field = [](int value, int shift) {
        return static_cast<uint32_t>(ClampToBits(value, 10)) << shift;
    };
    StoreWord(output.data(), index, __builtin_bswap32(field(r, 22) | field(g, 12) | field(b, 2)));
}

bool FromLowpassBands(Bytes sample, const SampleInfo& info, ThumbnailSize size,
                      std::span<uint8_t> output) {
    const bool yuv = info.encodedFormat == EncodedFormat::Yuv422;
    if (info.encodedFormat > EncodedFormat::Rgba4444 || (yuv && size.width % 2 != 0)) return false;
    std::array<std::vector<int16_t>, 3> bands;
    for (int c = 0; c < 3; ++c) {
        const LowpassHeader header{.width = ChannelWidth(info.encodedFormat, size.width, c),
                                   .height = size.height};
        const auto coded = ReadLowpassBand(header, sample.subspan(info.lowpassOffsets[c]));
        if (info.lowpassOffsets[c] == 0 || !coded) return false;
        bands[c].resize(static_cast<size_t>(header.width) * header.height);
        DecodeLowpassBand(*coded, 0, bands[c].data(), header.width);
    }

    // A group's bands hold the sum of two frames.
    const int shift = info.singleFrame ? 4 : 5;
    const auto level = [&](int c, int i) { return bands[c][i] >> shift; };
    for (int i = 0; i < size.width * size.height; ++i) {
        if (!yuv) {
            StorePixel(output, i, level(1, i), level(0, i), level(2, i));
            continue;
        }
        const int y = (level(0, i) - 64) * 1192;
        const int cr = level(1, i / 2) - 512;
        const int cb = level(2, i / 2) - 512;
        StorePixel(output, i, (y + 1836 * cr) >> 10, (y - 218 * cb - 547 * cr) >> 10,
                   (y + 2166 * cb) >> 10);
    }
    return true;
}

bool FromQuarterSize(Bytes sample, const SampleInfo& info, ThumbnailSize size,
                     std::span<uint8_t> output) {
    DecoderState decoder;
    if (!InitDecoder(nullptr, decoder, info.width, info.height, CodecPixelFormat::Dpx0,
                     DecodedResolution::Quarter)) {
        return false;
    }
    decoder.decodeFlags = DecodeFlags::Output;
    decoder.skipColorSetup = true;
    const ThumbnailSize quarter{decoder.output.width, decoder.output.height};
    const auto pitch = static_cast<ptrdiff_t>(sizeof(uint32_t)) * quarter.width;
    std::vector<uint8_t> picture(quarter.Bytes());
    if (!DecodeSample(decoder, sample, picture, pitch)) return false;

    for (int y = 0; y < size.height; ++y) {
        const uint8_t* row = &picture[std::min(2 * y, quarter.height - 1) * pitch];
        for (int x = 0; x < size.width; ++x) {
            StoreWord(output.data(), y * size.width + x,
                      LoadWord<uint32_t>(row, std::min(2 * x, quarter.width - 1)));
        }
    }
    return true;
}

}  // namespace

std::optional<ThumbnailSize> CreateThumbnail(Bytes sample, std::span<uint8_t> output) {
    SampleInfo info;
    if (!ParseSampleHeader(sample, info)) return std::nullopt;
    const ThumbnailSize size{(info.width + 7) / 8, (info.height + 7) / 8};
    const bool hasPicture = info.uncompressed || info.lowpassOffsets[0] != 0;
    if (!hasPicture || output.size() < size.Bytes()) return std::nullopt;

    const bool needsDecoder = info.uncompressed || info.encodedFormat == EncodedFormat::Bayer;
    const bool made =
        (needsDecoder ? FromQuarterSize : FromLowpassBands)(sample, info, size, output);
    return made ? std::optional(size) : std::nullopt;
}

size_t AppendThumbnail(Bytes sample, std::span<uint8_t> room, int /*mode*/) {
    return CreateThumbnail(sample, room).value_or(ThumbnailSize{}).Bytes();
}

}  // namespace ZARN::Codec
