/*
 * Blacks out what lies outside a rectangular mask, directly in the frame's buffer and in the
 * layout of its pixel format. The frame is first described as planes made of groups of bytes that
 * must stay whole; then the margins of each plane are filled with a repeating eight-byte black.
 * Mask edges are converted for each plane on its own, so planes lying side by side or sampled
 * differently line up only if they count the same number of groups across the picture.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codec/colour/geometry/geometry_stage.h"
#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// Eight bytes, the lowest first, that make black when they are repeated.
constexpr uint64_t Repeated(uint32_t word) {
    return uint64_t{word} << 32 | word;
}

constexpr uint64_t kBlackLuma8 = Repeated(0x10101010);
constexpr uint64_t kNoChroma8 = Repeated(0x80808080);
// The lowest byte lands first in memory, so this one writes chroma, then luma.
constexpr uint64_t kChromaLuma8 = Repeated(0x10801080);
constexpr uint64_t kBlackLuma16 = Repeated(0x10001000);
constexpr uint64_t kNoChroma16 = Repeated(0x80008000);

/// A number that hosts use for Cb Y0 Cr Y1, and that the codec knows only here.
constexpr CodecPixelFormat kHostCbYCrY8{33};

uint64_t BlackOf(CodecPixelFormat format) {
    if (format == CbYCrY8 || format == kHostCbYCrY8 || format == Avu8) return kChromaLuma8;
    switch (format) {
        case YCbYCr8:
        case YCrYCb8: return Repeated(0x80108010);
        // Three ten-bit components share a word, chroma and luma in turn, so the two words differ:
        // 0x20010200 holds 0x200, 0x040 and 0x200.
        case V210: return 0x04080040'20010200;
        case AYCbCr8: return Repeated(0x80800000);
        case CbYCrA8: return Repeated(0x00801080);
        case Av16:
        case A106: return Repeated(0x10008000);
        default: return 0;
    }
}

/// Rows that each span the picture's width in `groups` pieces that cannot be cut.
struct Plane {
    size_t offset;
    ptrdiff_t pitch;
    int rows;
    int groups;
    int groupBytes;
    uint64_t black;
};

Plane PackedPlane(const FrameView& frame, CodecPixelFormat format) {
    // Of a layout that is not known, the whole pitch counts, in words.
    const size_t groupBytes = RowBytes(format, 1) != 0 ? RowBytes(format, 1) : 4;
    // A row one pixel wide gives the smallest piece, and the full row divided by it the number of
    // pieces. The pitch can be negative, so its size alone counts.
    const size_t rowBytes =
        RowBytes(format, 1) != 0 ? RowBytes(format, frame.width) : std::abs(frame.pitch);
    return {0,
            frame.pitch,
            frame.height,
            static_cast<int>(rowBytes / groupBytes),
            static_cast<int>(groupBytes),
            BlackOf(format)};
}

std::vector<Plane> PlanesOf(const FrameView& frame) {
    const CodecPixelFormat format = BaseFormat(frame.format);
    const ptrdiff_t pitch = frame.pitch;
    const int rows = frame.height;
    // The layouts listed below count pairs of pixels across, so that luma and chroma are cut at
    // the same place.
    const int pairs = frame.width / 2;
    const size_t width = frame.width;
    const size_t pixels = width * rows;
    // The 8-bit 4:2:0 layouts are stepped by width, not by pitch. At 1920 x 1080 chroma starts at
    // byte 2073600 with 540 rows, and in the planar layout the second chroma plane starts at
    // 2592000.
    const Plane luma{0, frame.width, rows, pairs, 2, kBlackLuma8};
    switch (format) {
        // With no planes the frame stays unmasked.
        case Yu64: return {};
        case Bayer102:
        case Byr4: return {{0, pitch, rows, pairs, 4, 0}};
        case Bayer103: return {{0, pitch, rows, pairs, 2, 0}, {width, pitch, rows, pairs, 2, 0}};
        case YuvRowPlanar16:
            // All three parts share each row, 2 * width bytes of luma and then width bytes for
            // each chroma, so they differ in offset but not in pitch.
            return {{0, pitch, rows, pairs, 4, kBlackLuma16},
                    {2 * width, pitch, rows, pairs, 2, kNoChroma16},
                    {3 * width, pitch, rows, pairs, 2, kNoChroma16}};
        case Yuv420SemiPlanar8:
            return {luma, {pixels, frame.width, rows / 2, pairs, 2, kNoChroma8}};
        case Yuv420Planar8:
            return {luma,
                    {pixels, pairs, rows / 2, pairs, 1, kNoChroma8},
                    {pixels + pixels / 4, pairs, rows / 2, pairs, 1, kNoChroma8}};
        case Av28:
            return {{0, pairs, rows, pairs, 1, 0},
                    {pixels / 2, 2 * frame.width, rows, pairs, 4, kChromaLuma8}};
        default: return {PackedPlane(frame, format)};
    }
}

void MaskPlane(uint8_t* frame, const Plane& plane, const FrameMask& mask) {
    const int left = PixelAt(mask.Left(), plane.groups) * plane.groupBytes;
    const int right = PixelAt(mask.Right(), plane.groups) * plane.groupBytes;
    const int top = PixelAt(mask.Top(), plane.rows);
    const int bottom = PixelAt(mask.Bottom(), plane.rows);
    for (int y = 0; y < plane.rows; ++y) {
        uint8_t* row = frame + plane.offset + y * plane.pitch;
        const auto fill = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                // The pattern is counted from the start of the row, not from `from`, so each
                // component keeps its place when a margin begins in the middle of it: byte 12
                // takes pattern byte 4.
                row[i] = static_cast<uint8_t>(plane.black >> (i % 8 * 8));
            }
        };
        // Rows above or below the mask are filled up to `right` here, and the next call completes
        // them; rows between lose only their left margin.
        fill(0, y >= top && y < bottom ? left : right);
        fill(right, plane.groups * plane.groupBytes);
    }
}

}  // namespace

void ApplyFrameMask(const ColorParameters& parameters, const FrameView& frame) {
    const FrameMask& mask = parameters.meshMask;
    const bool unset =
        mask.Left() == 0 && mask.Top() == 0 && mask.Right() == 0 && mask.Bottom() == 0;
    // Four zero edges mean that no mask was set, so the frame is left alone instead of being
    // masked to an empty rectangle.
    if (!parameters.geoMeshActive || unset) return;
    for (const Plane& plane : PlanesOf(frame)) MaskPlane(frame.data, plane, mask);
}

}  // namespace ZARN::Codec
