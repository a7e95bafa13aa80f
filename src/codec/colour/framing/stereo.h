// What is done to two eyes together, on signed 13-bit rows of equal length.
#pragma once

#include <array>
#include <cstdint>

#include "codec/colour/framing/resamplers.h"
#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/view_modes.h"

namespace ZARN::Codec {

using EyeRows = std::array<EyeRow<int16_t>, 2>;

/// Takes a share of each eye, in 65536ths, out of the other, to cancel what a display leaks.
void CancelStereoCrosstalk(const EyeRows& eyes, uint32_t firstAmount, uint32_t secondAmount);

/// Combines the eyes pixel by pixel into the first: a blend, a difference, a split screen with its
/// edge at `split` 255ths of the width, or an anaglyph.
void MixEyeRows(const EyeRows& eyes, ChannelMixMode mode, bool swapped, int split);

/// Makes whole frames of a decoded picture in `Rgb13` or `Rgba13`, which lies in `frames[0]`.
///
/// If it packs two eyes, the `eyeCount` frames get one each, beginning with half `firstHalf`, and
/// stretched to full size. Otherwise a second frame gets a copy.
void AssembleStereoOutput(const std::array<FrameView, 2>& frames, int eyeCount,
                          StereoPacking packing, int firstHalf);

}  // namespace ZARN::Codec
