// What is done to two eyes together, on rows of equal length. `Sample` is `int16_t` for
// signed 13-bit rows and `uint16_t` for full-scale rows.
#pragma once

#include <array>
#include <cstdint>

#include "codec/colour/framing/resamplers.h"
#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/view_modes.h"

namespace ZARN::Codec {

template <typename Sample>
using EyeRows = std::array<EyeRow<Sample>, 2>;

/// Takes a share of each eye, in 65536ths, out of the other, to cancel what a display leaks.
template <typename Sample>
void CancelStereoCrosstalk(const EyeRows<Sample>& eyes, uint16_t firstAmount,
                           uint16_t secondAmount);

/// Combines the eyes pixel by pixel into the first: a blend, a difference, a split screen with its
/// edge at `split` 255ths of the width, or an anaglyph.
template <typename Sample>
void MixEyeRows(const EyeRows<Sample>& eyes, ChannelMixMode mode, bool swapped, int split);

/// Makes whole frames of the decoded picture in `frames[0]`.
///
/// If it packs two eyes, the `eyeCount` frames get one each, beginning with half `firstHalf`, and
/// stretched to full size. That is done for `Rgb13` and `Rgba13`, and with two frames also for
/// `Bgr8` and `Bgra8`; other formats are left as they are. If it packs none, a second frame gets a
/// copy.
void AssembleStereoOutput(const std::array<FrameView, 2>& frames, int eyeCount,
                          StereoPacking packing, int firstHalf);

}  // namespace ZARN::Codec
