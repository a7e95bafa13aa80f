// Sharpening, blurring and the vignette. An amount runs from -1, the widest blur, through 0 to 1,
// the sharpest; kernels shrink with the decoded resolution. `Sample` is `int16_t` or `uint16_t`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/colour/framing/resamplers.h"
#include "codec/colour/parameters/view_modes.h"

namespace ZARN::Codec {

/// Filters along the row, in place. Alpha is not filtered, nor is a row too short for the kernel.
template <typename Sample>
void SharpenRowHorizontal(EyeRow<Sample> row, std::vector<Sample>& scratch, float amount,
                          DecodedResolution resolution);

inline constexpr int kVerticalReach = 4;

/// A row, in the middle, with the rows above and below it.
using FilterWindow = std::array<const int16_t*, 2 * kVerticalReach + 1>;

/// Filters the `width` RGB pixels of the middle row into `out`. With `nearEdge` only two rows on
/// each side are read.
void SharpenRowsVertical(const FilterWindow& rows, bool nearEdge, int16_t* out, int width,
                         float amount, DecodedResolution resolution, ChannelMixMode mixMode);

/// The same with alpha, which is filtered like the colours.
void SharpenRowsVerticalAlpha(const FilterWindow& rows, bool nearEdge, int16_t* out, int width,
                              float amount, DecodedResolution resolution, ChannelMixMode mixMode);

/// Radii are in half widths of the picture, from its centre.
struct Vignette {
    float inner = 0;  ///< Where the darkening begins.
    float outer = 0;
    float gain = 0;  ///< The share of the light that is left from `outer` on.
};

/// Darkens row `y` of a picture that is shown `pictureWidth` wide. Rows with alpha are left alone.
template <typename Sample>
void ApplyVignetteRow(EyeRow<Sample> row, int pictureWidth, int height, int y,
                      const Vignette& vignette);

}  // namespace ZARN::Codec
