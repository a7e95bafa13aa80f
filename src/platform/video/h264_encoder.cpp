/*
 * Encodes NV12 pictures to H.264 Main with x264, as length-prefixed units whose parameter sets
 * travel apart from the stream. The constructor opens the encoder, asks it for its headers and
 * builds the configuration record from them, so the record is ready before the first picture goes
 * in. Pictures then enter through `Encode`, and `Drain` fetches those that x264 still holds at the
 * end. Both go through `Step`, so a picture can come out in a later call than the one that took it
 * in.
 */
#include <algorithm>
#include <cstdint>
#include <mutex>

#include <x264.h>

#include "platform/video/encoder_backends.h"

namespace ZARN::Platform {
namespace {

x264_param_t MakeParameters(const EncoderSettings& settings) {
    constexpr int kBt709 = 1;
    x264_param_t p;
    x264_param_default_preset(&p, "veryfast", nullptr);
    p.i_log_level = X264_LOG_NONE;
    p.i_csp = X264_CSP_NV12;
    p.i_width = static_cast<int>(settings.width);
    p.i_height = static_cast<int>(settings.height);
    p.i_fps_num = settings.rateNumerator;
    p.i_fps_den = settings.rateDenominator;
    p.b_vfr_input = 0;
    p.i_level_idc = static_cast<int>(settings.profile.level);
    p.i_bframe = settings.bFrames;
    p.i_keyint_max = settings.keyInterval;
    p.rc.i_rc_method = X264_RC_ABR;
    // x264 counts in kilobits per second: 2,500,000 becomes 2500. Less than 1000 would divide to
    // 0, hence the floor of 1.
    p.rc.i_bitrate = std::max(1, static_cast<int>(settings.bitRate / 1000));
    p.vui.i_sar_width = p.vui.i_sar_height = 1;
    p.vui.i_colorprim = p.vui.i_transfer = p.vui.i_colmatrix = kBt709;
    p.vui.b_fullrange = 0;
    // Each unit then starts with a 4-byte length in place of a start code, as the configuration
    // record declares, and the SPS and PPS are found in that record instead of before key frames.
    p.b_annexb = 0;
    p.b_repeat_headers = 0;
    // Applied last, because it cuts back settings made before it to what the profile allows.
    if (x264_param_apply_profile(&p, "main") != 0) throw EncoderError("H.264 Main is refused");
    return p;
}

x264_t* Open(x264_param_t parameters) {
    // Opening fills tables that the library shares among its encoders.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    return x264_encoder_open(&parameters);
}

class H264Encoder final : public StepwiseEncoder {
public:
    explicit H264Encoder(const EncoderSettings& settings)
        : StepwiseEncoder(settings),
          width(static_cast<int>(settings.width)),
          handle(Open(MakeParameters(settings)), x264_encoder_close) {
        x264_nal_t* units = nullptr;
        int count = 0;
        // x264 gives the SPS first and the PPS second. A throw from here still closes an open
        // encoder, since `handle` is already a complete member.
        if (!handle || x264_encoder_headers(handle.get(), &units, &count) < 0 || count < 2) {
            throw EncoderError("the H.264 encoder cannot be opened");
        }
        // The payload includes its 4 length bytes, so index 4 is the NAL header and 5 to 7 are the
        // bytes the record repeats.
        const std::span<const uint8_t> sps(units[0].p_payload, units[0].i_payload);
        const std::span<const uint8_t> pps(units[1].p_payload, units[1].i_payload);

        // Version; profile, constraints and level; 4-byte lengths; one SPS.
        configuration = {1, sps[5], sps[6], sps[7], 0xFF, 0xE1};
        AppendParameterSet(configuration, sps);
        configuration.push_back(1);
        AppendParameterSet(configuration, pps);
    }

private:
    std::optional<EncodedPicture> Encode(const uint8_t* nv12, int64_t time) override {
        x264_picture_t input;
        x264_picture_init(&input);
        input.i_pts = time;
        input.img.i_csp = X264_CSP_NV12;
        input.img.i_plane = 2;
        input.img.plane[0] = const_cast<uint8_t*>(nv12);  // Only read.
        // The interleaved chroma follows the luma without a gap. Its rows hold half as many
        // samples, but two bytes for each, so both planes have the same stride.
        input.img.plane[1] = input.img.plane[0] + lumaSize;
        input.img.i_stride[0] = input.img.i_stride[1] = width;
        return Step(&input);
    }

    std::optional<EncodedPicture> Drain() override {
        // A null input asks for held pictures. One step may yield none while some are still
        // delayed, so this goes on until one comes out or none is left.
        while (x264_encoder_delayed_frames(handle.get()) > 0) {
            if (auto picture = Step(nullptr)) return picture;
        }
        return std::nullopt;
    }

    std::optional<EncodedPicture> Step(x264_picture_t* input) {
        x264_nal_t* units = nullptr;
        int count = 0;
        x264_picture_t output;
        const int size = x264_encoder_encode(handle.get(), &units, &count, input, &output);
        if (size < 0) throw EncoderError("the H.264 encoder failed");
        // x264 has kept the picture, for its lookahead or for reordering, which is no failure.
        // When one does come out, `output` has the time of that picture, not of `input`.
        if (size == 0) return std::nullopt;
        // The units of a picture lie end to end.
        return EncodedPicture{
            {units->p_payload, units->p_payload + size}, output.i_pts, output.b_keyframe != 0};
    }

    int width;
    std::unique_ptr<x264_t, decltype(&x264_encoder_close)> handle;
};

}  // namespace

std::unique_ptr<VideoEncoder> CreateH264Encoder(const EncoderSettings& settings) {
    return std::make_unique<H264Encoder>(settings);
}

}  // namespace ZARN::Platform
