// Moves and scales rows and columns with a two-lobed Lanczos window. What comes from outside the
// picture is black. `Sample` is `int16_t` for signed 13-bit rows, `uint16_t` for full-scale rows
// or, for column strips, `uint8_t`. Any number is a safe argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZARN::Codec {

/// Entry e holds the Q15 weights of pixels -1, 0, +1 and +2 for a position e/64 before pixel +1.
using ResampleKernel = std::array<std::array<int, 4>, 64>;

/// The kernel of shifts, whose outer weights are multiples of 128.
const ResampleKernel& ShiftKernel();
const ResampleKernel& ScaleKernel();

/// A row of interleaved pixels.
template <typename Sample>
struct EyeRow {
    std::span<Sample> samples;
    int channels = 3;  ///< 4 with alpha.

    int Width() const { return static_cast<int>(samples.size()) / channels; }
    std::span<Sample> Pixel(int x) const { return samples.subspan(x * channels, channels); }
};

/// Stretches a zone around the middle of a row against its sides.
struct CentreProfile {
    float stretch = 1;  ///< 1 for none.
    float centre = 0.5F;
    float width = 0;  ///< In quarters of the row.
};

struct RowFraming {
    float offset = 0;    ///< Rightwards, as a fraction of the row.
    float rotation = 0;  ///< How much further left the bottom row goes than the top row.
    float scale = 1;
    float tilt = 0;  ///< Shrinks the first eye and enlarges the second.
    int eye = 0;
    bool mirror = false;
    CentreProfile profile;
};

/// Frames row `y` of a picture of `height` rows of RGB, in place.
template <typename Sample>
void FrameEyeRow(std::span<Sample> row, std::vector<Sample>& scratch, int height, int y,
                 const RowFraming& framing);

/// The same with alpha. Its profile has no zone, and always peaks in the middle of the row.
template <typename Sample>
void FrameEyeRowAlpha(std::span<Sample> row, std::vector<Sample>& scratch, int height, int y,
                      const RowFraming& framing);

/// Mirrors a row of RGB if asked, then moves it right by a fraction of its width.
template <typename Sample>
void ShiftEyeRow(std::span<Sample> row, std::vector<Sample>& scratch, float offset, bool mirror);
template <typename Sample>
void ShiftEyeRowAlpha(std::span<Sample> row, std::vector<Sample>& scratch, float offset,
                      bool mirror);

/// Some adjacent columns of samples.
template <typename Sample>
struct ColumnStrip {
    Sample* first = nullptr;
    ptrdiff_t stride = 0;  ///< Samples from a row to the next.
    int samples = 0;       ///< In each row.
    int rows = 0;
    std::array<Sample, 2> black{};  ///< Repeated along a row.
};

/// Moves the strip up by a fraction of its height.
template <typename Sample>
void ResampleRowShift(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset);

/// Also scales it about its middle. A strip with a negative stride starts a step earlier.
template <typename Sample>
void ResampleRowScale(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset,
                      float scale);

/// The same for a strip one pixel wide, which lets every column have values of its own. Pixels of
/// three bytes keep their full precision.
template <typename Sample>
void ResampleRowScaleVarying(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset,
                             float scale);

enum class RowSide { Left, Right };

/// Blacks out a fraction of the row, with a soft last pixel. A negative one takes the other side.
template <typename Sample>
void MaskEyeRowEdge(EyeRow<Sample> row, RowSide side, float fraction);

/// `mean` may be one of the two rows.
template <typename Sample>
void AverageRows(const Sample* a, const Sample* b, std::span<Sample> mean);

}  // namespace ZARN::Codec
