/*
 * Turns one row of YCbCr in various layouts into 10-bit 4:2:2 channel rows. `FindYuvConverter`
 * picks a function by input format alone, and that function is then called with a `RowJob` for
 * each row. Packed layouts need only the job's source row, and most go through `StorePairs`, which
 * asks for two pixels at a time. Layouts with several planes get the start of the first plane
 * instead, and find their rows from the picture's height and `StoredRow`.
 */
#include "codec/encoder/input/yuv_input.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

void ConvertPacked8ToYuv422(const RowJob& job) {
    const Packed8Options options = {
        .format = job.picture.format, .lyuv = job.settings.lyuv, .cv67 = job.settings.cv67};
    for (int channel = 0; channel < 3; ++channel) {
        // The channel number doubles as the `YuvComponent`, so the two orders must agree.
        UnpackRowYuv422Packed8ToPlanar16(job.source, job.target[channel],
                                         ChannelWidth(EncodedFormat::Yuv422, job.width, channel),
                                         static_cast<YuvComponent>(channel), options);
    }
}

void ConvertV210ToYuv422(const RowJob& job) {
    UnpackRowV210ToPlanar10(job.source, job.width, AsYuv422(job.target));
}

void ConvertYu64ToYuv422(const RowJob& job) {
    // The shift goes to the scratch row because the caller's pixels must not be written; the
    // unpacking then reads from there.
    ShiftRowPairs16To10(job.source, job.scratch, job.width);
    UnpackRowYuv422Packed16ToPlanar(job.scratch, job.width, AsYuv422(job.target));
}

void ConvertFloatYuvToYuv422(const RowJob& job) {
    const auto luma = [](float y) {
        // 0 gives 64 and `kWhite` gives 876 + 64 = 940. Negative luma is raised to 0 first, so it
        // ends at 64 and not below.
        return TruncateToBits(std::max(y, 0.F) / FloatYuva::kWhite * 876 + 64, 10);
    };
    const auto chroma = [](float sum) {
        // The argument is the sum of two pixels, and the 0.5 makes it their mean: twice `kNeutral`
        // gives 512.
        return TruncateToBits(sum / FloatYuva::kNeutral * 512 * 0.5F, 10);
    };
    StorePairs(job, [&](int k) {
        const auto left = LoadWord<FloatYuva>(job.source, 2 * k);
        const auto right = LoadWord<FloatYuva>(job.source, 2 * k + 1);
        return YuvPair{luma(left.y), luma(right.y), chroma(left.cb + right.cb),
                       chroma(left.cr + right.cr)};
    });
}

/// The numbers are the places of the components in a pixel, and what is added to 10-bit luma.
template <int kY, int kCb, int kCr, int kBlack>
void ConvertYuva8ToYuv422(const RowJob& job) {
    StorePairs(job, [source = job.source](int k) {
        const uint8_t* const left = source + 8 * k;
        const uint8_t* const right = left + 4;
        // Twice the sum of two 8-bit samples is four times their mean, which is the 10-bit scale:
        // 128 and 128 give 512.
        return YuvPair{4 * left[kY] + kBlack, 4 * right[kY] + kBlack, 2 * (left[kCb] + right[kCb]),
                       2 * (left[kCr] + right[kCr])};
    });
}

/// From words in the order Cb Y0 Cr Y1; `luma(word)` and `chroma(word)` give 10 bits.
template <typename Word>
void ConvertCbYCrY(const RowJob& job, auto luma, auto chroma) {
    StorePairs(job, [&, source = job.source](int k) {
        const auto word = [&](int place) { return LoadWord<Word>(source, 4 * k + place); };
        return YuvPair{luma(word(1)), luma(word(3)), chroma(word(0)), chroma(word(2))};
    });
}

void ConvertAvu8ToYuv422(const RowJob& job) {
    const auto widen = [](int sample) { return 4 * sample; };
    ConvertCbYCrY<uint8_t>(job, widen, widen);
}

void ConvertAv16ToYuv422(const RowJob& job) {
    const auto narrow = [](int sample) { return sample >> 6; };
    ConvertCbYCrY<uint16_t>(job, narrow, narrow);
}

void ConvertA214ToYuv422(const RowJob& job) {
    constexpr int kOne = 16384;
    const auto toVideoRange = [](int value, int steps) {
        // The division comes before the factor 4, so results move in steps of 4. Luma of 16384
        // gives 219 * 4 + 64 = 940. Chroma is signed and is moved up by half of `kOne` first, so 0
        // gives 112 * 4 + 64 = 512.
        return ClampToBits(value * steps / kOne * 4 + 64, 10);
    };
    ConvertCbYCrY<int16_t>(
        job, [&](int y) { return toVideoRange(y, 219); },
        [&](int c) { return toVideoRange(c + kOne / 2, 224); });
}

void ConvertAv28ToYuv422(const RowJob& job) {
    const ptrdiff_t pairs = job.width / 2;
    const int row = job.picture.StoredRow(job.row);
    // The plane of low bits comes first, with one byte for each pair of pixels, and the plane of
    // high bytes follows with four. At 1920x1080, row 1 has its low bits at 960 and its high bytes
    // at (1080 + 4) * 960.
    const uint8_t* const lowBits = job.source + row * pairs;
    const uint8_t* const highBytes = job.source + (job.picture.height + 4 * row) * pairs;
    StorePairs(job, [=](int k) {
        const auto sample = [=](int place) {
            // Place 0 has the top two bits of the shared byte and place 3 the lowest two. A high
            // byte of 0x80 with low bits 2 gives 514.
            return highBytes[4 * k + place] << 2 | (lowBits[k] >> (6 - 2 * place) & 3);
        };
        return YuvPair{sample(1), sample(3), sample(0), sample(2)};
    });
}

/// The chroma of a picture row: so many eighths of one stored row, and the rest of another.
struct ChromaBlend {
    int first;
    int second = first;
    int eighthsOfFirst = 8;
};

// The two layouts of 4:2:0 differ in how they end: only the planar one interpolates into the last
// row but one.

ChromaBlend ProgressiveBlend(int row, int height, bool isPlanar) {
    if (row == 0) return {0};
    if (isPlanar ? row == height - 1 : row >= height - 2) return {height / 2 - (isPlanar ? 1 : 2)};
    // Row 1 takes 6/8 of chroma row 0 and 2/8 of row 1, and row 2 the reverse. The returns above
    // keep `above + 1` within the plane.
    const int above = (row - 1) / 2;
    return {above, above + 1, row % 2 == 1 ? 6 : 2};
}

/// Each field has every other chroma row to itself.
ChromaBlend InterlacedBlend(int row, int height, bool isPlanar) {
    const int chromaRows = height / 2;
    const bool fieldsAreEven = chromaRows % 2 == 0;
    // The last rows are settled first, because the general rule would reach past the plane: at a
    // height of 8, row 6 would blend chroma rows 2 and 4, and there are only 0 to 3. Each choice
    // here keeps the parity of the row's own field.
    if (row == height - 1) return {chromaRows - (fieldsAreEven ? 3 : 2)};
    if (row == height - 2 && fieldsAreEven) return {chromaRows - 2};
    if (row == height - 2 && !isPlanar) return {chromaRows - 3};

    const int field = row % 2;
    const int step = row / 2 - 1 - field;
    if (step < 0) return {field};
    const int above = step / 2 * 2 + field;
    // The two fields lie at different heights between their chroma rows, hence the different
    // weights. Row 2 takes 5/8 of chroma row 0 and 3/8 of row 2, and row 4 takes 1/8 and 7/8 of
    // the same two. Row 5 takes 3/8 of row 1 and 5/8 of row 3.
    return {above, above + 2, step % 2 == 1 ? 1 : field == 0 ? 5 : 3};
}

void ConvertYuv420(const RowJob& job, bool isPlanar) {
    const ptrdiff_t width = job.width;
    const int row = job.picture.StoredRow(job.row);
    // An odd last row has no chroma of its own, and shares that of the row above.
    const int chromaRows = job.picture.height / 2;
    // At a height of 1081 there are 540 chroma rows, so row 1080 is treated as row 1079 of a
    // picture of 1080 rows.
    const ChromaBlend blend = (job.settings.progressive ? ProgressiveBlend : InterlacedBlend)(
        std::min(row, 2 * chromaRows - 1), 2 * chromaRows, isPlanar);

    const uint8_t* const luma = job.source + row * width;
    const uint8_t* const planes = job.source + job.picture.height * width;
    // The planar layout has the whole Cr plane before the Cb plane. The other has Cb and Cr by
    // turns in one plane, hence the step of 2. The luma plane before them counts the full height,
    // even an odd one.
    const uint8_t* const cb = planes + (isPlanar ? chromaRows * width / 2 : 0);
    const uint8_t* const cr = planes + (isPlanar ? 0 : 1);
    const int step = isPlanar ? 1 : 2;
    const auto chroma = [&](const uint8_t* plane, int k) {
        const auto at = [&](int chromaRow) { return plane[(chromaRow * width / 2 + k) * step]; };
        // The weights add up to 8, so halving leaves four times the 8-bit value: (6 * 100 + 2 *
        // 200) / 2 = 500, which is 4 * 125.
        return (blend.eighthsOfFirst * at(blend.first) +
                (8 - blend.eighthsOfFirst) * at(blend.second)) /
               2;
    };
    StorePairs(job, [&](int k) {
        return YuvPair{4 * luma[2 * k], 4 * luma[2 * k + 1], chroma(cb, k), chroma(cr, k)};
    });
}

void ConvertYuv420SemiPlanarToYuv422(const RowJob& job) {
    ConvertYuv420(job, false);
}

void ConvertYuv420PlanarToYuv422(const RowJob& job) {
    ConvertYuv420(job, true);
}

}  // namespace

// Formats that share a layout share a converter, which may still look at the job's format, as
// `ConvertPacked8ToYuv422` does.
RowConverter FindYuvConverter(CodecPixelFormat input) {
    switch (input) {
        case CbYCrY8:
        case YCbYCr8: return ConvertPacked8ToYuv422;
        case V210: return ConvertV210ToYuv422;
        case Yu64: return ConvertYu64ToYuv422;
        case Yuv420SemiPlanar8: return ConvertYuv420SemiPlanarToYuv422;
        case Yuv420Planar8: return ConvertYuv420PlanarToYuv422;
        case Float4: return ConvertFloatYuvToYuv422;
        case AYCbCr8: return ConvertYuva8ToYuv422<1, 2, 3, 64>;
        case CbYCrA8: return ConvertYuva8ToYuv422<1, 0, 2, 0>;
        case Avu8: return ConvertAvu8ToYuv422;
        case Av16:
        case A106: return ConvertAv16ToYuv422;
        case Av28: return ConvertAv28ToYuv422;
        case A214: return ConvertA214ToYuv422;
        default: return nullptr;
    }
}

}  // namespace ZARN::Codec
