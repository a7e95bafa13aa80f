/*
 * Gives a bitstream tag a readable name for diagnostics by using its number as an index into a
 * constant table. The table has an entry for each number from 0 to `SampleEnd`, and the assertion
 * on its length stops the build if an entry is added or dropped without the enum following. The
 * views point at string literals, so they stay valid for the whole run.
 */
#include "codec/format/tags.h"

#include <iterator>

namespace ZARN::Codec {
namespace {

// clang-format off
constexpr std::string_view kDisplayNames[] = {
    /*  0 */ "Unused", "Type of sample", "Sample index table", "Sample index entry",
    /*  4 */ "Bitstream marker", "Major version number", "Minor version number", "Revision number",
    /*  8 */ "Edit number", "Video sequence flags", "Transform type", "Length of group of frames",
    /* 12 */ "Number of transform channels", "Number of transform wavelets",
    /* 14 */ "Number of encoded subbands", "Number of spatial levels", "Type of first wavelet",
    /* 17 */ "Number of bytes per channel", "Group trailer", "Frame type", "Frame width",
    /* 21 */ "Frame height", "Pixel format", "Index of frame in group", "Frame trailer",
    /* 25 */ "Lowpass subband number", "Number of wavelet levels", "Width of the lowpass band",
    /* 28 */ "Height of the lowpass band", "Top margin", "Bottom margin", "Left margin",
    /* 32 */ "Right margin", "Pixel offset", "Quantization", "Bits per pixel", "Lowpass trailer",
    /* 37 */ "Type of wavelet", "Wavelet index transform array", "Wavelet level",
    /* 40 */ "Number of wavelet bands", "Width of each highpass band",
    /* 42 */ "Height of each highpass band", "Lowpass border dimensions",
    /* 44 */ "Highpass border dimensions", "Scale factor", "Divisor", "Highpass trailer",
    /* 48 */ "Wavelet band number", "Band width", "Band height", "Subband number",
    /* 52 */ "Encoding method", "Band quantization", "Band scale factor", "Band divisor",
    /* 56 */ "Band trailer", "Zero values", "Zero trees", "Positive values", "Negative values",
    /* 61 */ "Zero nodes", "Channel number", "Interlaced flags", "",
    /* 65 */ "Picture aspect ratio x", "Picture aspect ratio y", "Sample end",
};
// clang-format on
static_assert(std::size(kDisplayNames) == static_cast<size_t>(BitstreamTag::SampleEnd) + 1);

}  // namespace

std::string_view DisplayNameOf(BitstreamTag tag) {
    const auto index = static_cast<size_t>(tag);
    // An empty result has two sources. `ReservedFlag64` is inside the table but its entry is
    // blank, while `Precision`, at 70, lies past the 68 entries, as do the chunk tags. A negated
    // tag also lands far outside, since -20 is 65516 in 16 bits, so take the tag from
    // `TagWord::Tag()`, which removes the sign.
    return index < std::size(kDisplayNames) ? kDisplayNames[index] : "";
}

}  // namespace ZARN::Codec
