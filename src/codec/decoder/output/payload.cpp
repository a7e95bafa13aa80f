/*
 * Serves uncompressed pictures as plane sources, so that the output routes for decoded samples can
 * take them too. A `StoredPicture` gives the layout and a loader that unpacks a run of pixels;
 * `StoredRows` calls the loader for each requested pair of rows and averages the result for a
 * smaller picture. Wrappers such as `UnpackRawBayerRows` and `RepeatRows` take over a source's
 * reader and change what it delivers. At full size the source also carries the stored bytes, from
 * which other routes copy or repack rows directly.
 */
#include "codec/decoder/output/payload.h"

#include <algorithm>
#include <utility>

#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// Of the planes of a stored picture. It leaves room for the mean of four 10-bit samples.
constexpr int kPrecision = 13;
constexpr int kRowsPerItem = 16;
constexpr Rgb10Packing kStoredRgb = *Rgb10Packing::Of(Dpx0);

/// Pixels of one stored row. `first` is a multiple of 6.
struct StoredRun {
    const uint8_t* row;
    int first;
    int count;
};

/// Unpacks a run to the start of the planes.
using RowLoader = std::function<void(StoredRun run, const PlaneRow& planes)>;

// Width and height count stored pixels, or cells in a mosaic, before any reduction.
struct StoredPicture {
    EncodedFormat format;
    int width, height;
    size_t rowBytes;
    RowLoader load;
    bool bottomUp = false;
};

void LoadV210(StoredRun run, const PlaneRow& row) {
    const auto plane = [&](int c) { return reinterpret_cast<uint16_t*>(row[c]); };
    // Planes 1 and 2 hold Cr and Cb, so they are passed in reverse. A run must begin on a whole
    // group, which is six pixels in 16 bytes.
    UnpackRowV210ToPlanar16(run.row + RowBytes(V210, run.first), plane(0), plane(2), plane(1),
                            run.count);
    for (int c = 0; c < 3; ++c) {
        const int count = ChannelWidth(EncodedFormat::Yuv422, run.count, c);
        // Shifted as unsigned, because a bright 16-bit sample would be negative as `int16_t`.
        // 65472 becomes 8184.
        for (uint16_t& sample : std::span(plane(c), count)) sample >>= 16 - kPrecision;
    }
}

/// `colourAt(stored, x)` gives the samples.
RowLoader RgbLoader(auto colourAt) {
    return [colourAt](StoredRun run, const PlaneRow& row) {
        for (int x = 0; x < run.count; ++x) {
            const Rgb colour = colourAt(run.row, run.first + x);
            // The planes are in the order G, R, B.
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
    // The high bytes take 4 * `width` bytes and the low halves, two to a byte, 2 * `width` more.
    const uint8_t* low = stored + 4 * width;
    // In `Bayer103`, 32 sites share 16 bytes, the first 16 sites in the high halves: site 35 is in
    // the high half of byte 19, site 20 in the low half of byte 4. Otherwise neighbours share a
    // byte, low half first, so site 5 is in the high half of byte 2.
    const int nibble = input == Bayer103
                           ? low[index / 32 * 16 + index % 16] >> (index % 32 < 16 ? 4 : 0)
                           : low[index / 2] >> (index % 2 * 4);
    return static_cast<uint16_t>((stored[index] << 4 | (nibble & 15)) << (kPrecision - 12));
}

RowLoader SiteLoader(CodecPixelFormat input, MosaicPhase phase, int width) {
    // Only `Byr5` follows the given phase. Other inputs are read as `Rggb`.
    const MosaicPhase order = input == Byr5 ? phase : MosaicPhase::Rggb;
    return [input, order, width](StoredRun run, const PlaneRow& row) {
        for (int x = 0; x < run.count; ++x) {
            const auto site = [&](int index) {
                return BayerSite(run.row, width, index * width + run.first + x, input);
            };
            const MosaicCell cell = CellFromSites({site(0), site(1), site(2), site(3)}, order);
            // Whatever the stored order, the planes get red, first green, second green and blue,
            // which `SitesToDifferences` relies on.
            const std::array sites = ArrangeCell(cell, MosaicPhase::Rggb);
            for (int c = 0; c < kMaxChannels; ++c) row[c][x] = static_cast<int16_t>(sites[c]);
        }
    };
}

/// In place, from 12-bit sites at `kPrecision` to planes with one bit more. The differences of red
/// and blue are cut to the bits of `mask`.
void SitesToDifferences(const PlaneRow& row, int width, int mask) {
    constexpr int kMiddle = 1 << kPrecision;
    for (int x = 0; x < width; ++x) {
        const auto site = [&](int c) { return int{row[c][x]}; };
        const int greens = site(1) + site(2);
        // All four values are worked out before the loop below overwrites the sites. Sites 5000,
        // 3000, 3002 and 2000 with a mask of ~1 give 6002, 10190, 7190 and 8190. The middle, 8192,
        // keeps differences of either sign positive.
        const std::array planes = {greens, ((site(0) - greens / 2) & mask) + kMiddle,
                                   ((site(3) - greens / 2) & mask) + kMiddle,
                                   site(1) - site(2) + kMiddle};
        for (int c = 0; c < kMaxChannels; ++c) row[c][x] = static_cast<int16_t>(planes[c]);
    }
}

/// Reads a stored picture at a scale. A sample of a smaller picture is the mean of four, from the
/// top left of its area; in a mosaic it is just the first of them.
class StoredRows {
public:
    // Holds only a view of the bytes, which must outlive the source. With `halfWidth`, columns are
    // halved once, whatever the step between rows.
    StoredRows(StoredPicture picture, std::span<const uint8_t> bytes, PictureScale scale)
        : picture(std::move(picture)),
          bytes(bytes),
          rowStep(1 << scale.halvings),
          columnStep(scale.halfWidth ? 2 : rowStep) {}

    void operator()(const RowRequest& request) const {
        // With an odd number of rows, the last pair has only its first row filled.
        const int end = std::min(2 * request.pair + 2, picture.height / rowStep);
        for (int y = 2 * request.pair; y < end; ++y) {
            const PlaneRow& row = request.rows[y % 2];
            if (columnStep == 1) {
                picture.load({Row(y), 0, picture.width}, row);
                continue;
            }
            for (int first = 0; first < picture.width; first += kRunWidth)
                LoadReduced(y, first, row);
        }
    }

private:
    /// Whole groups of `V210`, and whole pairs at every scale.
    static constexpr int kRunWidth = 192;

    const uint8_t* Row(int y) const {
        return &bytes[(picture.bottomUp ? picture.height - 1 - y : y) * picture.rowBytes];
    }

    /// The part of row `y` that comes from the run at stored pixel `first`.
    void LoadReduced(int y, int first, const PlaneRow& out) const {
        // The distance to the second sample of the mean, half a step: at a step of 4, output 3
        // takes samples 12 and 14. At a step of 1, and in a mosaic, it is 0, so the same sample is
        // counted again and the sum still has four terms.
        const auto reach = [this](int step) {
            return picture.format == EncodedFormat::Bayer ? 0 : step / 2;
        };
        const int count = std::min(kRunWidth, picture.width - first);
        std::array<std::array<int16_t, kRunWidth>, size_t{2} * kMaxChannels> samples{};
        std::array<PlaneRow, 2> rows{};
        // Even arrays take the upper stored row and odd ones the lower, two for each channel.
        for (size_t i = 0; i < samples.size(); ++i) rows[i % 2][i / 2] = samples[i].data();
        picture.load({Row(y * rowStep), first, count}, rows[0]);
        picture.load({Row(y * rowStep + reach(rowStep)), first, count}, rows[1]);

        for (int c = 0; c < ChannelCountOf(picture.format); ++c) {
            // Each run continues where the last one ended. In 4:2:2 at half width, the run at
            // pixel 192 starts at luma 96 and chroma 48.
            int16_t* const target = out[c] + ChannelWidth(picture.format, first / columnStep, c);
            for (int x = 0; x < ChannelWidth(picture.format, count / columnStep, c); ++x) {
                const auto across = [&](const PlaneRow& row) {
                    return row[c][x * columnStep] + row[c][x * columnStep + reach(columnStep)];
                };
                target[x] = static_cast<int16_t>((across(rows[0]) + across(rows[1])) >> 2);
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
    // Counts whole rows, so a payload whose last row is cut short is refused.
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
        // Rows are padded to groups of 48 pixels in 128 bytes: 1280 pixels take 27 groups, or 3456
        // bytes.
        case EncodedFormat::Yuv422: return picture((width + 47) / 48 * 128, LoadV210);
        case EncodedFormat::Rgb444: return picture(4 * width, RgbLoader(DpxColour));
        case EncodedFormat::Bayer:
            // Eight cells have 32 sites, the group in which `Bayer103` stores its low halves.
            if (width % 8 != 0) return std::nullopt;
            return picture(6 * width, SiteLoader(header.inputFormat, phase, header.width));
        default: return std::nullopt;
    }
}

/// Calls `convert(stored row, output row)` for every row.
void ForEachStoredRow(const DecoderJob& job, auto convert) {
    const PlaneSource& source = job.source;
    // The pool may run several ranges at once, so `convert` must write only to the row it is
    // given.
    job.workers.Pool().RunRanges(source.height, kRowsPerItem, [&](int first, int end, int) {
        for (int y = first; y < end; ++y) {
            convert(&source.rawData[y * source.storedPitch], job.picture.Row(y));
        }
    });
}

void CopyStoredRows(const DecoderJob& job) {
    // The size of an output row, since the stored pitch may include padding.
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
    // The routes that read stored rows directly know nothing of the scale, so only a picture of
    // full width gets `rawData`.
    if (source && source->width == picture->width) {
        source->rawData = payload;
        source->storedPitch = picture->rowBytes;
    }
    return source;
}

PlaneSource UnpackRawBayerRows(PlaneSource sites, DecodedResolution resolution) {
    // Sites from `BayerSite` are doubled 12-bit values, so only the halved sum of the greens can
    // set the lowest bit of a difference. `BayerQuarter` keeps that bit, and other resolutions
    // clear it.
    const int mask = resolution == DecodedResolution::BayerQuarter ? ~0 : ~1;
    sites.origin = PlaneOrigin::Payload;
    sites.precision = kPrecision + 1;
    // The capture moves the old reader out before the assignment replaces it.
    sites.read = [read = std::move(sites.read), width = sites.width,
                  mask](const RowRequest& request) {
        read(request);
        for (const PlaneRow& row : request.rows) SitesToDifferences(row, width, mask);
    };
    return sites;
}

PlaneSource RepeatRows(PlaneSource source) {
    source.height *= 2;
    // Stored rows no longer match the picture's rows one for one, so they must not be copied
    // directly.
    source.rawData = {};
    source.read = [read = std::move(source.read), format = source.format,
                   width = source.width](RowRequest request) {
        // Pair 5 covers rows 10 and 11, which both repeat source row 5. That is the second row of
        // source pair 2, so it is copied over the first.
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
        // Blue comes first in memory, and a fourth byte is skipped. The full level, 255, becomes
        // 8160.
        picture.load = RgbLoader([size = RowBytes(base, 1)](const uint8_t* stored, int x) {
            return Rgb{2, 1, 0}.Map(
                [&](int i) { return stored[size * x + i] << (kPrecision - 8); });
        });
    } else {
        // `Rgb13` already has the precision of the planes. Other levels are taken as 16-bit and
        // lose their low 3 bits.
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
        // At a width of 7, luma 6 is repeated as 7 and four whole pairs are packed. The reduction
        // works in sixteens, so it takes in the added sample too.
        row.planes[0][row.width] = row.planes[0][row.width - 1];  // Completes a last odd pair.
        row.ReduceTo8Bits();
        PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), picture.Row(row.y),
                                            2 * row.SampleCount(1), picture.format);
    });
}

void UnpackRawRgbFrame(const DecoderJob& job) {
    const CodecPixelFormat format = job.picture.format;
    // `Of` must have a packing for the format, as `HoldsPayloadAsStored` requires for `Rgb444`.
    format == Dpx0 ? CopyStoredRows(job) : UnpackRawRgb10Rows(job, *Rgb10Packing::Of(format));
}

}  // namespace ZARN::Codec
