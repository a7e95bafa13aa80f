/*
 * Turns rows of mosaic cells into the four channels of the Bayer encoding. Each converter reads
 * the four sites of a cell, `SortSites` puts them in the order of their roles, and `StoreCells`
 * writes the green mean and the three differences. The converters differ in where the sites lie in
 * memory and how they reach 10 or 12 bits. For linear "BYR4", the table from `BayerEncodeTable`
 * must be in the job before its rows are converted.
 */
#include "codec/encoder/input/bayer_input.h"

#include <cmath>

#include "codec/encoder/input/yuv_input.h"
#include "codec/pixel/samples.h"
#include "codec/pixel/transfer_curves.h"

namespace ZARN::Codec {
namespace {

constexpr int kCurveEntries = 16384;

/// `siteAt(n)` gives the sites in reading order.
BayerCell SortSites(uint32_t phase, auto siteAt) {
    // Sites 0 and 1 are the upper row of the cell, 2 and 3 the lower. Phase 1 has `first` at the
    // upper right, the greens at 0 and 3, and `second` at the lower left.
    constexpr BayerCell kSitesByPhase[] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 1, 2, 0}};
    const BayerCell sites = kSitesByPhase[phase % 4];
    return {siteAt(sites.first), siteAt(sites.upperGreen), siteAt(sites.lowerGreen),
            siteAt(sites.second)};
}

template <typename Word>
int MosaicSite(const RowJob& job, int x, int site) {
    // Site 3 of cell 5 is word 11 of the second row. The absolute pitch is right for either sign,
    // because `InputPicture::Row` orders the rows of a mosaic upwards in memory even if the pitch
    // is negative.
    return LoadWord<Word>(job.source + site / 2 * std::abs(job.picture.pitch), 2 * x + site % 2);
}

/// `cellAt(x)` gives a `BayerCell` of `bits` bits.
void StoreCells(const RowJob& job, int bits, auto cellAt) {
    // With 10 bits the middle is 512. Sites of 600 and 300 with greens of 400 and 404 give a green
    // of 402, then (198 >> 1) + 512 = 611, (-102 >> 1) + 512 = 461 and (-4 >> 1) + 512 = 510.
    // Halving keeps even the extremes of -1023 and 1023 within 0 to 1023.
    const int middle = 1 << (bits - 1);
    for (int x = 0; x < job.width; ++x) {
        const BayerCell cell = cellAt(x);
        const int green = (cell.upperGreen + cell.lowerGreen) >> 1;
        const auto difference = [middle](int a, int b) {
            return static_cast<int16_t>(Saturate16(((a - b) >> 1) + middle));
        };
        job.target[0][x] = static_cast<int16_t>(green);
        job.target[1][x] = difference(cell.first, green);
        job.target[2][x] = difference(cell.second, green);
        job.target[3][x] = difference(cell.upperGreen, cell.lowerGreen);
    }
}

void ConvertBayer8ToBayerChannels(const RowJob& job) {
    StoreCells(job, 10, [&](int x) {
        return SortSites(job.settings.bayerFormat,
                         [&](int site) { return 4 * MosaicSite<uint8_t>(job, x, site); });
    });
    // Towards the middle of the 10-bit codes that an 8-bit step spans.
    for (int x = 0; x < job.width; ++x) ++job.target[0][x];
}

void ConvertBayer16ToBayerChannels(const RowJob& job) {
    StoreCells(job, 10, [&](int x) {
        // The phase is fixed at 0, so `bayerFormat` has no effect on this format. The shift drops
        // two bits to reach the 10-bit scale.
        return SortSites(0, [&](int site) { return MosaicSite<int16_t>(job, x, site) >> 2; });
    });
}

/// A row holds a run of 10-bit words for each site.
void ConvertBayerRunsToBayerChannels(const RowJob& job) {
    StoreCells(job, 10, [&](int x) {
        return SortSites(
            0, [&](int site) { return LoadWord<int16_t>(job.source, site * job.width + x); });
    });
}

void ConvertByr4ToBayerChannels(const RowJob& job) {
    // Without a curve the sites are on the 16-bit scale and lose four bits. A curve's results are
    // taken as they are, so its table must have been built for 12 bits.
    const int shift = job.bayerCurve.empty() ? 4 : 0;
    StoreCells(job, 12, [&](int x) {
        const BayerCell cell = ReadByr4Cell(job, x);
        return BayerCell{cell.first >> shift, cell.upperGreen >> shift, cell.lowerGreen >> shift,
                         cell.second >> shift};
    });
}

/// A pair of rows holds a run of high bytes for each site, then their low nibbles, two to a byte.
void ConvertByr5ToBayerChannels(const RowJob& job) {
    const uint8_t* const nibbles = job.source + 4 * job.width;
    StoreCells(job, 12, [&](int x) {
        return SortSites(job.settings.bayerFormat, [&](int site) {
            const int k = site * job.width + x;
            // An even `k` has the low half of its nibble byte, an odd one the high half. At a
            // width of 960, site 1 of cell 3 has `k` = 963: its high byte is byte 963, and its low
            // bits are the upper half of nibble byte 481. 0xAB and 5 make 0xAB5.
            return job.source[k] << 4 | (nibbles[k / 2] >> (k % 2 * 4) & 15);
        });
    });
}

/// Without a curve the sample stays as it is.
int ApplyBayerEncodeCurve(std::span<const uint16_t> curve, int sample) {
    // The largest sample, 65535, gives index 16383, the last of the table.
    return curve.empty() ? sample : curve[sample >> 2];
}

/// The word has the kind in bits 16 to 23, flags above, and two bytes of parameters below.
float EncodeCurve(uint32_t word, float x) {
    enum Kind : uint32_t {
        kLogBase = 1,
        kGamma = 2,
        kFilmLog = 5,
        kPower = 6,
        kFilmLog985 = 7,
        kTable = 8,
        kOffsetLog = 9,
        kLogC = 10,
    };
    constexpr uint32_t kWholeBase = 1u << 30;
    const auto high = static_cast<float>(word >> 8 & 0xFF);
    const auto low = static_cast<float>(word & 0xFF);

    if (word == 0) return LinearToLogBase(x, 90);
    if ((word >> 16 & 0xFF) == kLogBase) {
        // The base is a whole number of 16 bits or a ratio of two bytes: 0x40010190 gives 256 +
        // 144 = 400, and 0x00015A01 gives 90 / 1 = 90.
        return LinearToLogBase(x, word & kWholeBase ? 256 * high + low : high / low);
    }
    switch (word >> 16) {
        // The ratio is the other way up here: a high byte of 22 and a low byte of 10 give the
        // exponent 10 / 22, which encodes a gamma of 2.2.
        case kGamma: return std::pow(x, low / high);
        case kFilmLog: return LinearToFilmLog(x, high / low);
        case kPower: return 1 - std::pow(1 - x / high, low * 256);
        case kFilmLog985: return LinearToFilmLogWhite985(x, high / low);
        case kTable: return LinearToTableCurve(x);
        case kOffsetLog: return std::log10(x + 0.037584F) * 0.432699F + 0.616596F + 0.03F;
        case kLogC: return LinearToLogC(x);
        default: return x;
    }
}

}  // namespace

BayerCell ReadByr4Cell(const RowJob& job, int x) {
    return SortSites(job.settings.bayerFormat, [&](int site) {
        // The curve is applied to each site before greens are averaged or subtracted, so the
        // channels are made from encoded values.
        return ApplyBayerEncodeCurve(job.bayerCurve, MosaicSite<uint16_t>(job, x, site));
    });
}

RowConverter FindBayerConverter(CodecPixelFormat input) {
    switch (input) {
        case CodecPixelFormat::Bayer101: return ConvertBayer8ToBayerChannels;
        case CodecPixelFormat::Bayer102: return ConvertBayer16ToBayerChannels;
        case CodecPixelFormat::Bayer103: return ConvertBayerRunsToBayerChannels;
        case CodecPixelFormat::Byr4: return ConvertByr4ToBayerChannels;
        case CodecPixelFormat::Byr5: return ConvertByr5ToBayerChannels;
        default: return nullptr;
    }
}

std::span<const uint16_t> BayerEncodeTable::For(const InputPicture& picture,
                                                const InputSettings& settings, int bits) {
    if (picture.format != CodecPixelFormat::Byr4 || settings.presentationCurve != 0) return {};
    // `builtBits` starts at 0, so the first request builds a table even for curve word 0, which
    // `builtCurve` holds from the start.
    if (builtCurve == settings.encodeCurve && builtBits == bits) return entries;

    // This overwrites the table behind spans returned earlier, so no row may still be converting
    // with one of them.
    entries.assign(kCurveEntries, 0);
    builtCurve = settings.encodeCurve;
    builtBits = bits;
    const auto white = static_cast<float>((1 << bits) - 1);
    // Entry 0 stays 0 whatever the curve gives for black.
    for (int i = 1; i < kCurveEntries; ++i) {
        const float encoded = EncodeCurve(builtCurve, static_cast<float>(i) / kCurveEntries);
        entries[i] = static_cast<uint16_t>(TruncateToBits(encoded * white, bits));
    }
    return entries;
}

}  // namespace ZARN::Codec
