/*
 * Makes a one-eighth size picture of a sample by the cheapest route that its kind allows.
 * CreateThumbnail parses the header, fixes the size, checks the room and hands over to
 * MakeThumbnail, which picks the route. Compressed samples other than Bayer are read from their
 * lowpass bands through LowpassPicture. Payloads and Bayer samples go through a local decoder at
 * quarter size, from which every second pixel of every second row is taken. If memory for that
 * runs out, a Bayer sample falls back on its lowpass bands.
 */
#include "codec/decoder/thumbnail.h"

#include <algorithm>
#include <new>
#include <vector>

#include "codec/decoder/decoder.h"
#include "codec/decoder/sample/band_decoder.h"
#include "codec/decoder/sample/sample_info.h"
#include "codec/pixel/stores.h"
#include "codec/wavelet/memory.h"

namespace ZARN::Codec {
namespace {

using Bytes = std::span<const uint8_t>;

/// Calls `colourAt(x, y)` for 10-bit colours, which may overshoot.
void StorePixels(ThumbnailSize size, std::span<uint8_t> output, auto colourAt) {
    // Colours are clamped to 0 to 1023 and then moved to the top of 16 bits, so 1023 becomes
    // 65472. Unclamped, 1024 would already run past 16 bits.
    for (int y = 0; y < size.height; ++y) {
        StoreDeepRgbRow(
            CodecPixelFormat::Dpx0, &output[sizeof(uint32_t) * size.width * y], size.width,
            [&](int x) { return colourAt(x, y).ClampedTo(10).Map([](int v) { return v << 6; }); });
    }
}

/// The lowpass bands of the first three channels, read at 10 bits.
class LowpassPicture {
public:
    /// False if the sample has no bands of that size.
    bool Read(Bytes sample, const SampleInfo& info, ThumbnailSize size) {
        // A group's bands hold the sum of two frames.
        shift = info.singleFrame ? 4 : 5;
        for (int c = 0; c < 3; ++c) {
            widths[c] = ChannelWidth(info.encodedFormat, size.width, c);
            const auto coded = ReadLowpassBand({.width = widths[c], .height = size.height},
                                               sample.subspan(info.lowpassOffsets[c]));
            // An offset of 0 stands for a band that the sample lacks, so whatever was read there
            // is dropped.
            if (info.lowpassOffsets[c] == 0 || !coded) return false;
            bands[c].resize(static_cast<size_t>(widths[c]) * size.height);
            DecodeLowpassBand(*coded, 0, bands[c].data(), widths[c]);
        }
        return true;
    }

    // The bands are coded in the order green, red, blue, hence channel 1 comes first.
    Rgb RgbAt(int x, int y) const { return {Level(1, x, y), Level(0, x, y), Level(2, x, y)}; }

    // Luma is expanded from video range, with 64 as black: 940 with both chroma at 512 gives 876 *
    // 1192 >> 10 = 1019 for all three colours. Chroma has half the width, so two neighbouring
    // pixels share a sample.
    Rgb YuvAt(int x, int y) const {
        const int luma = (Level(0, x, y) - 64) * 1192;
        const int cr = Level(1, x / 2, y) - 512;
        const int cb = Level(2, x / 2, y) - 512;
        return {(luma + 1836 * cr) >> 10, (luma - 218 * cb - 547 * cr) >> 10,
                (luma + 2166 * cb) >> 10};
    }

    // Channels 1 and 2 hold half the distance of red and blue from green, centred on 512: green
    // 400 and channel 1 at 562 make a red of 400 + 2 * 50 = 500. The clamp comes here because four
    // of these colours are averaged later, and an overshoot would distort the mean.
    Rgb BayerAt(int x, int y) const {
        const int green = Level(0, x, y);
        return Rgb{green + 2 * (Level(1, x, y) - 512), green, green + 2 * (Level(2, x, y) - 512)}
            .ClampedTo(10);
    }

private:
    // Brings a coefficient down to 10 bits: 8192 >> 4 in a single frame and 16384 >> 5 in a group
    // both give 512.
    int Level(int c, int x, int y) const { return bands[c][y * widths[c] + x] >> shift; }

    std::array<std::vector<int16_t>, 3> bands;
    std::array<int, 3> widths{};
    int shift = 0;
};

bool FromLowpassBands(Bytes sample, const SampleInfo& info, ThumbnailSize size,
                      std::span<uint8_t> output) {
    const bool yuv = info.encodedFormat == EncodedFormat::Yuv422;
    // Relies on the order of the enum, as formats after Rgba4444 are turned away.
    if (info.encodedFormat > EncodedFormat::Rgba4444 || (yuv && size.width % 2 != 0)) return false;
    LowpassPicture picture;
    if (!picture.Read(sample, info, size)) return false;
    StorePixels(size, output,
                [&](int x, int y) { return yuv ? picture.YuvAt(x, y) : picture.RgbAt(x, y); });
    return true;
}

/// The bands have half the thumbnail's size. Its odd rows and columns lie between two of theirs.
bool FromBayerLowpassBands(Bytes sample, const SampleInfo& info, ThumbnailSize size,
                           std::span<uint8_t> output) {
    const ThumbnailSize cells{size.width / 2, (size.height + 1) / 2};
    LowpassPicture picture;
    if (!picture.Read(sample, info, cells)) return false;
    StorePixels(size, output, [&](int x, int y) {
        Rgb sum{};
        // At an even x both taps of a row fall into the same cell, at an odd one into two
        // neighbours: x = 3 reads cells 1 and 2. The limits keep the last column and row from
        // reaching past the bands.
        for (int i = 0; i < 4; ++i) {
            const Rgb colour = picture.BayerAt(std::min((x + i % 2) / 2, cells.width - 1),
                                               std::min((y + i / 2) / 2, cells.height - 1));
            sum = {sum.r + colour.r, sum.g + colour.g, sum.b + colour.b};
        }
        return sum.Map([](int total) { return total >> 2; });
    });
    return true;
}

/// Throws `std::bad_alloc`.
bool FromQuarterSize(Bytes sample, const SampleInfo& info, ThumbnailSize size,
                     std::span<uint8_t> output, BufferAllocator* allocator) {
    DecoderState decoder;
    if (!InitDecoder(nullptr, decoder, info.width, info.height, CodecPixelFormat::Dpx0,
                     DecodedResolution::Quarter)) {
        return false;
    }
    decoder.decodeFlags = DecodeFlags::Output;
    decoder.skipColorSetup = true;
    const ThumbnailSize quarter{decoder.output.width, decoder.output.height};
    const auto pitch = static_cast<ptrdiff_t>(sizeof(uint32_t)) * quarter.width;
    const AlignedBuffer buffer(allocator, quarter.Bytes());
    const std::span<uint8_t> picture = buffer.Bytes();
    if (!DecodeSample(decoder, sample, picture, pitch)) return false;

    for (int y = 0; y < size.height; ++y) {
        // Pixels are picked, not averaged, and copied as packed words. The thumbnail's size is
        // rounded up, so its edge may ask for too much: with 242 columns over a picture 482 wide,
        // the last one asks for column 482 and gets 481.
        const uint8_t* row = &picture[std::min(2 * y, quarter.height - 1) * pitch];
        for (int x = 0; x < size.width; ++x) {
            StoreWord(output.data(), y * size.width + x,
                      LoadWord<uint32_t>(row, std::min(2 * x, quarter.width - 1)));
        }
    }
    return true;
}

bool MakeThumbnail(Bytes sample, const SampleInfo& info, ThumbnailSize size,
                   std::span<uint8_t> output, BufferAllocator* allocator) {
    if (!info.uncompressed && info.encodedFormat != EncodedFormat::Bayer) {
        return FromLowpassBands(sample, info, size, output);
    }
    try {
        // Running out of memory is the one failure that leads to the second route. If the decoder
        // rejects the sample, the result is false at once.
        return FromQuarterSize(sample, info, size, output, allocator);
    } catch (const std::bad_alloc&) {
        return !info.uncompressed && FromBayerLowpassBands(sample, info, size, output);
    }
}

}  // namespace

std::optional<ThumbnailSize> CreateThumbnail(Bytes sample, std::span<uint8_t> output,
                                             BufferAllocator* allocator) {
    SampleInfo info;
    if (!ParseSampleHeader(sample, info, ParseFlags::ThreeLowpassBands)) return std::nullopt;
    // 1920 by 1080 becomes 240 by 135, which needs 240 * 135 * 4 = 129600 bytes of output.
    const ThumbnailSize size{(info.width + 7) / 8, (info.height + 7) / 8};
    const bool hasPicture = info.uncompressed || info.lowpassOffsets[0] != 0;
    if (!hasPicture || output.size() < size.Bytes()) return std::nullopt;
    return MakeThumbnail(sample, info, size, output, allocator) ? std::optional(size)
                                                                : std::nullopt;
}

size_t AppendThumbnail(Bytes sample, std::span<uint8_t> room, int /*mode*/) {
    // A failure yields the empty size, whose byte count is 0.
    return CreateThumbnail(sample, room).value_or(ThumbnailSize{}).Bytes();
}

}  // namespace ZARN::Codec
