/*
 * Turns the colour parameters into framing values for each eye, decides whether the picture needs
 * composing, and carries out the vertical part of the framing in place. FramingOf fills both eyes
 * and one slope that they share. ResampleFramedRows picks the sample type, and ResampleStrips then
 * cuts the picture into upright strips, giving each an offset and a scale according to its
 * distance from the middle. The horizontal values, the flips and the sharpness are only worked out
 * here, not applied.
 */
#include "codec/colour/framing/eye_framing.h"

#include <algorithm>
#include <cmath>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

using namespace ProcessingFlags;

EyeFraming FramingOfEye(const ColorParameters& parameters, int eye, bool twoViewSample) {
    const EyeParameters& own = parameters.Eye(eye);
    EyeFraming framing{.row = {.eye = eye}};
    RowFraming& row = framing.row;
    // This stage assigns its values and the next one adds to or multiplies them, so the two must
    // stay in this order.
    if (parameters.Runs(kEyeFraming)) {
        // The two eyes move in opposite directions.
        const float sign = eye == 0 ? 1 : -1;
        const float eyeZoom = UsableScale(own.eyeZoom);
        row.offset = -sign * own.horizontalOffset;
        row.rotation = -sign * own.rotationOffset;
        // The eyes are zoomed by reciprocal factors: an eyeZoom of 1.25 scales eye 0 by 1.25 and
        // eye 1 by 0.8, before frameZoom.
        row.scale = parameters.Common().frameZoom * (eye == 0 ? eyeZoom : 1 / eyeZoom);
        row.tilt = parameters.Common().tilt;
        framing.lift = -sign * own.verticalOffset;
        framing.verticalScale = row.scale;
        framing.keystone = sign * own.keystone;
    }
    if (parameters.Runs(kFraming)) {
        row.offset -= parameters.OFFX;
        row.rotation -= parameters.OFFR;
        // A stretched centre needs the resampler that scales, so its scale must not be 1.
        row.scale *= own.zoom + (parameters.OFFH - 1) + (parameters.OFFD != 1 ? 0.00001F : 0);
        row.profile = {parameters.OFFD, parameters.OFFC, parameters.OFFW};
        framing.lift -= parameters.OFFY;
        // OFFH changes only the row scale. With a zoom of 1.1, an OFFH of 1.2 and an OFFD of 1,
        // rows are scaled by 1.3 but columns by 1.1.
        framing.verticalScale *= own.zoom;
    }
    if (parameters.Runs(kFlips)) {
        // Each eye has two bits, mirror below upside down. With two views, a CHFP of 6 turns eye 0
        // upside down and mirrors eye 1; with one view, both eyes read the low pair and are turned
        // upside down.
        const uint32_t flips = parameters.CHFP >> (twoViewSample ? 2 * eye : 0);
        row.mirror = (flips & 1) != 0;
        framing.upsideDown = (flips & 2) != 0;
    }
    if (parameters.Runs(kMatrix)) framing.sharpness = own.blurSharpen;
    return framing;
}

int DivideRoundingUp(int value, int divisor) {
    return (value + divisor - 1) / divisor;
}

/// How a row's samples are cut into strips that share their offset and scale: the steeper the
/// slope, the narrower.
struct StripLayout {
    int samples;
    int stripsPerItem;  ///< Resampled together, with the values of the first.
    bool varying;       ///< One pixel, or one pair of 4:2:2.

    StripLayout(const FrameView& frame, float slope)
        : stripsPerItem(slope > 0 ? 1 : 8), varying(slope > 0.015F) {
        const int rowSamples = frame.width * frame.Channels();
        const int pixel = IsYuvFormat(frame.format) ? 4 : frame.Channels();
        // Gives nearly equal strips of at most 16 samples: 5760 samples make strips of 16, while
        // 100 samples make strips of 15, the last one shorter.
        samples = varying ? pixel : DivideRoundingUp(rowSamples, DivideRoundingUp(rowSamples, 16));
    }
};

template <typename Sample>
void ResampleStrips(const FrameView& frame, const Framing& framing, const EyeFraming& own,
                    float aspect, WorkerPool& pool) {
    const StripLayout layout(frame, framing.slope);
    const int samples = frame.width * frame.Channels();
    const int wholeStrips = std::max(samples / layout.samples, 1);

    // Mirroring and flipping come afterwards, and must not turn the framing round.
    const float up = own.upsideDown ? -1 : 1;
    const float right = own.row.mirror ? -1 : 1;
    std::vector<std::vector<Sample>> scratch(pool.ThreadCount());
    // The work is divided by columns, not rows, because resampling a column in place needs its
    // full height. Each thread has its own scratch buffer.
    pool.RunRanges(
        samples, layout.samples * layout.stripsPerItem, [&](int first, int end, int thread) {
            const int number = first / layout.samples;
            const float x =
                right * (static_cast<float>(number) / static_cast<float>(wholeStrips) - 0.5F);
            // The offset runs in a straight line across the picture. With no lift or flips, a
            // rotation of 0.01 and an aspect of 2, it goes from 0.02 at the left edge to about
            // -0.02 at the right.
            const float offset = up * (own.lift - own.row.rotation * aspect * aspect * x);
            // As x spans about one unit, a keystone of 0.1 around a scale of 1 runs from 0.95 to
            // about 1.05.
            const float scale = own.verticalScale + own.keystone * x;
            ColumnStrip<Sample> strip{frame.Row<Sample>(0) + first,
                                      frame.pitch / ptrdiff_t{sizeof(Sample)}, end - first,
                                      frame.height};
            // Chroma, whose neutral value is 128, sits at the odd samples of a row. In a strip
            // that starts at an odd sample it therefore comes first, in entry 0.
            if (IsYuvFormat(frame.format)) strip.black[1 - first % 2] = 128;

            if (layout.varying) {
                ResampleRowScaleVarying(strip, scratch[thread], offset, scale);
            } else if (framing.ScalesColumns()) {
                ResampleRowScale(strip, scratch[thread], offset, scale);
            } else {
                // Here both eyes have a vertical scale of exactly 1 and no keystone, so the offset
                // is all that is left to apply.
                ResampleRowShift(strip, scratch[thread], offset);
            }
        });
}

}  // namespace

bool Framing::ScalesRows() const {
    return std::ranges::any_of(
        eyes, [](const EyeFraming& eye) { return eye.row.scale != 1 || eye.row.tilt != 0; });
}

bool Framing::ScalesColumns() const {
    return std::ranges::any_of(
        eyes, [](const EyeFraming& eye) { return eye.verticalScale != 1 || eye.keystone != 0; });
}

// Rotation counts because it shifts columns up or down by different amounts. Turning upside down
// does not, as that is not done by resampling.
bool Framing::MovesColumns() const {
    return ScalesColumns() || std::ranges::any_of(eyes, [](const EyeFraming& eye) {
               return eye.lift != 0 || eye.row.rotation != 0;
           });
}

Framing FramingOf(const ColorParameters& parameters, bool twoViewSample) {
    Framing framing;
    for (int eye = 0; eye < 2; ++eye) {
        const EyeParameters& own = parameters.Eye(eye);
        framing.eyes[eye] = FramingOfEye(parameters, eye, twoViewSample);
        // Absolute values are added because the terms can cancel in one eye and not in the other.
        // A rotationOffset of 0.01 in both eyes and an OFFR of 0.006 rotate them by -0.016 and
        // 0.004; the slope of 0.016 then gives both eyes the narrowest strips.
        framing.slope =
            std::max(framing.slope, std::abs(own.rotationOffset) + 0.2F * std::abs(own.keystone) +
                                        std::abs(parameters.OFFR));
    }
    return framing;
}

std::optional<Vignette> VignetteOf(const ColorParameters& parameters, int width, int height) {
    const EyeParameters& common = parameters.Common();
    if (!parameters.Runs(kFraming) || common.vignetteStart == 0) return std::nullopt;
    // The distance from the centre to a corner in half widths, about 1.147 for 1920 by 1080. A
    // start of -0.5 puts the inner radius halfway to the corner.
    const float corner = std::hypot(static_cast<float>(height) / static_cast<float>(width), 1.0F);
    return Vignette{(common.vignetteStart + 1) * corner, (common.vignetteEnd + 1) * corner,
                    common.vignetteGain};
}

bool NeedsComposition(const ColorParameters& parameters) {
    const EyeParameters& common = parameters.Common();
    if (parameters.Runs(kEyeFraming) && (common.maskLeft != 0 || common.maskRight != 0)) {
        return true;
    }
    if (parameters.Runs(kFraming) && (common.vignetteStart != 0 || common.frameMask.IsSet())) {
        return true;
    }
    // Asking as if there were two views misses no flip, since eye 0 reads the low pair of bits
    // either way.
    const Framing framing = FramingOf(parameters, true);
    return framing.ScalesRows() || framing.MovesColumns() ||
           std::ranges::any_of(framing.eyes, [](const EyeFraming& eye) {
               return eye.row.offset != 0 || eye.row.mirror || eye.upsideDown || eye.sharpness != 0;
           });
}

void ResampleFramedRows(const FrameView& frame, const Framing& framing, int eye, float aspect,
                        WorkerPool& pool) {
    // This looks at both eyes, so an eye with neutral values is still resampled when the other one
    // moves.
    if (!framing.MovesColumns()) return;
    auto* resample = frame.HasSignedSamples() ? ResampleStrips<int16_t> : ResampleStrips<uint16_t>;
    if (frame.HasByteSamples()) resample = ResampleStrips<uint8_t>;
    resample(frame, framing, framing.eyes[eye], aspect, pool);
}

}  // namespace ZARN::Codec
