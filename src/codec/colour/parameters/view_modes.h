#pragma once

#include <cstdint>

namespace ZARN::Codec {

enum class DecodedResolution : uint32_t {
    Full = 1,
    Half = 2,
    Quarter = 3,
    Lowpass = 4,  ///< An eighth on each axis.

    // The names of Bayer routes. A decoder that is set up with one of these decodes nothing.
    BayerFull = 5,
    BayerMosaic = 6,
    BayerQuarter = 7,

    BayerHalfWidth = 8,  ///< Half the width, from a full mosaic.
    HalfWidth = 9,
    HalfHeight = 10,  ///< Not decoded either.
};

/// How the two eyes of a stereo clip become one picture. Any other value acts as `Separate`.
enum class ChannelMixMode : uint32_t {
    Separate = 0,  ///< A frame for each eye, the second below the first.
    OverUnder = 1,
    SideBySide = 2,
    Interleaved = 3,
    Blend = 4,
    Difference = 5,
    SideBySideLetterbox = 7,
    SplitScreen = 8,
    RedCyan = 16,
    RedCyanGrey = 17,
    YellowBlue = 18,
    YellowBlueGrey = 19,
    GreenMagenta = 20,
    GreenMagentaGrey = 21,
    RedCyanOptimised = 22,
};

constexpr bool IsSideBySide(ChannelMixMode mode) {
    return mode == ChannelMixMode::SideBySide || mode == ChannelMixMode::SideBySideLetterbox;
}

/// Each eye keeps every second row.
constexpr bool SharesRows(ChannelMixMode mode) {
    return mode == ChannelMixMode::OverUnder || mode == ChannelMixMode::Interleaved;
}

constexpr bool HalvesHeight(ChannelMixMode mode) {
    return SharesRows(mode) || mode == ChannelMixMode::SideBySideLetterbox;
}

constexpr bool IsAnaglyph(ChannelMixMode mode) {
    return mode >= ChannelMixMode::RedCyan && mode <= ChannelMixMode::RedCyanOptimised;
}

/// Whether both eyes go into one frame.
constexpr bool MixesEyes(ChannelMixMode mode) {
    return SharesRows(mode) || IsSideBySide(mode) || IsAnaglyph(mode) ||
           mode == ChannelMixMode::Blend || mode == ChannelMixMode::Difference ||
           mode == ChannelMixMode::SplitScreen;
}

/// How a sample with one picture holds two eyes. Any other value acts as `None`.
enum class StereoPacking : uint32_t { None = 0, OverUnder = 1, SideBySide = 2 };

constexpr bool IsPacked(StereoPacking packing) {
    return packing == StereoPacking::OverUnder || packing == StereoPacking::SideBySide;
}

}  // namespace ZARN::Codec
