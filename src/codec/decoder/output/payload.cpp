#include "codec/decoder/output/payload.h"

#include <algorithm>
#include <vector>

#include "codec/pixel/samples.h"
#include "codec/pixel/v210.h"

namespace ZARN::Codec {
namespace {

/// Unpacks one stored row into planes.
using RowLoader = std::function<void(const uint8_t* stored, int width, const PlaneRow& row)>;

struct StoredPicture {
    EncodedFormat format;
    int width, height;
    int precision;
    size_t rowBytes;
    RowLoader load;
    bool bottomUp = false;
};

void LoadV210(const uint8_t* stored, int width, const PlaneRow& row) {
    LoadV210Row(stored, width, 0, row[0], row[2], row[1]);
}

/// `colourAt(stored, x, 0 for red to 2 for blue)` gives the samples.
template <typename ColourAt>
RowLoader RgbLoader(ColourAt colourAt) {
    return [colourAt](const uint8_t* stored, int width, const PlaneRow& row) {
        for (int x = 0; x < width; ++x) {
            row[0][x] = static_cast<int16_t>(colourAt(stored, x, 1));
            row[1][x] = static_cast<int16_t>(colourAt(stored, x, 0));
            row[2][x] = static_cast<int16_t>(colourAt(stored, x, 2));
        }
    };
}

uint32_t DpxField(const uint8_t* stored, int x, int colour) {
    return __builtin_bswap32(LoadWord<uint32_t>(stored, x)) >> (22 - 10 * colour) & 0x3FF;
}

/// A row of cells is four runs of sites: first the high bytes of all, then their low halves.
uint16_t BayerSite(const uint8_t* stored, int width, int index, CodecPixelFormat input) {
    const uint8_t* low = stored + 4 * width;
    const int nibble = input == CodecPixelFormat::Bayer103
                           ? low[index / 32 * 16 + index % 16] >> (index % 32 < 16 ? 4 : 0)
                           : low[index / 2] >> (index % 2 * 4);
    return static_cast<uint16_t>(stored[index] << 4 | (nibble & 15));
}

/// The planes get two more bits than the sites, so that those can be had back exactly.
RowLoader BayerLoader(CodecPixelFormat input, MosaicPhase phase) {
    const MosaicPhase order = input == CodecPixelFormat::Byr5 ? phase : MosaicPhase::Rggb;
    return [input, order](const uint8_t* stored, int width, const PlaneRow& row) {
        constexpr int kMiddle = 8192;
        for (int x = 0; x < width; ++x) {
            const auto site = [&](int run) {
                return BayerSite(stored, width, run * width + x, input);
            };
            const MosaicCell cell = CellFromSites({site(0), site(1), site(2), site(3)}, order);
            const int greens = cell.firstGreen + cell.secondGreen;
            row[0][x] = static_cast<int16_t>(2 * greens);
            row[1][x] = static_cast<int16_t>(2 * cell.red - greens + kMiddle);
            row[2][x] = static_cast<int16_t>(2 * cell.blue - greens + kMiddle);
            row[3][x] = static_cast<int16_t>(2 * (cell.firstGreen - cell.secondGreen) + kMiddle);
        }
    };
}

/// Each sample of a smaller picture is the mean of four, from the top left quarter of its area.
void LoadReducedRow(const StoredPicture& picture, const std::array<const uint8_t*, 2>& stored,
                    int step, const PlaneRow& out) {
    const size_t width = picture.width;
    std::vector<int16_t> samples(2 * kMaxChannels * width);
    std::array<PlaneRow, 2> rows;
    for (size_t i = 0; i < 2 * kMaxChannels; ++i) rows[i % 2][i / 2] = &samples[i * width];
    for (int i = 0; i < 2; ++i) picture.load(stored[i], picture.width, rows[i]);

    for (int c = 0; c < ChannelCountOf(picture.format); ++c) {
        const int count = ChannelWidth(picture.format, picture.width / step, c);
        for (int x = 0; x < count; ++x) {
            const auto across = [&](const PlaneRow& row) {
                return row[c][x * step] + row[c][x * step + step / 2];
            };
            out[c][x] = static_cast<int16_t>((across(rows[0]) + across(rows[1]) + 2) >> 2);
        }
    }
}

std::optional<PlaneSource> SourceOf(const StoredPicture& picture, std::span<const uint8_t> bytes,
                                    PictureScale scale) {
    if (bytes.size() / picture.rowBytes < static_cast<size_t>(picture.height)) return std::nullopt;
    PlaneSource source{picture.format, scale.WidthOf(picture.width), scale.HeightOf(picture.height),
                       picture.precision};
    source.read = [=, height = source.height](int pair, int, const auto& rows, std::span<int16_t>) {
        const auto stored = [&](int y) {
            return &bytes[(picture.bottomUp ? picture.height - 1 - y : y) * picture.rowBytes];
        };
        const int rowStep = 1 << scale.halvings;
        const int step = scale.halfWidth ? 2 : rowStep;
        for (int y = 2 * pair; y < std::min(2 * pair + 2, height); ++y) {
            if (step == 1) {
                picture.load(stored(y), picture.width, rows[y % 2]);
            } else {
                LoadReducedRow(picture, {stored(y * rowStep), stored(y * rowStep + rowStep / 2)},
                               step, rows[y % 2]);
            }
        }
    };
    return source;
}

}  // namespace

std::optional<PlaneSource> PayloadSource(const SampleHeader& header,
                                         std::span<const uint8_t> payload, MosaicPhase phase,
                                         PictureScale scale) {
    const size_t width = header.width;
    const auto source = [&](int precision, size_t rowBytes, const RowLoader& load) {
        return SourceOf(
            {header.encodedFormat, header.width, header.displayHeight, precision, rowBytes, load},
            payload, scale);
    };
    switch (header.encodedFormat) {
        case EncodedFormat::Yuv422: return source(10, (width + 47) / 48 * 128, LoadV210);
        case EncodedFormat::Rgb444: return source(10, 4 * width, RgbLoader(DpxField));
        case EncodedFormat::Bayer:
            if (width % 8 != 0) return std::nullopt;
            return source(14, 6 * width, BayerLoader(header.inputFormat, phase));
        default: return std::nullopt;
    }
}

std::optional<PlaneSource> RawInputSource(std::span<const uint8_t> bytes, CodecPixelFormat format,
                                          int width, int height) {
    using enum CodecPixelFormat;
    const CodecPixelFormat base = BaseFormat(format);
    StoredPicture picture{EncodedFormat::Rgb444, width, height, 13, RowBytes(Rgb16, width)};
    if (base == Bgr8 || base == Bgra8) {
        picture.rowBytes = RowBytes(base, width);
        picture.bottomUp = IsBottomUp(format);
        picture.load =
            RgbLoader([size = base == Bgr8 ? 3 : 4](const uint8_t* stored, int x, int colour) {
                return stored[size * x + 2 - colour] << 5;
            });
    } else {
        picture.load =
            RgbLoader([shift = base == Rgb13 ? 0 : 3](const uint8_t* stored, int x, int colour) {
                return LoadWord<uint16_t>(stored, 3 * x + colour) >> shift;
            });
    }
    return SourceOf(picture, bytes, {});
}

}  // namespace ZARN::Codec
