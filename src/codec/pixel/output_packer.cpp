/*
 * Packs decoded rows into the pixel format that the host asked for. Each entry point reduces the
 * format to its base, checks that it can write it, and hands over to `PackRows`, which loads one
 * row at a time into a reused `WorkingRow` and sends it to the YUV or the RGB side. On the RGB
 * side, a row with alpha may be blended over a checkerboard first. A false result means that the
 * format was refused and no output was touched.
 */
#include "codec/pixel/output_packer.h"

#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/working_row.h"
#include "codec/pixel/yuv_output.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// One row of the background behind a picture with alpha.
class Checkerboard {
public:
    Checkerboard(const PackContext& context, int pictureRow)
        : colours(context.mixValues),
          cell(CellSize(context.decodedResolution)),
          cellRow(pictureRow / cell) {}

    /// An 8-bit colour over the background; the result has 16 bits.
    Rgb Composite(int x, Rgb colour, int alpha) const {
        // Neighbouring cells alternate in both directions, and the top left cell takes the second
        // colour.
        const uint32_t background = colours[(x / cell + cellRow + 1) & 1];
        const auto mix = [&](int component, int shift) {
            // The weights add up to 256, which is what lifts the result to 16 bits: 200 over 100
            // at alpha 128 gives 38400, or 150 * 256. Alpha ends at 255, so an opaque pixel still
            // carries 1/256 of the background.
            return component * alpha + static_cast<uint8_t>(background >> shift) * (256 - alpha);
        };
        return {mix(colour.r, 24), mix(colour.g, 16), mix(colour.b, 8)};
    }

private:
    static int CellSize(int resolution) {
        constexpr std::array kByResolution = {32, 32, 16, 8, 8, 32, 16, 8, 16, 16, 16};
        // A negative resolution turns into a huge index and so gets the default of 32 as well.
        const auto index = static_cast<size_t>(resolution);
        return index < kByResolution.size() ? kByResolution[index] : 32;
    }

    std::array<uint32_t, 2> colours;
    // Must stay declared before `cellRow`, whose initialiser divides by it; members are
    // initialised in the order of declaration.
    int cell;
    int cellRow;
};

/// Writes any 8-bit, 10-bit or 16-bit RGB format from 16-bit values.
void StoreRgbRow(CodecPixelFormat format, uint8_t* target, int width, auto colourAt, auto alphaAt) {
    const auto bytesAt = [&](int x) { return colourAt(x).Map([](int v) { return v >> 8; }); };
    if (format == Bgr8) {
        for (int x = 0; x < width; ++x) StoreBgr8(target, x, bytesAt(x));
    } else if (format == Bgra8) {
        for (int x = 0; x < width; ++x) StoreBgra8(target, x, bytesAt(x), alphaAt(x) >> 8);
    } else {
        StoreDeepRgbRow(format, target, width, colourAt, alphaAt);
    }
}

/// The 13-bit formats are signed and keep the overshoot.
void PackRowToRgb13(const WorkingRow& row, uint8_t* target, CodecPixelFormat format) {
    const auto at = [&row](int channel, int x) {
        const int value = SampleValue(row.Run(channel)[x], row.Precision());
        return Saturate16(Rescale(value, row.Precision(), 13));
    };
    for (int x = 0; x < row.Width(); ++x) {
        if (format == Rgb13) {
            StoreGroup<int16_t>(target, x, at(0, x), at(1, x), at(2, x));
        } else {
            // 8191 is the largest 13-bit value, so a row without alpha comes out opaque.
            StoreGroup<int16_t>(target, x, at(0, x), at(1, x), at(2, x),
                                row.HasAlpha() ? at(3, x) : 8191);
        }
    }
}

void PackRowToRgb(const PackContext& context, const WorkingRow& row, uint8_t* target,
                  CodecPixelFormat format) {
    if (format == Rgb13 || format == Rgba13) {
        // Tested first, so the 13-bit formats are never blended and keep their alpha.
        PackRowToRgb13(row, target, format);
    } else if (row.HasAlpha() && context.mixValues[0] != 0 && !context.compositeSuppressed) {
        // A first colour of zero switches blending off, whatever the second is. The board is
        // placed by the picture row, not the row within this call, so the pattern stays continuous
        // when a picture is packed in several parts.
        const Checkerboard board(context, row.PictureRow());
        // `Composite` takes 8-bit input and returns 16 bits, as `StoreRgbRow` expects. Alpha has
        // been used up by the blend, so the output is marked opaque.
        StoreRgbRow(
            format, target, row.Width(),
            [&](int x) { return board.Composite(x, row.RgbAt(x, 8), row.AlphaAt(x, 8)); },
            [](int) { return kOpaque16; });
    } else {
        StoreRgbRow(
            format, target, row.Width(), [&](int x) { return row.RgbAt(x, 16); },
            [&](int x) { return row.AlphaAt(x, 16); });
    }
}

bool IsOneOf(CodecPixelFormat format, std::initializer_list<CodecPixelFormat> formats) {
    return std::ranges::find(formats, format) != formats.end();
}

/// `format` is one that the caller writes.
void PackRows(const PackContext& context, const SourceRows& source, int channels, OutputRows output,
              CodecPixelFormat format) {
    // An empty row writes nothing, yet the entry points still return true, since their result
    // depends on the format alone.
    if (source.width < 1) return;
    const bool toYuv = IsYuvFormat(format);
    const bool wholeFrame = context.outputFrameBase == nullptr;

    WorkingRow row(source, channels);
    for (int i = 0; i < source.rows; ++i) {
        row.Load(i);
        // Has to come before either packer, as both read the row's alpha in its restored form.
        if (row.HasAlpha() && !context.alphaRestored) row.RestoreAlpha();
        if (toYuv) {
            // Without a frame base, the rows of this call count as a complete frame, with `i` as
            // the row number. Otherwise the place is relative to the whole decoded picture.
            const FrameRow place = wholeFrame ? FrameRow{output.first, source.rows, i}
                                              : FrameRow{context.outputFrameBase,
                                                         context.decodedHeight, row.PictureRow()};
            PackRowToYuv(context, row, output.Row(i), place, format);
        } else {
            PackRowToRgb(context, row, output.Row(i), format);
        }
    }
}

}  // namespace

bool PackRowsToOutputFormat(const PackContext& context, const SourceRows& source, OutputRows output,
                            CodecPixelFormat format) {
    // Must precede the tests, which compare with base formats.
    format = BaseFormat(format);
    // `Float4` is ruled out by name here, and `PackRows` relies on this test to keep out what the
    // stores cannot write.
    const bool written = (IsYuvFormat(format) && format != Float4) || Rgb10Packing::Of(format) ||
                         IsOneOf(format, {Bgr8, Bgra8, Argb16, Rgb16, Rgba16, Rgb13, Rgba13});
    if (written) PackRows(context, source, 3, output, format);
    return written;
}

bool PackRowsRgbaToOutputFormat(const PackContext& context, const SourceRows& source,
                                OutputRows output, CodecPixelFormat format) {
    format = BaseFormat(format);
    // With four channels, the list is limited to formats that have room for alpha.
    const bool written = IsOneOf(format, {Bgra8, Argb16, Rgba16, Rgba13, AYCbCr8, CbYCrA8});
    if (written) PackRows(context, source, 4, output, format);
    return written;
}

}  // namespace ZARN::Codec
