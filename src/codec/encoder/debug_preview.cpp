/*
 * Turns lowpass bands into 8-bit RGB one pixel at a time; both versions of `WriteDebugPreview`
 * share `ColourAt` and differ in where the bytes go and in their order.
 */
#include "codec/encoder/debug_preview.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "codec/pixel/stores.h"

namespace ZARN::Codec {
namespace {

/// BT.601 in 128ths.
Rgb ColourAt(const PreviewSource& source, int x, int row) {
    const auto chroma = [&](const WaveletImage& plane) {
        // Two luma samples share one chroma sample; the clamp keeps the last columns inside the
        // plane, so x = 9 with a chroma width of 4 reads column 3.
        return (plane.Row(0, row)[std::min(x / 2, plane.width - 1)] >> source.shift) - 128;
    };
    // Stretches the range from 16 up: without chroma, 235 gives 149 * 219 >> 7 = 254.
    const int y = 149 * ((source.luma.Row(0, row)[x] >> source.shift) - 16);
    const int cb = chroma(source.cb);
    const int cr = chroma(source.cr);
    return Rgb{(y + 204 * cr) >> 7, (y - 50 * cb - 104 * cr) >> 7, (y + 258 * cb) >> 7}.ClampedTo(
        8);
}

}  // namespace

void WriteDebugPreview(const PreviewSource& source, std::span<uint8_t> target) {
    const size_t rowSize = 3 * source.luma.width;
    for (int row = 0; row < source.luma.height && target.size() >= rowSize; ++row) {
        for (int x = 0; x < source.luma.width; ++x) {
            StoreBgr8(target.data(), x, ColourAt(source, x, row));
        }
        target = target.subspan(rowSize);
    }
}

void WriteDebugPreview(const PreviewSource& source, const std::filesystem::path& folder) {
    const std::string width = std::to_string(source.luma.width);
    const std::string height = std::to_string(source.luma.height);
    std::ofstream file(folder / ("Preview" + width + "x" + height + ".ppm"), std::ios::binary);
    file << "P6\n# CREATOR: VOR\n" << width << ' ' << height << "\n255\n";
    for (int row = 0; row < source.luma.height; ++row) {
        for (int x = 0; x < source.luma.width; ++x) {
            const Rgb colour = ColourAt(source, x, row);
            // PPM wants R first. `ClampedTo(8)` has brought the samples to 0 to 255, so each fits
            // its byte.
            for (const int sample : {colour.r, colour.g, colour.b}) {
                file.put(static_cast<char>(sample));
            }
        }
    }
}

}  // namespace ZARN::Codec
