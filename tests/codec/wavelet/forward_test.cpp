#include <algorithm>
#include <random>

#include <gmock/gmock.h>

#include "codec/wavelet/forward_transform.h"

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
    const int n = static_cast<int>(row.size());
    const auto scaled = [&](int value) { return (value + (1 << shift) - 1) >> shift; };
    const auto x = [&](int i) { return scaled(row[i]); };
    Row result;
    for (int i = 0; i < n; i += 2) result.push_back(Sat(scaled(row[i] + row[i + 1])));
    result.push_back(Sat((5 * x(0) - 11 * x(1) + 4 * (x(2) + x(3)) - x(4) - x(5) + 4) >> 3));
    for (int i = 2; i < n - 2; i += 2) {
        int slope = 0;
        for (const int term : {-x(i - 2), -x(i - 1), x(i + 2), x(i + 3), 4})
            slope = Sat(slope + term);
        result.push_back(Sat((slope >> 3) + Sat(x(i) - x(i + 1))));
    }
    result.push_back(Sat(
        (11 * x(n - 2) - 5 * x(n - 1) - 4 * (x(n - 3) + x(n - 4)) + x(n - 5) + x(n - 6) + 4) >> 3));
    return result;
}

Plane FilterAndTranspose(const Plane& plane, int shift) {
    Plane result(plane[0].size());
    for (const Row& row : plane) {
        for (size_t x = 0; const int16_t value : Filter(row, shift)) result[x++].push_back(value);
    }
    return result;
}

/// The four bands as quadrants.
Plane Transform(const Plane& source, LevelKind kind, PerBand quantisers = {1, 1, 1, 1}) {
    const int width = static_cast<int>(source[0].size());
    const int height = static_cast<int>(source.size());
    WaveletImage wavelet = CreateWavelet(nullptr, width / 2, height / 2, 1, WaveletType::Spatial);
    wavelet.requestedQuant = quantisers;
    const AlignedBuffer scratch(nullptr, ScratchBufferSize(width));
    ForwardLevel level(wavelet, kind, 2, scratch.Bytes());
    for (const Row& row : source) level.PushRow(row.data());

    Plane result(height);
    for (int band = 0; band < kMaxBands; ++band) {
        for (int y = 0; y < height / 2; ++y) {
            std::copy_n(wavelet.Row(band, y), width / 2,
                        std::back_inserter(result[band / 2 * height / 2 + y]));
        }
    }
    return result;
}

TEST(ForwardLevel, IsTheDefinedFilterInEveryRange) {
    std::mt19937 random;
    const std::pair<int, int> extremes[] = {{0, 4095}, {0, 16383}, {-900, 900}, {-32768, 32767}};
    for (const auto& [low, high] : extremes) {
        for (const auto& [width, height] : {std::pair{6, 6}, {18, 8}, {150, 40}}) {
            Plane source(height, Row(width));
            for (Row& row : source) {
                for (int16_t& sample : row)
                    sample = static_cast<int16_t>(random() % 2 ? low : high);
            }
            if (height > 20) source[20][5] = 32767;  // Among rows that need no saturation.
            EXPECT_TRUE(Transform(source, LevelKind::Spatial) ==
                        FilterAndTranspose(FilterAndTranspose(source, 0), 0));
            EXPECT_TRUE(Transform(source, LevelKind::Prescaled) ==
                        FilterAndTranspose(FilterAndTranspose(source, 2), 0));
        }
    }
}

TEST(ForwardLevel, EachKindQuantisesItsBandsInItsOwnWay) {
    const Row even = {0, 0, 1, 0, 0, 0};
    const Row odd = {5, 5, 16, 15, 5, 5};
    const Plane fields = {even, odd, even, odd, even, odd};
    const PerBand quantisers = {4, 4, 4, 1};
    // The sums filter to 10, 32, 10 and 11, 2, -11; the differences to 10, 30, 10 and 10, 0, -10.
    const Plane rounded = Transform(fields, LevelKind::Interlaced, quantisers);
    EXPECT_THAT(rounded[0], ElementsAre(3, 8, 3, 3, 1, -3));
    EXPECT_THAT(rounded[3], ElementsAre(3, 5, -5, 10, 0, -10));
    EXPECT_THAT(Transform(fields, LevelKind::InterlacedBytes, quantisers)[0],
                ElementsAre(10, 32, 10, 3, 0, -3));
    EXPECT_THAT(Transform(fields, LevelKind::LowpassDelta, quantisers)[0],
                ElementsAre(3, 5, -5, 3, 0, -2));
}

TEST(RowQuantiser, Rounding) {
    const auto quantised = [](RowQuantiser quantiser) {
        Row row = {1, 2, 3, -3, -6, -32768};
        QuantiseRow(row.data(), row.data(), 6, quantiser);
        return row;
    };
    EXPECT_THAT(quantised(RowQuantiser::Deadzone(4, 2)), ElementsAre(0, 0, 1, -1, -1, -8192));
    EXPECT_THAT(quantised(RowQuantiser::Deadzone(4, 0)), ElementsAre(0, 0, 0, 0, -1, -8192));
    EXPECT_THAT(quantised(RowQuantiser::Nearest(4)), ElementsAre(0, 1, 1, -1, -2, -8192));
    EXPECT_THAT(quantised(RowQuantiser::Deadzone(0, 2)), ElementsAre(1, 2, 3, -3, -6, -32768));
}

TEST(FinishChannelTransform, TakesTheSumAndTheDifferenceOfAGroupUpThePyramid) {
    ChannelTransform transform =
        AllocateChannelWavelets(nullptr, TransformType::FieldPair, 24, 24, 3);
    SetDefaultPrescale(transform, transform.transformType, 10);
    const AlignedBuffer scratch(nullptr, ScratchBufferSize(24));
    for (const int frame : {0, 1}) {
        ForwardLevel level(*transform.wavelets[frame], LevelKind::Spatial, 2, scratch.Bytes());
        for (int y = 0; y < 24; ++y) level.PushRow(Row(24, frame == 0 ? 100 : 70).data());
    }
    FinishChannelTransform(transform, 2, scratch.Bytes());
    EXPECT_EQ(transform.wavelets[ChannelTransform::kDifferenceSlot]->Row(0, 5)[5], -30 * 16);
    EXPECT_EQ(transform.Top().Row(0, 2)[2], 170 * 16);
}

}  // namespace
}  // namespace ZARN::Codec
