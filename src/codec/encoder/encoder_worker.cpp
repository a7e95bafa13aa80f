#include "codec/encoder/encoder_worker.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "codec/format/code_tables.h"

namespace ZARN::Codec {
namespace {

/// For headers and metadata.
constexpr size_t kSampleMargin = 65536;
/// When memory is short, samples make do with this fraction of their usual room.
constexpr int kShortageDivisor = 3;

/// Enough for the frame to be stored uncompressed.
size_t SampleBytesPerPixel(CodecPixelFormat format) {
    using enum CodecPixelFormat;
    switch (format) {
        case Bgr8:
        case V210: return 3;
        case CbYCrY8:
        case YCbYCr8:
        case Bgra8Host:
        case Bgra8TopDown:
        case Ab10:
        case Ar10:
        case R210:
        case Rg30:
        case Dpx0: return 4;
        case Rgb16:
        case Byr5: return 6;
        default: return 8;
    }
}

/// The bits of an escaped value, which follow its band.
constexpr size_t kEscapeBits = 16;
/// The zeros that pad each row of a band take one run code of at most 31 bits, and a channel has
/// fewer than three rows of bands for each row of the frame.
constexpr size_t kPaddingBytesPerRow = 12;

/// Without uncompressed samples, which would not fit.
QualityWord ForSmallBuffer(QualityWord quality) {
    return {quality.bits & 0xFFFF000F};
}

/// The bits of a quality word that turn `input` into `target`, if any are needed and will do.
uint32_t FormatRequest(CodecPixelFormat input, EncodedFormat target, int earlierChannels) {
    const int channels = ChannelCountOf(target);
    if (EncodedFormatOfPixelFormat(input, earlierChannels) == target) return 0;
    if (EncodedFormatForRgbRequest(input, channels) == target) return QualityWord::kRgbRequest;
    if (EncodedFormatForRgbaRequest(input, channels) == target) return QualityWord::kRgbaRequest;
    const bool bothWillDo = EncodedFormatForYuvRequest(input, channels) == target;
    return bothWillDo ? QualityWord::kRgbRequest | QualityWord::kRgbaRequest : 0;
}

ColorSpaceFlags ColorSpaceOf(const StreamFormat& stream) {
    using enum ColorSpaceFlags;
    if (stream.format == ODHD_EncodedFormat::Bayer) return None;
    return (stream.HasYuvFlag(ODHD_EncodeFlags::Bt601) ? Bt601 : Bt709) |
           (HasAny(stream.flags, ODHD_EncodeFlags::StudioRgb) ? StudioRgb : None);
}

EncoderParameters ParametersFor(const StreamFormat& stream, QualityWord quality,
                                int earlierChannels) {
    const CodecPixelFormat input = PixelFormatFromFourcc(stream.fourcc);
    return {.width = stream.EncodedWidth(),
            .height = stream.EncodedHeight(),
            .pixelFormat = input,
            .channelCount = ChannelCountOf(stream.Target()),
            .quality = quality.With(FormatRequest(input, stream.Target(), earlierChannels)),
            .framesPerGroup = stream.HasYuvFlag(ODHD_EncodeFlags::GroupsOfTwo) ? 2 : 1,
            .progressive = !stream.HasYuvFlag(ODHD_EncodeFlags::Interlaced),
            .colorSpace = ColorSpaceOf(stream)};
}

/// 4:2:2 input stays 4:2:2 when RGB is asked for; other mismatches have no such way out.
ODHD_Error Check(const EncoderParameters& parameters, EncodedFormat target) {
    const EncodedFormat reached =
        SelectEncodedFormat(parameters.pixelFormat, parameters.quality, parameters.channelCount);
    const bool channelsAgree =
        ChannelCountOf(reached) == ChannelCountOf(target) &&
        (reached == EncodedFormat::Bayer) == (target == EncodedFormat::Bayer);
    const bool isKnownInput = parameters.pixelFormat != CodecPixelFormat::None;
    if (target == EncodedFormat::Unknown || (isKnownInput && !channelsAgree)) {
        return ODHD_Error::UnsupportedInputFormat;
    }
    return IsEncodableSize(reached, parameters.width, parameters.height)
               ? ODHD_Error::Ok
               : ODHD_Error::EncoderFailure;
}

/// Keeps the buffer's memory if that is large enough. Throws `std::bad_alloc`.
void SampleBufferReserve(SampleBuffer& buffer, BufferAllocator* allocator, size_t capacity) {
    if (buffer.data.Size() < capacity) {
        buffer.data = {};
        buffer.data = AlignedBuffer(allocator, capacity);
    }
    buffer.capacity = capacity;
}

}  // namespace

EncodedFormat StreamFormat::Target() const {
    switch (format) {
        case ODHD_EncodedFormat::Yuv422: return EncodedFormat::Yuv422;
        case ODHD_EncodedFormat::Rgb444: return EncodedFormat::Rgb444;
        case ODHD_EncodedFormat::Rgba4444: return EncodedFormat::Rgba4444;
        case ODHD_EncodedFormat::Bayer: return EncodedFormat::Bayer;
    }
    return EncodedFormat::Unknown;
}

EncoderWorker::EncoderWorker(BufferAllocator* allocator, EncoderEnvironment environment)
    : allocator(allocator), environment(std::move(environment)) {}

ODHD_Error EncoderWorker::PrepareEncoderWorker(const StreamFormat& format, QualityWord& quality) {
    if (stream == format && encoder) {
        preparedQuality = preparedQuality.WithQualityOf(quality);
        encoder->SetEncoderQuality(preparedQuality);
        return ODHD_Error::Ok;
    }
    stream = format;
    encoder.reset();
    sample.reset();

    const EncoderParameters parameters = ParametersFor(format, quality, channels);
    if (const ODHD_Error error = Check(parameters, format.Target()); error != ODHD_Error::Ok) {
        return error;
    }
    quality = preparedQuality = parameters.quality;
    channels = parameters.channelCount;
    if (!InitEncoder(parameters)) return ODHD_Error::OutOfMemory;
    if (AllocateSampleBuffer(1)) return ODHD_Error::Ok;

    if (!AllocateSampleBuffer(kShortageDivisor)) {
        std::fputs("First AllocateSampleBuffer Failed Again\n", stderr);
        encoder.reset();
        return ODHD_Error::OutOfMemory;
    }
    preparedQuality = ForSmallBuffer(preparedQuality);
    encoder->SetEncoderQuality(preparedQuality);
    return ODHD_Error::Ok;
}

EncodedFrame EncoderWorker::EncodeJobFrame(uint32_t frameNumber, InputFrame frame) noexcept {
    try {
        const ODHD_Error error = Encode(std::move(frame));
        return {frameNumber, error, error == ODHD_Error::Ok ? std::move(sample) : nullptr};
    } catch (const std::bad_alloc&) {
        return {frameNumber, ODHD_Error::OutOfMemory};
    } catch (...) {
        std::fputs("::EncodeSample: Unexpected error\n", stderr);
        return {frameNumber, ODHD_Error::Failed};
    }
}

bool EncoderWorker::InitEncoder(const EncoderParameters& parameters) {
    try {
        encoder = std::make_unique<Encoder>(parameters, allocator, environment);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

ODHD_Error EncoderWorker::Encode(InputFrame frame) {
    if (PixelFormatFromFourcc(stream.fourcc) == CodecPixelFormat::None) {
        return ODHD_Error::UnsupportedInputFormat;
    }
    if (frame.quality.bits == 0) frame.quality = preparedQuality;
    if (!sample && !AllocateSampleBuffer(1)) {
        std::fputs("AllocateSampleBuffer Failed\n", stderr);
        frame.quality = ForSmallBuffer(frame.quality);
        if (!AllocateSampleBuffer(kShortageDivisor)) {
            std::fputs("AllocateSampleBuffer Failed Again\n", stderr);
            return ODHD_Error::OutOfMemory;
        }
    }

    BitstreamWriter writer(sample->data.Bytes().first(sample->capacity));
    const CodecStatus status = encoder->EncodeSample(std::move(frame), writer);
    sample->size = BitstreamByteCount(writer);
    if (status == CodecStatus::Ok) return ODHD_Error::Ok;
    return static_cast<ODHD_Error>(static_cast<int32_t>(ODHD_Error::EncoderFailure) |
                                   static_cast<int32_t>(status));
}

void EncoderWorker::ReuseSampleBuffer(std::vector<std::unique_ptr<SampleBuffer>>& spares) {
    if (sample || spare || spares.empty()) return;
    spare = std::move(spares.back());
    spares.pop_back();
}

/// Enough for the frame uncompressed, and for the longest code of every value of its wavelets:
/// noise at a fine quality takes more than the input.
size_t EncoderWorker::SampleCapacity(int heightDivisor) const {
    const int views = HasAny(stream.flags, ODHD_EncodeFlags::DoubleHeight) ? 2 : 1;
    const size_t rows = stream.EncodedHeight() * views / heightDivisor;
    const size_t rowSize =
        stream.EncodedWidth() * SampleBytesPerPixel(PixelFormatFromFourcc(stream.fourcc));

    // The wavelets of a frame have as many values as its channels, and a row more than a
    // multiple of 8 is padded. Only the field differences of interlaced frames escape.
    const EncodedFormat coded = stream.Target();
    size_t valuesPerRow = 0;
    for (int channel = 0; channel < ChannelCountOf(coded); ++channel) {
        valuesPerRow += ChannelWidth(coded, stream.EncodedWidth(), channel);
    }
    const size_t bitsPerValue = EncoderCodeTables::kMostBitsPerPlace +
                                (stream.HasYuvFlag(ODHD_EncodeFlags::Interlaced) ? kEscapeBits : 0);
    const size_t frames = stream.HasYuvFlag(ODHD_EncodeFlags::GroupsOfTwo) ? 2 : 1;
    const size_t codedRows = RoundUp(rows, 8) * frames;
    const size_t codedSize =
        codedRows * (valuesPerRow * bitsPerValue / 8 + ChannelCountOf(coded) * kPaddingBytesPerRow);
    return std::max(rows * rowSize, codedSize) + kSampleMargin;
}

bool EncoderWorker::AllocateSampleBuffer(int heightDivisor) {
    try {
        auto buffer = spare ? std::move(spare) : std::make_unique<SampleBuffer>();
        SampleBufferReserve(*buffer, allocator, SampleCapacity(heightDivisor));
        sample = std::move(buffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace ZARN::Codec
