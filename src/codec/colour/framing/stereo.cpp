/*
 * Combines or separates the pictures of two eyes. The row functions work in place on a pair of
 * rows: crosstalk cancelling changes both, while mixing leaves its result in the first and may
 * overwrite the second. AssembleStereoOutput works on whole frames, copying an unpacked picture to
 * the second frame or stretching each half of a packed one to full size. As inputs and outputs
 * share memory, the order of reads and writes matters throughout.
 */
#include "codec/colour/framing/stereo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "codec/colour/parameters/numeric.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

// The weights add up to 16, so equal channels keep their value and the result stays within the
// range of its inputs.
template <typename Sample>
Sample Luma(std::span<Sample> pixel) {
    return static_cast<Sample>((5 * pixel[0] + 10 * pixel[1] + pixel[2]) >> 4);
}

template <typename Sample>
void MixAnaglyph(std::span<Sample> first, std::span<Sample> second, ChannelMixMode mode) {
    // The modes come in pairs, in colour and grey, of which these channels show the first eye.
    constexpr std::array<std::array<bool, 3>, 3> kFromFirst = {
        {{true, false, false}, {true, true, false}, {false, true, false}}};
    // Needs the six modes from RedCyan on to be consecutive. An odd number means grey, and half
    // the number picks the table row: 3 is grey, with red and green from the first eye and blue
    // from the second. Any other mode would index past the table, which is why MixEyeRows deals
    // with those first.
    const auto number = static_cast<size_t>(mode) - static_cast<size_t>(ChannelMixMode::RedCyan);
    if (number % 2 == 1) {
        std::ranges::fill(first.first(3), Luma(first));
        std::ranges::fill(second.first(3), Luma(second));
    }
    for (int c = 0; c < 3; ++c) {
        if (!kFromFirst[number / 2][c]) first[c] = second[c];
    }
}

template <typename Sample>
void MixOptimisedAnaglyph(std::span<Sample> left, std::span<Sample> right, std::span<Sample> out) {
    // In thousandths: the left eye's R, G and B, then the right eye's.
    constexpr int kWeights[3][6] = {{456, 500, 176, -43, -88, -2},
                                    {-40, -38, -16, 378, 734, -18},
                                    {-15, -21, -5, -72, -113, 1226}};
    // All three sums are finished before anything is stored, because `out` is the same pixel as
    // one of the eyes.
    std::array<int, 3> sums{};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            sums[c] += kWeights[c][k] * left[k] + kWeights[c][k + 3] * right[k];
        }
    }
    // Signed rows keep twice their unit of headroom; full-scale rows have none above it.
    constexpr int kBits = std::is_signed_v<Sample> ? 14 : 16;
    // Each table row adds up to 999 or 1000, so a grey shared by both eyes stays grey to within a
    // thousandth. The negative weights can take a sum below 0 where the eyes differ.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<Sample>(ClampToBits(sums[c] / 1000, kBits));
}

template <typename Sample>
void MixDifference(const EyeRows<Sample>& eyes, bool swapped) {
    // Mid grey: half of 8192 on signed 13-bit rows, and of 65536 on full-scale ones.
    constexpr bool kSigned = std::is_signed_v<Sample>;
    constexpr int kNoDifference = (kSigned ? kUnit13 : 1 << 16) / 2 - 1;
    for (int x = 0; x < eyes[0].Width(); ++x) {
        for (int c = 0; c < 3; ++c) {
            // As an index, `swapped` chooses the eye to subtract: false gives the first minus the
            // second. Equal eyes give 4095 on signed rows and 32767 on full-scale ones.
            const int difference = eyes[swapped].Pixel(x)[c] - eyes[!swapped].Pixel(x)[c];
            const int held = kSigned ? Saturate16(difference) : difference;
            eyes[0].Pixel(x)[c] = SaturateSample<Sample>(held + kNoDifference);
        }
    }
}

/// The two places, in a half of `length`, whose mean makes place `i` of the whole.
std::array<int, 2> StretchTaps(int i, int length, int half) {
    // In half 1 of length 8, place 3 averages 5 and 6, place 4 reads 6 twice, and place 7 is held
    // at 7 instead of reaching past the end. The maximum keeps `last` at 0 for a length of 1.
    const int last = std::max(length / 2, 1) - 1;
    const int start = half * (length / 2);
    return {start + std::min(i / 2, last), start + std::min((i + 1) / 2, last)};
}

/// `target` may be `source`: places are filled in the order that leaves the unread ones alone.
template <typename Sample>
void StretchHalf(const FrameView& source, const FrameView& target, StereoPacking packing,
                 int half) {
    const int channels = source.Channels();
    const bool widens = packing == StereoPacking::SideBySide;
    // Half 0 is filled from the far end and half 1 from the near end. Going upwards through half 0
    // of length 8 would overwrite places 1 and 2 before place 3 has read them.
    const auto inOrder = [&](int i, int length) { return half == 0 ? length - 1 - i : i; };
    for (int i = 0; i < source.height; ++i) {
        const int y = inOrder(i, source.height);
        // Only one direction is stretched. The other names the same place twice, which the mean
        // leaves unchanged.
        const auto rows = widens ? std::array{y, y} : StretchTaps(y, source.height, half);
        for (int k = 0; k < source.width; ++k) {
            const int x = inOrder(k, source.width);
            const auto columns = widens ? StretchTaps(x, source.width, half) : std::array{x, x};
            const Sample* a = source.Row<Sample>(rows[0]) + columns[0] * channels;
            const Sample* b = source.Row<Sample>(rows[1]) + columns[1] * channels;
            Sample* out = target.Row<Sample>(y) + x * channels;
            for (int c = 0; c < channels; ++c) out[c] = static_cast<Sample>((a[c] + b[c]) >> 1);
        }
    }
}

template <typename Sample>
void SeparateHalves(const std::array<FrameView, 2>& frames, int eyeCount, StereoPacking packing,
                    int firstHalf) {
    // The second frame comes first, because `frames[0]` is the source of both and stretching it in
    // place destroys the other half. `firstHalf` must be 0 or 1.
    if (eyeCount == 2) StretchHalf<Sample>(frames[0], frames[1], packing, 1 - firstHalf);
    StretchHalf<Sample>(frames[0], frames[0], packing, firstHalf);
}

}  // namespace

template <typename Sample>
void CancelStereoCrosstalk(const EyeRows<Sample>& eyes, uint16_t firstAmount,
                           uint16_t secondAmount) {
    // Squares of 10-bit levels stand in for linear light.
    constexpr int kWhite = (1 << 20) - 1;
    // Dropping 3 of 13 bits or 6 of 16 leaves the ten-bit level that is squared below.
    constexpr int kFineBits = std::is_signed_v<Sample> ? 3 : 6;
    const auto light = [](Sample sample) {
        const int level = ClampToBits(sample >> kFineBits, 10);
        return level * level;
    };
    const auto cancelled = [](int own, int other, uint16_t amount) {
        const int share = amount >> 6;
        // Mixes in the other eye's light inverted, so that what leaks across adds up to a more
        // even veil. An amount of 6400 is a share of 100: level 512 then becomes 581 beside black
        // and 486 beside level 1023. The weighted sum stays below 2^30, within an int.
        const int mixed = ((kWhite - other) * share + (1023 - share) * own) >> 10;
        return static_cast<Sample>(static_cast<int>(std::sqrt(static_cast<float>(mixed)))
                                   << kFineBits);
    };
    for (int x = 0; x < eyes[0].Width(); ++x) {
        for (int c = 0; c < 3; ++c) {
            // Both lights are taken before either eye is written, since each result needs the
            // original of both.
            const int first = light(eyes[0].Pixel(x)[c]);
            const int second = light(eyes[1].Pixel(x)[c]);
            eyes[0].Pixel(x)[c] = cancelled(first, second, firstAmount);
            eyes[1].Pixel(x)[c] = cancelled(second, first, secondAmount);
        }
    }
}

template <typename Sample>
void MixEyeRows(const EyeRows<Sample>& eyes, ChannelMixMode mode, bool swapped, int split) {
    const auto& [first, second] = eyes;
    if (mode == ChannelMixMode::Blend) {
        return AverageRows(first.samples.data(), second.samples.data(), first.samples);
    }
    if (mode == ChannelMixMode::Difference) return MixDifference(eyes, swapped);
    if (mode == ChannelMixMode::SplitScreen) {
        // Dividing before multiplying by the channels puts the edge on a whole pixel: 128 of 255
        // on 1000 pixels gives 501. A split of 0 copies the whole second row and 255 copies
        // nothing; values outside that range would leave the row.
        const int start = split * first.Width() / 255 * first.channels;
        std::ranges::copy(second.samples.subspan(start), first.samples.begin() + start);
        return;
    }
    for (int x = 0; x < first.Width(); ++x) {
        if (mode == ChannelMixMode::RedCyanOptimised) {
            // Here and in the difference `swapped` tells which row is which eye; the other modes
            // take the rows in the order given.
            MixOptimisedAnaglyph(eyes[swapped].Pixel(x), eyes[!swapped].Pixel(x), first.Pixel(x));
        } else {
            MixAnaglyph(first.Pixel(x), second.Pixel(x), mode);
        }
    }
}

void AssembleStereoOutput(const std::array<FrameView, 2>& frames, int eyeCount,
                          StereoPacking packing, int firstHalf) {
    const auto& [first, second] = frames;
    const CodecPixelFormat format = BaseFormat(first.format);
    if (!IsPacked(packing)) {
        // Rows are copied one by one through each frame's own row address, so the two pitches need
        // not match.
        for (int y = 0; y < first.height && eyeCount == 2; ++y) {
            std::memcpy(second.Row(y), first.Row(y), RowBytes(format, first.width));
        }
    } else if (first.HasSignedSamples()) {
        SeparateHalves<int16_t>(frames, eyeCount, packing, firstHalf);
    } else if (eyeCount == 2 &&
               (format == CodecPixelFormat::Bgr8 || format == CodecPixelFormat::Bgra8)) {
        SeparateHalves<uint8_t>(frames, eyeCount, packing, firstHalf);
    }
}

template void CancelStereoCrosstalk(const EyeRows<int16_t>&, uint16_t, uint16_t);
template void MixEyeRows(const EyeRows<int16_t>&, ChannelMixMode, bool, int);
template void CancelStereoCrosstalk(const EyeRows<uint16_t>&, uint16_t, uint16_t);
template void MixEyeRows(const EyeRows<uint16_t>&, ChannelMixMode, bool, int);

}  // namespace ZARN::Codec
