/*
 * Decodes H.264 with OpenH264 behind the backend interface. Each access unit is rewritten as a
 * byte stream with start codes, fed in two steps and then flushed, so that the library keeps no
 * finished picture between calls. Any of these steps may yield a picture, and all of them pass
 * through `Deliver`, which checks the state and calls the sink. Pictures therefore leave in no
 * promised order, and `PictureDecoder` sorts them by time.
 */
#include <wels/codec_api.h>

#include "platform/video/decoder_backends.h"

namespace ZARN::Platform {
namespace {

class H264Backend final : public DecoderBackend {
public:
    explicit H264Backend(PictureSink sink) : sink(std::move(sink)) {
        ISVCDecoder* created = nullptr;
        if (WelsCreateDecoder(&created) != 0) throw DecoderError("No H.264 decoder");
        // Owned before `Initialize`, so that a throw further down still destroys it.
        decoder.reset(created);

        int logLevel = WELS_LOG_QUIET;
        decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &logLevel);
        SDecodingParam parameters{};
        // With concealment off, damage shows up in the decoding state, where `Deliver` throws,
        // instead of being painted over.
        parameters.eEcActiveIdc = ERROR_CON_DISABLE;
        parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
        if (decoder->Initialize(&parameters) != 0) throw DecoderError("No H.264 decoder");
    }

    void Decode(std::span<const NalUnit> units, int64_t time) override {
        byteStream.clear();
        for (const NalUnit unit : units) {
            // A stream may change its sequence midway, so the check made on the configuration is
            // repeated for each set, before the library sees it.
            if (IsH264SequenceParameterSet(unit)) NoteSequence(unit);
            for (const uint8_t startCode : {0, 0, 0, 1}) byteStream.push_back(startCode);
            byteStream.insert(byteStream.end(), unit.begin(), unit.end());
        }
        // Either half of the work can let a picture out, so `DecodeFrameNoDelay`, which does both
        // and returns one, would lose some.
        Feed(byteStream, time);
        Feed({}, time);
        // A picture that the library holds back for reordering is overwritten if it stops being a
        // reference meanwhile, as at every key frame. So none is left with it.
        Drain();
    }

    void Drain() override {
        int remaining = 0;
        // The count is read once and then run down, one flush for each picture; at 0 nothing
        // happens.
        decoder->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &remaining);
        for (; remaining > 0; --remaining) {
            Output output;
            Deliver(decoder->FlushFrame(output.planes, &output.info), output);
        }
    }

private:
    struct Output {
        uint8_t* planes[3]{};
        SBufferInfo info{};
    };

    void NoteSequence(NalUnit unit) {
        const H264Sequence sequence = ParseH264Sequence(unit);
        if (!sequence.isDecodable) throw DecoderError("No decoder takes this profile or level");
        colorSpace = sequence.colorSpace;
    }

    /// No bytes end the access unit.
    void Feed(std::span<const uint8_t> bytes, int64_t time) {
        Output output;
        // The library carries the time through unsigned, and `Deliver` casts it back, so negative
        // times survive.
        output.info.uiInBsTimeStamp = static_cast<uint64_t>(time);
        const auto size = static_cast<int>(bytes.size());
        // `Deliver` takes `output` by reference and therefore sees what the call in its first
        // argument has filled in.
        Deliver(decoder->DecodeFrame2(bytes.data(), size, output.planes, &output.info), output);
    }

    void Deliver(DECODING_STATE state, const Output& output) const {
        // A pending frame only means that more data is needed; any other bit is an error.
        if ((state & ~dsFramePending) != 0) throw DecoderError("The H.264 stream is damaged");
        // Without a finished picture the planes and sizes are not to be read.
        if (output.info.iBufferStatus != 1) return;

        const SSysMEMBuffer& buffer = output.info.UsrData.sSystemBuffer;
        const auto lumaStride = static_cast<size_t>(buffer.iStride[0]);
        // Cb and Cr share this one stride.
        const auto chromaStride = static_cast<size_t>(buffer.iStride[1]);
        sink({.time = static_cast<int64_t>(output.info.uiOutYuvTimeStamp),
              .width = static_cast<uint32_t>(buffer.iWidth),
              .height = static_cast<uint32_t>(buffer.iHeight),
              .colorSpace = colorSpace,
              .planes = {{{output.planes[0], lumaStride},
                          {output.planes[1], chromaStride},
                          {output.planes[2], chromaStride}}}});
    }

    PictureSink sink;
    std::unique_ptr<ISVCDecoder, decltype(&WelsDestroyDecoder)> decoder{nullptr,
                                                                        WelsDestroyDecoder};
    std::vector<uint8_t> byteStream;
    // From the latest sequence parameter set, and applied to each picture delivered after it.
    ColorSpace colorSpace;
};

}  // namespace

std::unique_ptr<DecoderBackend> CreateH264Backend(PictureSink sink) {
    return std::make_unique<H264Backend>(std::move(sink));
}

}  // namespace ZARN::Platform
