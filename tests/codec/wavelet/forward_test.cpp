/*
 * Checks the forward wavelet transform against a slow reference and against small examples worked
 * out by hand. Filter computes one row from the definition, FilterAndTranspose applied twice
 * covers both directions, and Quadrants brings the library's bands into the same arrangement so
 * that the two can be compared directly. Later tests cover the byte input kernels, the quantiser's
 * rounding and a whole two-frame group carried up its pyramid.
 */
#include <algorithm>
#include <random>

#include <gmock/gmock.h>

#include "codec/wavelet/interlaced_level.h"

namespace ZARN::Codec {
namespace {

using Row = std::vector<int16_t>;
using Plane = std::vector<Row>;
using testing::ElementsAre;

int16_t Sat(int value) {
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

/// The filter as it is defined, one sample at a time: the lowpass half, then the highpass half.
Row Filter(const Row& row, int shift) {
    // The row length must be even and at least 6, since the formulas for the two ends each read
    // six samples.
    const int n = static_cast<int>(row.size());
    // Rounds up when shifting: with shift 2, 5 becomes (5 + 3) >> 2 = 2. Shift 0 changes nothing.
    const auto scaled = [&](int value) { return (value + (1 << shift) - 1) >> shift; };
    const auto x = [&](int i) { return scaled(row[i]); };
    Row result;
    // The lowpass adds the pair first and scales the sum, whereas the highpass below scales each
    // sample before using it.
    for (int i = 0; i < n; i += 2) result.push_back(Sat(scaled(row[i] + row[i + 1])));
    // The first pair has no left neighbour, so its slope is estimated from the six samples at the
    // start. The added 4 rounds the division by 8.
    result.push_back(Sat((5 * x(0) - 11 * x(1) + 4 * (x(2) + x(3)) - x(4) - x(5) + 4) >> 3));
    for (int i = 2; i < n - 2; i += 2) {
        int slope = 0;
        // Saturating after each term makes their order part of the result. If all four samples are
        // 30000, the sum goes -30000, -32768, -2768, 27232, 27236, where plain addition would end
        // at 4.
        for (const int term : {-x(i - 2), -x(i - 1), x(i + 2), x(i + 3), 4}) {
            slope = Sat(slope + term);
        }
        result.push_back(Sat((slope >> 3) + Sat(x(i) - x(i + 1))));
    }
    // Mirror image of the first pair's formula with the signs turned round, because the direction
    // of the slope is reversed.
    result.push_back(Sat(
        (11 * x(n - 2) - 5 * x(n - 1) - 4 * (x(n - 3) + x(n - 4)) + x(n - 5) + x(n - 6) + 4) >> 3));
    return result;
}

// Filters each row and returns the result transposed, so a second call filters the columns and
// restores the orientation. Callers pass the prescale shift to the first call alone, as it applies
// to the samples once.
Plane FilterAndTranspose(const Plane& plane, int shift) {
    Plane result(plane[0].size());
    for (const Row& row : plane) {
        for (size_t x = 0; const int16_t value : Filter(row, shift)) result[x++].push_back(value);
    }
    return result;
}

/// The four bands as quadrants.
Plane Quadrants(const WaveletImage& wavelet) {
    Plane result(2 * wavelet.height);
    for (int band = 0; band < kMaxBands; ++band) {
        for (int y = 0; y < wavelet.height; ++y) {
            // Bands 0 and 1 share the upper rows and bands 2 and 3 the lower ones. With height 4,
            // row 1 of band 3 is appended to row 3 / 2 * 4 + 1 = 5.
            std::copy_n(wavelet.Row(band, y), wavelet.width,
                        std::back_inserter(result[band / 2 * wavelet.height + y]));
        }
    }
    return result;
}

/// From band 1, with neither a target nor scratch to begin with.
Plane Transform(const Plane& source, const LevelOptions& options) {
    WaveletImage below = CreateWavelet(nullptr, static_cast<int>(source[0].size()),
                                       static_cast<int>(source.size()), 1, WaveletType::Temporal);
    for (int y = 0; y < below.height; ++y) std::ranges::copy(source[y], below.Row(1, y));
    std::unique_ptr<WaveletImage> wavelet;
    ForwardTransformLevel({below, 1}, wavelet, options, {});
    return Quadrants(*wavelet);
}

TEST(ForwardLevel, IsTheDefinedFilterInEveryRange) {
    // The default seed makes the samples the same on each run.
    std::mt19937 random;
    const std::pair<int, int> extremes[] = {{0, 4095}, {0, 16383}, {-900, 900}, {-32768, 32767}};
    for (const auto& [low, high] : extremes) {
        for (const auto& [width, height] : {std::pair{6, 6}, {18, 8}, {150, 40}}) {
            Plane source(height, Row(width));
            for (Row& row : source) {
                for (int16_t& sample : row) {
                    // Using just the two ends of the range drives sums and differences to their
                    // largest values, where saturation matters.
                    sample = static_cast<int16_t>(random() % 2 ? low : high);
                }
            }
            if (height > 20) source[20][5] = 32767;  // Among rows that need no saturation.
            EXPECT_TRUE(Transform(source, {}) ==
                        FilterAndTranspose(FilterAndTranspose(source, 0), 0));
            EXPECT_TRUE(Transform(source, {.prescale = 2}) ==
                        FilterAndTranspose(FilterAndTranspose(source, 2), 0));
        }
    }
}

TEST(ForwardLevel, EachKindQuantisesItsBandsInItsOwnWay) {
    // The sums filter to 10, 32, 10 and 11, 2, -11; the differences to 10, 30, 10 and 10, 0, -10.
    const Row even = {0, 0, 1, 0, 0, 0};
    const Row odd = {5, 5, 16, 15, 5, 5};
    WaveletImage wavelet = CreateWavelet(nullptr, 3, 1, 1, WaveletType::Frame);
    wavelet.requestedQuant = {4, 4, 4, 1};
    const AlignedBuffer scratch(nullptr, ScratchBufferSize(6));
    // Divided by 4, the differences 10, 30, 10 become 3, 8, 3, which are stored as steps from the
    // left neighbour: 3, 8 - 3 = 5, 3 - 8 = -5. The last band has divisor 1 and stays as it is.
    const Row differenceBands = {3, 5, -5, 10, 0, -10};

    TransformFirstLevelYuv422({even.data(), odd.data(), 0}, wavelet, {2, scratch.Bytes()});
    // Here the lowpass sums are divided by 4 too, and a highpass 2 rounds up to 1.
    EXPECT_EQ(Quadrants(wavelet), (Plane{{3, 8, 3, 3, 1, -3}, differenceBands}));

    const std::vector<uint8_t> evenBytes(even.begin(), even.end());
    const std::vector<uint8_t> oddBytes(odd.begin(), odd.end());
    TransformFirstLevelRgb444({evenBytes.data(), oddBytes.data(), 0}, wavelet,
                              {2, scratch.Bytes()});
    // Here the lowpass sums stay undivided despite the requested 4, and a highpass 2 falls to 0.
    EXPECT_EQ(Quadrants(wavelet), (Plane{{10, 32, 10, 3, 0, -3}, differenceBands}));

    // Rows are filtered before they are added here, so the highpass sums are 1 + 11 = 12, 1 + 1 =
    // 2 and 0 - 10 = -10, which quantise to 3, 0 and -2. The lowpass 3, 8, 3 is stored as steps.
    EXPECT_THAT(Transform({even, odd, even, odd, even, odd},
                          {.quantisers = wavelet.requestedQuant, .lowpassDelta = true})[0],
                ElementsAre(3, 5, -5, 3, 0, -2));
}

TEST(RowPairSumDiff, ScalesPackedBytes) {
    // With an upper row of zeros the sum and the difference are equal, unless lyuv lifts 0 to 64.
    // Then 255 becomes 940 in channel 0 and the pair gives 940 + 64 and 940 - 64. Without lyuv a
    // byte is multiplied by 4 at 10 bits.
    const uint8_t zeros[4] = {};
    const uint8_t pair[4] = {255, 128, 0, 255};
    const struct {
        decltype(&RowPairSumDiffYCbYCr8) kernel;
        int channel;
        bool lyuv;
        int sum, difference;
    } cases[] = {{RowPairSumDiffYCbYCr8, 0, true, 940 + 64, 940 - 64},
                 {RowPairSumDiffYCbYCr8, 1, true, 956 + 64, 956 - 64},
                 {RowPairSumDiffYCbYCr8, 2, false, 512, 512},
                 {RowPairSumDiffCbYCrY8, 0, false, 512, 512},
                 {RowPairSumDiffCbYCrY8, 2, false, 1020, 1020}};
    for (const auto& test : cases) {
        Row result(2);
        test.kernel(zeros, pair, {&result[0], &result[1]}, 1, test.channel, {10, test.lyuv});
        EXPECT_THAT(result, ElementsAre(test.sum, test.difference)) << &test - cases;
    }
}

TEST(RowQuantiser, Rounding) {
    const auto quantised = [](int q, int roundingMode) {
        Row row = {1, 2, 3, -3, -6, -32768};
        QuantiseRowDeadzone(row.data(), row.data(), 6, q, roundingMode);
        return row;
    };
    // In mode 2 exact halves go towards zero: 2 / 4 gives 0 while 3 / 4 gives 1. The last sample
    // checks that -32768, whose magnitude does not fit in 16 bits, keeps its sign.
    EXPECT_THAT(quantised(4, 2), ElementsAre(0, 0, 1, -1, -1, -8192));
    EXPECT_THAT(quantised(4, 0), ElementsAre(0, 0, 0, 0, -1, -8192));
    EXPECT_THAT(quantised(8, 4), ElementsAre(0, 0, 0, 0, -1, -4096));
    // A divisor of 0 leaves the row unchanged.
    EXPECT_THAT(quantised(0, 2), ElementsAre(1, 2, 3, -3, -6, -32768));
}

/// A group of two flat frames, 100 and 70, with every highpass quantiser 9.
ChannelTransform TransformFlatGroup(TransformType type, int spatialLevels) {
    ChannelTransform transform = AllocateChannelWavelets(nullptr, type, 24, 24, spatialLevels);
    SetDefaultPrescale(transform, TransformType::FieldPair, 10);
    const AlignedBuffer scratch(nullptr, ScratchBufferSize(24));
    const LevelContext context = {2, scratch.Bytes()};
    for (const auto& wavelet : transform.wavelets) {
        if (wavelet) wavelet->requestedQuant = {1, 9, 9, 9};
    }
    for (const int frame : {0, 1}) {
        LevelFilter filter(*transform.wavelets[frame], LevelKind::Spatial, {1, 1, 1, 1}, context);
        // Both frames need all their rows before the group is transformed. The first level adds
        // four samples, so its lowpass holds 400 for frame 0 and 280 for frame 1.
        for (int y = 0; y < 24; ++y) filter.PushRow(Row(24, frame == 0 ? 100 : 70).data());
    }
    TransformAllChannels({&transform, 1}, context);
    return transform;
}

TEST(TransformAllChannels, TakesTheSumAndTheDifferenceOfAGroupUpThePyramid) {
    const ChannelTransform transform = TransformFlatGroup(TransformType::FieldPair, 3);
    // The temporal difference is 280 - 400 = -30 * 4, and one more spatial level multiplies it by
    // 4.
    EXPECT_EQ(transform.wavelets[ChannelTransform::kDifferenceSlot]->Row(0, 5)[5], -30 * 16);
    // The temporal sum 170 * 4 gains a factor of 16 over two spatial levels, of which the prescale
    // shifts take back 4.
    EXPECT_EQ(transform.Top().Row(0, 2)[2], 170 * 16);
    EXPECT_EQ(transform.Top().bandQuant[1], 9);
}

TEST(TransformAllChannels, TakesOnlyTheSumOfAFramePairUpAndDividesNothing) {
    const ChannelTransform transform = TransformFlatGroup(TransformType::FramePair, 2);
    // The difference stays in band 1 of the temporal wavelet, without another spatial level.
    EXPECT_EQ(transform.wavelets[ChannelTransform::kTemporalSlot]->Row(1, 5)[5], -30 * 4);
    EXPECT_EQ(transform.Top().Row(0, 2)[2], 170 * 64);
    // A quantiser of 9 was requested, but the record must show that nothing was divided.
    EXPECT_EQ(transform.Top().bandQuant[1], 1);
}

}  // namespace
}  // namespace ZARN::Codec
