/*
 * Decodes HEVC into 8-bit 4:2:0 pictures with libde265. `Decode` queues the units of one time and
 * `Drain` announces the end of the stream; both then run the library until it has nothing left to
 * do. Finished pictures reach the sink during those calls, on the caller's thread, and may belong
 * to units from an earlier call. Errors, and the warnings that mean a damaged picture, leave as
 * `DecoderError`.
 */
#include <algorithm>
#include <thread>

#include <libde265/de265.h>

#include "platform/video/decoder_backends.h"

namespace ZARN::Platform {
namespace {

/// The library carries on past these, with a picture that is wrong.
bool MeansDamage(de265_error warning) {
    // `de265_isOK` accepts warnings, so these need a test of their own. A full warning buffer
    // counts because it may have dropped one of the others.
    return warning == DE265_WARNING_WARNING_BUFFER_FULL ||
           warning == DE265_WARNING_PREMATURE_END_OF_SLICE_SEGMENT ||
           warning == DE265_WARNING_CTB_OUTSIDE_IMAGE_AREA ||
           warning == DE265_WARNING_SLICEHEADER_INVALID ||
           warning == DE265_WARNING_EOSS_BIT_NOT_SET;
}

PlanarPicture Describe(const de265_image* image) {
    // Checked for each picture, since parameter sets within a stream can change its format. Plane
    // 0 is luma and plane 1 is chroma.
    if (de265_get_chroma_format(image) != de265_chroma_420 ||
        de265_get_bits_per_pixel(image, 0) != 8 || de265_get_bits_per_pixel(image, 1) != 8) {
        throw DecoderError("No decoder takes this profile");
    }
    // A matrix code without a counterpart here falls back to BT.709.
    const auto matrix = ColorMatrixFromCode(de265_get_image_matrix_coefficients(image));
    PlanarPicture picture{.time = de265_get_image_PTS(image),
                          .width = static_cast<uint32_t>(de265_get_image_width(image, 0)),
                          .height = static_cast<uint32_t>(de265_get_image_height(image, 0)),
                          .colorSpace = {matrix.value_or(ColorMatrix::Bt709),
                                         de265_get_image_full_range_flag(image) != 0}};
    for (int plane = 0; plane < 3; ++plane) {
        int stride = 0;
        picture.planes[plane].data = de265_get_image_plane(image, plane, &stride);
        picture.planes[plane].stride = static_cast<size_t>(stride);
    }
    return picture;
}

class HevcBackend final : public DecoderBackend {
public:
    explicit HevcBackend(PictureSink sink) : sink(std::move(sink)) {
        // Half the cores, since a recording's two streams are decoded side by side.
        const int threads =
            std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 8);
        if (!decoder || !de265_isOK(de265_start_worker_threads(decoder.get(), threads))) {
            throw DecoderError("No HEVC decoder");
        }
        de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);
    }

    void Decode(std::span<const NalUnit> units, int64_t time) override {
        for (const NalUnit unit : units) {
            // A unit goes in bare, without start code or length. The time stays with it and comes
            // back as the picture's PTS.
            Check(de265_push_NAL(decoder.get(), unit.data(), static_cast<int>(unit.size()), time,
                                 nullptr));
        }
        Run();
    }

    void Drain() override {
        // Without this the library would keep back pictures that wait for reordering.
        Check(de265_flush_data(decoder.get()));
        Run();
    }

private:
    static void Check(de265_error result) {
        if (!de265_isOK(result) || MeansDamage(result)) {
            throw DecoderError(de265_get_error_text(result));
        }
    }

    /// Until the library has used up its input.
    void Run() {
        for (int more = 1; more != 0;) {
            const de265_error result = de265_decode(decoder.get(), &more);
            while (const de265_error warning = de265_get_warning(decoder.get())) Check(warning);
            // Delivered before `result` is judged, because taking pictures out is what makes room
            // in a full image buffer.
            const bool delivered = DeliverPictures();
            // The usual end of a call: the queued units are used up, and the rest must come from
            // the next `Decode`.
            if (result == DE265_ERROR_WAITING_FOR_INPUT_DATA) return;
            // A full buffer is no error if pictures were just released, and the next round
            // continues. If none were, another round would change nothing, so it throws rather
            // than loop for ever.
            if (result != DE265_ERROR_IMAGE_BUFFER_FULL || !delivered) Check(result);
        }
    }

    bool DeliverPictures() {
        bool delivered = false;
        while (const de265_image* image = de265_peek_next_picture(decoder.get())) {
            // The planes point into the library's image, so the sink must finish with them, or
            // copy them, before it returns; the release lets the library reuse that memory.
            sink(Describe(image));
            de265_release_next_picture(decoder.get());
            delivered = true;
        }
        return delivered;
    }

    PictureSink sink;
    std::unique_ptr<de265_decoder_context, decltype(&de265_free_decoder)> decoder{
        de265_new_decoder(), de265_free_decoder};
};

}  // namespace

std::unique_ptr<DecoderBackend> CreateHevcBackend(PictureSink sink) {
    return std::make_unique<HevcBackend>(std::move(sink));
}

}  // namespace ZARN::Platform
