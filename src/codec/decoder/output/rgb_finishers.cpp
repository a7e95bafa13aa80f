/*
 * Turns decoded rows of RGB or RGBA planes into packed or row-planar output, each row by itself.
 * The `FinishRgbRows` functions take one row and write it to the picture, some by a detour through
 * 4:2:2 or 8 bits in the row's own planes, so a row can be finished only once. The
 * `ReconstructLastLevel` functions take a whole job and hand a routine of that kind to
 * `RunFinishRowsJob`. A step that changes the samples changes how they have to be read, so
 * precision and strip are taken from the row after it.
 */
#include "codec/decoder/output/rgb_finishers.h"

#include <algorithm>

#include "codec/pixel/float_matrix.h"
#include "codec/pixel/rgb_packers.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;

constexpr int kColourPlanes = 3;
constexpr int kOpaque12 = 4095;

/// Reads a row at 12 bits, limited to the range from black to white.
class Rgb12Row {
public:
    // Copies the precision, so that later changes to the row's own do not reach this reader.
    explicit Rgb12Row(const DecodedRow& row) : planes(row.Planes()), precision(row.precision) {}

    Rgb operator[](int x) const {
        return planes[x].Map([this](int sample) { return Level(sample); });
    }
    int Alpha(int x) const {
        return planes.alpha ? ExpandAlpha(Level(planes.alpha[x])) : kOpaque12;
    }

private:
    // Rescales first, so that the limits are 0 and 4095 at any input precision.
    int Level(int sample) const { return ClampToBits(Rescale(sample, precision, 12), 12); }

    RgbPlanes<int16_t> planes;
    int precision;
};

/// Leaves the first three planes as 16-bit Y, Cr and Cb, of which 14 bits are significant.
void ConvertToYuv422(DecodedRow& row, ColorSpaceFlags flags) {
    // Works in place. Pair k is read at 2k and 2k + 1 before anything is stored there or at k, so
    // no sample is overwritten before it has been read.
    const Rgb12Row colours(row);
    const FloatMatrix matrix(MatrixOf(flags), 12);
    const auto store = [&](int channel, int index, int value) {
        // The largest value, 16383, becomes 65532, which the signed plane holds as the same 16
        // bits.
        row.planes[channel][index] = static_cast<int16_t>(ClampToBits(value, 14) << 2);
    };
    // The first pixel stands in for its missing left neighbour: Cr of 100 and then 200 gives (100
    // + 200 + 200) >> 2 = 125.
    Yuv before = matrix(colours[0]);
    for (int k = 0; k < row.width / 2; ++k) {
        const Yuv first = matrix(colours[2 * k]);
        const Yuv second = matrix(colours[2 * k + 1]);
        store(0, 2 * k, first.y);
        store(0, 2 * k + 1, second.y);
        store(1, k, (before.cr + 2 * first.cr + second.cr) >> 2);
        store(2, k, (before.cb + 2 * first.cb + second.cb) >> 2);
        before = second;
    }
    // Callers hand the new precision to the packers, so it has to change along with the samples.
    row.format = EncodedFormat::Yuv422;
    row.precision = 16;
}

}  // namespace

void FinishRgbRowsToB64a(DecodedRow& row, const OutputPicture& picture) {
    const Rgb12Row colours(row);
    StoreDeepRgbRow(
        Format::Argb16, picture.Row(row.y), row.width,
        [&](int x) { return colours[x].Map([](int level) { return level << 4; }); },
        [&](int x) { return colours.Alpha(x) << 4; });
}

void FinishRgbRowsToRgb10(DecodedRow& row, const OutputPicture& picture) {
    row.Widen();
    PackRowsRgbPlanarToRgb10Padded(row.Strip(), picture.From(row.y), row.width, picture.format);
}

void FinishRgbRowsToRowPlanarYuv422(DecodedRow& row, const OutputPicture& picture) {
    ConvertToYuv422(row, picture.ColorSpace());
    PackRowsYuv422PlanarToRowPlanar16(row.Strip(), picture.From(row.y), row.precision);
}

void FinishRgbRowsToV210(DecodedRow& row, const OutputPicture& picture) {
    ConvertToYuv422(row, picture.ColorSpace());
    PackRowsYuv422PlanarToV210(row.Strip(), picture.From(row.y), row.precision);
}

void FinishRgbRowsTo8BitYuv422(DecodedRow& row, const OutputPicture& picture) {
    row.ReduceTo8Bits(kColourPlanes);
    // `Avu8` is written in the byte order of `CbYCrY8`.
    const Format order = picture.format == Format::YCbYCr8 ? Format::YCbYCr8 : Format::CbYCrY8;
    ConvertRowsRgbPlanarToYuv422Packed8(row.Strip(), picture.From(row.y), row.precision,
                                        picture.ColorSpace(), order);
}

void FinishRgbRowsTo8BitYuva4444(DecodedRow& row, const OutputPicture& picture) {
    // The reduction leaves alpha at the precision that this is made for.
    const Rgb12Row deep(row);
    row.ReduceTo8Bits(kColourPlanes);
    const RgbPlanes<int16_t> colours(row.Planes());
    const FloatMatrix matrix(MatrixOf(picture.ColorSpace()), 8);
    uint8_t* const output = picture.Row(row.y);
    for (int x = 0; x < row.width; ++x) {
        // Alpha comes from the reader made before the reduction, with 4095 >> 4 = 255 for opaque,
        // while the colours are the dithered ones.
        StoreYuva8(picture.format, output, x, matrix.To8Bits(colours[x]), deep.Alpha(x) >> 4);
    }
}

void ReconstructLastLevelRgb8(const DecoderJob& job) {
    // Captures nothing, so that it converts to the function pointer that the job takes.
    const auto finish = [](DecodedRow& row, const OutputPicture& picture) {
        row.Widen();
        PackRgbRowDithered(row, picture);
    };
    RunFinishRowsJob(job, finish, Arithmetic::Exact);
}

void ReconstructLastLevelRgb16(const DecoderJob& job) {
    const auto finish = [](DecodedRow& row, const OutputPicture& picture) {
        row.Widen();
        const auto pack = picture.format == Format::Rgb16 ? PackRowsRgbPlanarToRg48Padded
                                                          : PackRowsRgbaPlanarToRg64Padded;
        // The strip ends where the sample does but the width is the whole row's, which leaves the
        // rest to the packer.
        pack(row.CoveredStrip(), picture.From(row.y), row.width);
    };
    RunFinishRowsJob(job, finish, Arithmetic::Exact);
}

void ReconstructLastLevelRgbToYu64(const DecoderJob& job) {
    const auto finish = [](DecodedRow& row, const OutputPicture& picture) {
        row.Widen();
        // Takes the full strip, so that uncovered pixels are converted as black ones.
        ConvertRowsRgbPlanarToYuv422Packed16(row.Strip(), picture.From(row.y),
                                             picture.ColorSpace());
    };
    RunFinishRowsJob(job, finish, Arithmetic::Exact);
}

void PackRgbRowDithered(const DecodedRow& row, const OutputPicture& picture) {
    const auto pack = picture.format == Format::Bgr8 ? PackRowsRgbPlanarToRg24Padded
                                                     : PackRowsRgbaPlanarToRgb32Padded;
    pack(row.CoveredStrip(), picture.From(row.y), row.width, row.precision - 8);
}

}  // namespace ZARN::Codec
