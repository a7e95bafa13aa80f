// Pictures for the codec's tests, benchmarks and fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ZARN::Testing {

struct Rgba8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

/// The colour at `x`, `y` from the top left.
using Painter = std::function<Rgba8(int x, int y)>;

/// Ramps in red and green, and a checkerboard of 13 pixels in blue.
Rgba8 RampsAndCheckers(int x, int y);
/// Every byte random, and the same each time.
Rgba8 Noise(int x, int y);
/// Like a sharp photograph: soft colour, edges, texture at every scale and a little grain.
Rgba8 DetailedScene(int x, int y);

/// A host's frame, in a buffer with no byte to spare.
struct HostFrame {
    int width = 0;
    int height = 0;
    uint32_t fourcc = 0;
    ptrdiff_t pitch = 0;
    std::vector<uint8_t> bytes;
};

/// The codes of all the formats that `ODHD_PrepareEncoderPool` takes.
inline constexpr std::string_view kInputCodes[] = {
    "2vuy", "YUY2", "RG24", "BGRa", "BGRA", "v210", "YU64", "b64a", "avu8", "av16", "av28",
    "a214", "a106", "BYR4", "BYR5", "RG48", "RG64", "RG30", "r210", "AR10", "AB10", "DPX0"};

uint32_t FourccOf(std::string_view code);

/// Paints in any of `kInputCodes`, the right way up. YCbCr is BT.709 in video range, with the
/// chroma of each pair's first pixel; a mosaic has red at its top left. `width` is even.
HostFrame Paint(std::string_view code, int width, int height, const Painter& painter);

}  // namespace ZARN::Testing
