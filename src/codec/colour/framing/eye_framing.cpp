#include "codec/colour/framing/eye_framing.h"

#include <algorithm>
#include <cmath>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {

using namespace ProcessingFlags;

bool EyeFraming::MovesRows() const {
    return row.offset != 0 || row.rotation != 0 || row.scale != 1 || row.tilt != 0 || row.mirror ||
           row.profile.stretch != 1;
}

bool EyeFraming::MovesColumns() const {
    return lift != 0 || row.rotation != 0 || verticalScale != 1 || keystone != 0;
}

EyeFraming FramingOfEye(const ColorParameters& parameters, int eye, bool twoViewSample) {
    const EyeParameters& own = parameters.Eye(eye);
    EyeFraming framing{.row = {.eye = eye}};
    RowFraming& row = framing.row;
    if (parameters.Runs(kEyeFraming)) {
        // The two eyes move in opposite directions.
        const float sign = eye == 0 ? 1 : -1;
        const float eyeZoom = UsableScale(own.eyeZoom);
        row.offset = -sign * own.horizontalOffset;
        row.rotation = -sign * own.rotationOffset;
        row.scale = parameters.Common().frameZoom * (eye == 0 ? eyeZoom : 1 / eyeZoom);
        row.tilt = parameters.Common().tilt;
        framing.lift = -sign * own.verticalOffset;
        framing.verticalScale = row.scale;
        framing.keystone = sign * own.keystone;
    }
    if (parameters.Runs(kFraming)) {
        row.offset -= parameters.OFFX;
        row.rotation -= parameters.OFFR;
        row.scale *= own.zoom + (parameters.OFFH - 1);
        row.profile = {parameters.OFFD, parameters.OFFC, parameters.OFFW};
        framing.lift -= parameters.OFFY;
        framing.verticalScale *= own.zoom;
    }
    if (parameters.Runs(kFlips)) {
        const uint32_t flips = parameters.CHFP >> (twoViewSample ? 2 * eye : 0);
        row.mirror = (flips & 1) != 0;
        framing.upsideDown = (flips & 2) != 0;
    }
    if (parameters.Runs(kMatrix)) framing.sharpness = own.blurSharpen;
    return framing;
}

std::optional<Vignette> VignetteOf(const ColorParameters& parameters, int width, int height) {
    const EyeParameters& common = parameters.Common();
    if (!parameters.Runs(kFraming) || common.vignetteStart == 0) return std::nullopt;
    const float corner = std::hypot(static_cast<float>(height) / static_cast<float>(width), 1.0F);
    return Vignette{(common.vignetteStart + 1) * corner, (common.vignetteEnd + 1) * corner,
                    common.vignetteGain};
}

bool NeedsComposition(const ColorParameters& parameters) {
    const EyeParameters& common = parameters.Common();
    if (parameters.Runs(kEyeFraming) && (common.maskLeft != 0 || common.maskRight != 0))
        return true;
    if (parameters.Runs(kFraming) && (common.vignetteStart != 0 || common.frameMask.IsSet()))
        return true;
    return std::ranges::any_of(std::array{0, 1}, [&](int eye) {
        const EyeFraming framing = FramingOfEye(parameters, eye, true);
        return framing.MovesRows() || framing.MovesColumns() || framing.upsideDown ||
               framing.sharpness != 0;
    });
}

void ResampleFramedRows(const FrameView& frame, const EyeFraming& framing, float aspect,
                        WorkerPool& pool) {
    if (!framing.MovesColumns()) return;
    const int channels = frame.Channels();
    const int samples = frame.width * channels;

    // The steeper the slope, the narrower the strips that share their values.
    const float slope = std::abs(framing.row.rotation) + 0.2F * std::abs(framing.keystone);
    const int stripSamples = slope > 0.015F ? channels : slope > 0 ? 16 : 128;

    // Mirroring and flipping come afterwards, and must not turn the framing round.
    const float up = framing.upsideDown ? -1 : 1;
    const float right = framing.row.mirror ? -1 : 1;
    std::vector<std::vector<int16_t>> scratch(pool.ThreadCount());
    pool.RunRanges(samples, stripSamples, [&](int first, int end, int thread) {
        const float x = right * (static_cast<float>(first) / static_cast<float>(samples) - 0.5F);
        const float offset = up * (framing.lift - framing.row.rotation * aspect * aspect * x);
        const ColumnStrip<int16_t> strip{frame.Row<int16_t>(0) + first, frame.pitch / 2,
                                         end - first, frame.height};
        if (framing.verticalScale == 1 && framing.keystone == 0) {
            ResampleRowShift(strip, scratch[thread], offset);
        } else {
            ResampleRowScale(strip, scratch[thread], offset,
                             framing.verticalScale + framing.keystone * x);
        }
    });
}

}  // namespace ZARN::Codec
