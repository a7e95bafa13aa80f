#include "codec/decoder/output/payload.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// Of the planes of a stored picture. It leaves room for the mean of four 10-bit samples.
constexpr int kPrecision = 13;
constexpr int kRowsPerItem = 16;
constexpr Rgb10Packing kStoredRgb = *Rgb10Packing::Of(Dpx0);

/// Unpacks one stored row into planes.
using RowLoader = std::function<void(const uint8_t* stored, int width, const PlaneRow& row)>;

struct StoredPicture {
    EncodedFormat format;
    int width, height;
    size_t rowBytes;
    RowLoader load;
    bool bottomUp = false;
};

void LoadV210(const uint8_t* stored, int width, const PlaneRow& row) {
    const auto plane = [&](int c) { return reinterpret_cast<uint16_t*>(row[c]); };
    UnpackRowV210ToPlanar16(stored, plane(0), plane(2), plane(1), width);
    for (int c = 0; c < 3; ++c) {
        const int count = ChannelWidth(EncodedFormat::Yuv422, width, c);
        for (uint16_t& sample : std::span(plane(c), count)) sample >>= 16 - kPrecision;
    }
}

/// `colourAt(stored, x)` gives the samples.
RowLoader RgbLoader(auto colourAt) {
    return [colourAt](const uint8_t* stored, int width, const PlaneRow& row) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = colourAt(stored, x);
            row[0][x] = static_cast<int16_t>(colour.g);
            row[1][x] = static_cast<int16_t>(colour.r);
            row[2][x] = static_cast<int16_t>(colour.b);
        }
    };
}

Rgb DpxColour(const uint8_t* stored, int x) {
    return kStoredRgb.Unpack(LoadWord<uint32_t>(stored, x)).Map([](int level) {
        return level >> (16 - kPrecision);
    });
}

/// A row of cells is four runs of sites: first the high bytes of all, then their low halves.
uint16_t BayerSite(const uint8_t* stored, int width, int index, CodecPixelFormat input) {
    const uint8_t* low = stored + 4 * width;
    const int nibble = input == Bayer103
                           ? low[index / 32 * 16 + index % 16] >> (index % 32 < 16 ? 4 : 0)
                           : low[index / 2] >> (index % 2 * 4);
    return static_cast<uint16_t>((stored[index] << 4 | (nibble & 15)) << (kPrecision - 12));
}

RowLoader SiteLoader(CodecPixelFormat input, MosaicPhase phase) {
    const MosaicPhase order = input == Byr5 ? phase : MosaicPhase::Rggb;
    return [input, order](const uint8_t* stored, int width, const PlaneRow& row) {
        for (int x = 0; x < width; ++x) {
            const auto site = [&](int run) {
                return BayerSite(stored, width, run * width + x, input);
            };
            const MosaicCell cell = CellFromSites({site(0), site(1), site(2), site(3)}, order);
            const std::array sites = ArrangeCell(cell, MosaicPhase::Rggb);
            for (int c = 0; c < kMaxChannels; ++c) row[c][x] = static_cast<int16_t>(sites[c]);
        }
    };
}

/// In place, from sites of 13 bits, of which the lowest is 0.
void SitesToDifferences(const PlaneRow& row, int width) {
    constexpr int kMiddle = 1 << (kPrecision - 1);
    for (int x = 0; x < width; ++x) {
        const auto site = [&](int c) { return row[c][x] >> 1; };
        const int greens = site(1) + site(2);
        const std::array planes = {greens, ((2 * site(0) - greens) >> 1) + kMiddle,
                                   ((2 * site(3) - greens) >> 1) + kMiddle,
                                   site(1) - site(2) + kMiddle};
        for (int c = 0; c < kMaxChannels; ++c) row[c][x] = static_cast<int16_t>(planes[c]);
    }
}

/// Reads a stored picture at a scale. A sample of a smaller picture is the mean of four, from the
/// top left of its area; in a mosaic it is just the first of them.
class StoredRows {
public:
    StoredRows(StoredPicture picture, std::span<const uint8_t> bytes, PictureScale scale)
        : picture(std::move(picture)),
          bytes(bytes),
          rowStep(1 << scale.halvings),
          columnStep(scale.halfWidth ? 2 : rowStep) {}

    void operator()(const RowRequest& request) const {
        const int end = std::min(2 * request.pair + 2, picture.height / rowStep);
        for (int y = 2 * request.pair; y < end; ++y) {
            const PlaneRow& row = request.rows[y % 2];
            columnStep == 1 ? Load(y, row) : LoadReduced(y, row);
        }
    }

private:
    void Load(int y, const PlaneRow& row) const {
        const int stored = picture.bottomUp ? picture.height - 1 - y : y;
        picture.load(&bytes[stored * picture.rowBytes], picture.width, row);
    }

    void LoadReduced(int y, const PlaneRow& out) const {
        const auto reach = [this](int step) {
            return picture.format == EncodedFormat::Bayer ? 0 : step / 2;
        };
        const size_t width = picture.width;
        std::vector<int16_t> samples(width * 2 * kMaxChannels);
        std::array<PlaneRow, 2> rows{};
        for (int i = 0; i < 2 * kMaxChannels; ++i) rows[i % 2][i / 2] = &samples[i * width];
        Load(y * rowStep, rows[0]);
        Load(y * rowStep + reach(rowStep), rows[1]);

        for (int c = 0; c < ChannelCountOf(picture.format); ++c) {
            for (int x = 0; x < ChannelWidth(picture.format, picture.width / columnStep, c); ++x) {
                const auto across = [&](const PlaneRow& row) {
                    return row[c][x * columnStep] + row[c][x * columnStep + reach(columnStep)];
                };
                out[c][x] = static_cast<int16_t>((across(rows[0]) + across(rows[1])) >> 2);
            }
        }
    }

    StoredPicture picture;
    std::span<const uint8_t> bytes;
    int rowStep;
    int columnStep;
};

std::optional<PlaneSource> SourceOf(const StoredPicture& picture, std::span<const uint8_t> bytes,
                                    PictureScale scale) {
    if (bytes.size() / picture.rowBytes < static_cast<size_t>(picture.height)) return std::nullopt;
    const bool sites = picture.format == EncodedFormat::Bayer;
    return PlaneSource{.format = picture.format,
                       .width = scale.WidthOf(picture.width),
                       .height = scale.HeightOf(picture.height),
                       .precision = kPrecision,
                       .origin = sites ? PlaneOrigin::Sites : PlaneOrigin::Payload,
                       .read = StoredRows(picture, bytes, scale)};
}

std::optional<StoredPicture> DescribePayload(const SampleHeader& header, MosaicPhase phase) {
    const size_t width = header.width;
    const auto picture = [&](size_t rowBytes, RowLoader load) {
        return StoredPicture{header.encodedFormat, header.width, header.displayHeight, rowBytes,
                             std::move(load)};
    };
    switch (header.encodedFormat) {
        case EncodedFormat::Yuv422: return picture((width + 47) / 48 * 128, LoadV210);
        case EncodedFormat::Rgb444: return picture(4 * width, RgbLoader(DpxColour));
        case EncodedFormat::Bayer:
            if (width % 8 != 0) return std::nullopt;
            return picture(6 * width, SiteLoader(header.inputFormat, phase));
        default: return std::nullopt;
    }
}

/// Calls `convert(stored row, output row)` for every row.
void ForEachStoredRow(const DecoderJob& job, auto convert) {
    const PlaneSource& source = job.source;
    job.workers.Pool().RunRanges(source.height, kRowsPerItem, [&](int first, int end, int) {
        for (int y = first; y < end; ++y) {
            convert(&source.rawData[y * source.storedPitch], job.picture.Row(y));
        }
    });
}

void CopyStoredRows(const DecoderJob& job) {
    const size_t size = RowBytes(job.picture.format, job.picture.width);
    ForEachStoredRow(
        job, [size](const uint8_t* stored, uint8_t* output) { std::copy_n(stored, size, output); });
}

void UnpackRawRgb10Rows(const DecoderJob& job, Rgb10Packing packing) {
    ForEachStoredRow(job, [&](const uint8_t* stored, uint8_t* output) {
        for (int x = 0; x < job.picture.width; ++x) {
            StoreWord(output, x, packing.Pack(kStoredRgb.Unpack(LoadWord<uint32_t>(stored, x))));
        }
    });
}

}  // namespace

std::optional<PlaneSource> PayloadSource(const SampleHeader& header,
                                         std::span<const uint8_t> payload, MosaicPhase phase,
                                         PictureScale scale) {
    const std::optional<StoredPicture> picture = DescribePayload(header, phase);
    if (!picture) return std::nullopt;
    std::optional<PlaneSource> source = SourceOf(*picture, payload, scale);
    if (source && source->width == picture->width) {
        source->rawData = payload;
        source->storedPitch = picture->rowBytes;
    }
    return source;
}

PlaneSource UnpackRawBayerRows(PlaneSource sites) {
    sites.origin = PlaneOrigin::Payload;
    sites.read = [read = std::move(sites.read), width = sites.width](const RowRequest& request) {
        read(request);
        for (const PlaneRow& row : request.rows) SitesToDifferences(row, width);
    };
    return sites;
}

PlaneSource RepeatRows(PlaneSource source) {
    source.height *= 2;
    source.rawData = {};
    source.read = [read = std::move(source.read), format = source.format,
                   width = source.width](RowRequest request) {
        const int wanted = request.pair % 2;
        request.pair /= 2;
        read(request);
        for (int c = 0; c < request.channels; ++c) {
            std::copy_n(request.rows[wanted][c], ChannelWidth(format, width, c),
                        request.rows[1 - wanted][c]);
        }
    };
    return source;
}

std::optional<PlaneSource> RawInputSource(std::span<const uint8_t> bytes, CodecPixelFormat format,
                                          int width, int height, PictureScale scale) {
    const CodecPixelFormat base = BaseFormat(format);
    StoredPicture picture{EncodedFormat::Rgb444, width, height, RowBytes(Rgb16, width)};
    if (base == Bgr8 || base == Bgra8) {
        picture.rowBytes = RowBytes(base, width);
        picture.bottomUp = IsBottomUp(format);
        picture.load = RgbLoader([size = RowBytes(base, 1)](const uint8_t* stored, int x) {
            return Rgb{2, 1, 0}.Map(
                [&](int i) { return stored[size * x + i] << (kPrecision - 8); });
        });
    } else {
        const int shift = base == Rgb13 ? 0 : 16 - kPrecision;
        picture.load = RgbLoader([shift](const uint8_t* stored, int x) {
            return Rgb{0, 1, 2}.Map(
                [&](int i) { return LoadWord<uint16_t>(stored, 3 * x + i) >> shift; });
        });
    }
    return SourceOf(picture, bytes, scale);
}

bool HoldsPayloadAsStored(EncodedFormat encoded, CodecPixelFormat format) {
    if (encoded == EncodedFormat::Rgb444) return Rgb10Packing::Of(format).has_value();
    return encoded == EncodedFormat::Yuv422 &&
           (format == V210 || format == CbYCrY8 || format == YCbYCr8);
}

void UnpackRawYuvFrame(const DecoderJob& job) {
    if (job.picture.format == V210) return CopyStoredRows(job);
    RunFinishRowsJob(job, [](DecodedRow& row, const OutputPicture& picture) {
        row.planes[0][row.width] = row.planes[0][row.width - 1];  // Completes a last odd pair.
        row.ReduceTo8Bits();
        PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), picture.Row(row.y),
                                            2 * row.SampleCount(1), picture.format);
    });
}

void UnpackRawRgbFrame(const DecoderJob& job) {
    const CodecPixelFormat format = job.picture.format;
    format == Dpx0 ? CopyStoredRows(job) : UnpackRawRgb10Rows(job, *Rgb10Packing::Of(format));
}

}  // namespace ZARN::Codec
