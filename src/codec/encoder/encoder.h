#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "codec/encoder/color_database.h"
#include "codec/encoder/first_level.h"
#include "codec/encoder/input/bayer_input.h"
#include "codec/encoder/input/input_conversion.h"
#include "codec/encoder/quantiser.h"
#include "codec/encoder/sample_writer.h"
#include "codec/encoder/uncompressed_choice.h"
#include "codec/format/bitstream_writer.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {

/// Whether three levels of wavelets can be made of such a picture and undone again: every channel
/// must be a multiple of 8 and at least 24 wide, and at least 24 high once padded to a multiple of
/// 8. Neither size may then exceed 32767.
bool IsEncodableSize(EncodedFormat format, int width, int height);

struct EncoderParameters {
    int width = 0;  ///< For a mosaic, in cells of 2x2 sites.
    int height = 0;
    CodecPixelFormat pixelFormat = CodecPixelFormat::None;
    /// With `quality`, chooses the encoded format; see `SelectEncodedFormat`.
    int channelCount = 3;
    QualityWord quality;
    int framesPerGroup = 1;  ///< 1 or 2.
    bool progressive = true;
    /// With none, BT.601 up to 720x576 and BT.709 above.
    ColorSpaceFlags colorSpace = ColorSpaceFlags::None;
    std::FILE* logFile = stderr;  ///< For diagnostics; null for none.
};

struct InputFrame {
    const uint8_t* pixels = nullptr;  ///< As in `InputPicture`.
    ptrdiff_t pitch = 0;
    QualityWord quality;
    EncoderMetadata metadata;
};

/// Writes a thumbnail of `sample` into `room`, and returns the bytes that it took: 0 for none.
using ThumbnailFunction =
    std::function<size_t(std::span<const uint8_t> sample, std::span<uint8_t> room, int mode)>;

struct SampleOptions {
    float frameRate = 0;  ///< For the limit on the bit rate; 0 if unknown.
    const CustomQuantisers* customQuantisers = nullptr;
    /// With a mode of 1 to 3, the thumbnail is appended to the sample.
    int thumbnailMode = 0;
    ThumbnailFunction createThumbnail;
    /// As a group is completed, this receives the one before it at a quarter of its size, or black;
    /// see `WriteDebugPreview`.
    std::span<uint8_t> debugPreview;
};

/// What one sample leaves for the next. Each view of a frame starts from the same state.
struct EncoderState {
    QuantiserState quantiser;
    int64_t lastSampleBits = 0;
    uint32_t framesEncoded = 0;
    uint32_t samplesWritten = 0;
    int groupFrameIndex = 0;
    int precision = SampleHeader::kDefaultPrecision;  ///< Of the last frame that was converted.
};

/// Turns frames of one size and format into samples, on one thread at a time.
///
/// In groups of two the samples lag one frame behind: the first frame gives a sequence header, and
/// from then on a whole group and a bare frame header take turns.
class Encoder {
public:
    /// Throws `std::invalid_argument` for a size that is not encodable, and `std::bad_alloc`.
    explicit Encoder(const EncoderParameters& parameters, BufferAllocator* allocator = nullptr,
                     EncoderEnvironment environment = {});

    /// Takes the quality bits of `quality`, and forgets what the quantisers have adapted to.
    void SetEncoderQuality(QualityWord quality);

    /// `CodecStatus::InvalidFormat` if the input cannot be converted or its rows overlap, and
    /// `CodecStatus::Bitstream` if the sample does not fit. Either way the next frame starts clean.
    CodecStatus EncodeSample(InputFrame frame, BitstreamWriter& writer,
                             const SampleOptions& options = {});

private:
    using Pyramids = std::vector<ChannelTransform>;  ///< By channel.

    /// All that is decided for a frame before its views are encoded.
    struct SamplePlan {
        InputPicture picture;  ///< The first view.
        QualityWord quality;
        bool isUncompressed = false;
        ViewSettings views;
        bool isStereo = false;  ///< The caller gave two views, packed or not.
        EncoderMetadata metadata;
    };

    Pyramids AllocatePyramids() const;
    QuantisedFrames DescribeFrames(bool hasEqualChannels) const;
    int64_t LastViewBytes(int viewCount) const { return state.lastSampleBits / 8 / viewCount; }
    CodecStatus ReportInvalidFormat();

    void ChooseCompression(SamplePlan& plan);
    void ApplyMetadata(SamplePlan& plan);
    SampleView DescribeView(const SamplePlan& plan, int view) const;
    /// A linear mosaic is curve-encoded to `curveBits` bits.
    RowSource RowsOf(const InputPicture& picture, int curveBits);

    void StoreView(const SamplePlan& plan, int view, const InputPicture& picture,
                   BitstreamWriter& writer);
    /// Returns whether the sample ends a group or begins the stream; only those steer rate control.
    bool CompressView(const SamplePlan& plan, int view, const InputPicture& picture,
                      BitstreamWriter& writer, const SampleOptions& options);
    void ChooseQuantisers(const SamplePlan& plan, Pyramids& channels, const SampleOptions& options);
    void TransformFrame(const InputPicture& picture, Pyramids& channels);
    void RenderPreview(const Pyramids& channels, std::span<uint8_t> target) const;

    const EncoderParameters parameters;
    const EncodedFormat encodedFormat;
    const bool nonYuv;
    const int paddedHeight;
    const std::optional<InputConversion> inputConversion;
    BufferAllocator* const allocator;
    const EncoderEnvironment environment;

    EncoderState state;
    ColorSettings colorSettings;
    ColorDatabase colorDatabase;
    UncompressedChoice uncompressedChoice;
    BayerEncodeTable bayerEncodeTable;
    int viewsInGroup = 1;
    bool invalidFormatReported = false;

    /// By view; the second is made when it is first needed.
    std::array<Pyramids, ViewSettings::kMaxViews> pyramids;
    EncodingBuffer encodingBuffer;
};

}  // namespace ZARN::Codec
