#include "codec/format/section_writers.h"

#include <algorithm>
#include <array>

#include "codec/format/metadata.h"

namespace ZARN::Codec {
namespace {

using Tag = BitstreamTag;

constexpr uint32_t kEncoderVersion = 0xA002;
constexpr int kLaterFrameType = 2;

/// 2 for 4:2:2, and otherwise the number of channels.
int FrameLayoutOf(EncodedFormat format) {
    return format == EncodedFormat::Yuv422 ? 2 : ChannelCountOf(format);
}

void WriteFrameSize(BitstreamWriter& writer, const SampleHeader& header) {
    writer.WriteTagValue(Tag::FrameWidth, header.width);
    writer.WriteTagValue(Tag::FrameHeight, header.height);
    const auto writeIfOther = [&](Tag tag, int presented, int encoded) {
        if (presented > 0 && presented != encoded) writer.WriteTagValue(tag, presented);
    };
    writeIfOther(Tag::PresentationWidth, header.presentationWidth, header.width);
    writeIfOther(Tag::PresentationHeight, header.presentationHeight, header.height);
}

void WriteInputFormat(BitstreamWriter& writer, CodecPixelFormat format) {
    if (format >= CodecPixelFormat::Bayer100) return writer.WriteTagValue(Tag::InputFormat, format);
    writer.WriteOptionalTagValue(Tag::InputFormat, format);
}

void WriteEncodedFormatUnlessYuv(BitstreamWriter& writer, EncodedFormat format) {
    if (format != EncodedFormat::Yuv422) writer.WriteTagValue(Tag::EncodedFormat, format);
}

/// Writes only the flags that bear on the stored channels.
void WriteColorSpace(BitstreamWriter& writer, const SampleHeader& header) {
    if (header.encodedFormat == EncodedFormat::Bayer) return;
    const ColorSpaceFlags unused = header.encodedFormat == EncodedFormat::Yuv422
                                       ? ColorSpaceFlags::StudioRgb
                                       : ColorSpaceFlags::Bt601 | ColorSpaceFlags::Bt709;
    const ColorSpaceFlags flags = header.colorSpace & ~unused;
    if (flags != ColorSpaceFlags::None) writer.WriteOptionalTagValue(Tag::ColorSpace, flags);
}

void WritePrescaleShifts(BitstreamWriter& writer, const PrescaleShifts& prescale, bool isDefault) {
    uint32_t packed = 0;
    for (const int shift : prescale) packed = packed << 2 | shift;
    if (isDefault) return writer.WriteOptionalTagValue(Tag::PrescaleShifts, packed);
    writer.WriteTagValue(Tag::PrescaleShifts, packed);
}

void WriteSizedChunk(BitstreamWriter& writer, Tag tag, std::span<const uint8_t> bytes) {
    const size_t words = (bytes.size() + kWordSize - 1) / kWordSize;
    if (words > UINT16_MAX) return writer.Fail();
    writer.WriteOptionalTagValue(tag, words);
    writer.WriteBytes(bytes);
    writer.AlignWord();
}

}  // namespace

void WriteSequenceHeader(BitstreamWriter& writer, const SampleHeader& header) {
    writer.WriteTagValue(Tag::TypeOfSample, SampleType::SequenceHeader);
    writer.WriteTagValue(Tag::MajorVersion, 0);
    writer.WriteTagValue(Tag::MinorVersion, 1);
    writer.WriteTagValue(Tag::RevisionNumber, 0);
    writer.WriteTagValue(Tag::EditNumber, 0);
    writer.WriteTagValue(Tag::SequenceFlags, 0);
    WriteFrameSize(writer, header);
    writer.WriteTagValue(Tag::PixelFormat, FrameLayoutOf(header.encodedFormat));
    WriteInputFormat(writer, header.inputFormat);
    WriteEncodedFormatUnlessYuv(writer, header.encodedFormat);
}

void WriteFrameHeader(BitstreamWriter& writer, const SampleHeader& header, int frameIndex) {
    writer.WriteTagValue(Tag::TypeOfSample, SampleType::Frame);
    writer.WriteTagValue(Tag::FrameType, kLaterFrameType);
    WriteFrameSize(writer, header);
    WriteEncodedFormatUnlessYuv(writer, header.encodedFormat);
    writer.WriteOptionalTagValue(Tag::FrameNumber, header.frameNumber);
    writer.WriteTagValue(Tag::FrameIndex, frameIndex);
}

size_t WriteGroupHeader(BitstreamWriter& writer, const SampleHeader& header,
                        const PrescaleShifts& prescale, bool isDefaultPrescale) {
    const bool isIntra = header.groupLength <= 1;
    writer.AlignWord();
    writer.WriteTagValue(Tag::TypeOfSample, isIntra ? SampleType::IntraFrame : SampleType::Group);
    writer.WriteTagValue(Tag::SampleIndexTable, header.channelCount);
    const size_t indexTable = writer.ByteCount();
    for (int channel = 0; channel < header.channelCount; ++channel) {
        writer.WriteTagValue(Tag::SampleIndexEntry, channel);
    }

    writer.WriteTagValue(Tag::TransformType, header.transformType);
    writer.WriteTagValue(Tag::GroupLength, header.groupLength);
    writer.WriteTagValue(Tag::ChannelCount, header.channelCount);
    WriteInputFormat(writer, header.inputFormat);
    if (isIntra || header.encodedFormat != EncodedFormat::Yuv422) {
        writer.WriteTagValue(Tag::EncodedFormat, header.encodedFormat);
    }
    WriteColorSpace(writer, header);

    writer.WriteTagValue(Tag::WaveletCount, header.waveletCount);
    writer.WriteTagValue(Tag::SubbandCount, header.subbandCount);
    writer.WriteTagValue(Tag::SpatialLevels, header.spatialLevels);
    writer.WriteTagValue(Tag::FirstWaveletType, header.firstWaveletType);
    WriteFrameSize(writer, header);
    writer.WriteOptionalTagValue(Tag::FrameNumber, header.frameNumber);
    if (header.precision != SampleHeader::kDefaultPrecision) {
        writer.WriteTagValue(Tag::Precision, header.precision);
    }
    writer.WriteOptionalTagValue(Tag::DisplayHeight, header.displayHeight);
    writer.WriteOptionalTagValue(Tag::EncoderVersion, kEncoderVersion);
    writer.WriteOptionalTagValue(Tag::QualityLow, header.quality.bits);
    writer.WriteOptionalTagValue(Tag::QualityHigh, header.quality.bits >> 16);
    WritePrescaleShifts(writer, prescale, isDefaultPrescale);
    return indexTable;
}

void WriteFrameFlagTags(BitstreamWriter& writer, const SampleHeader& header) {
    writer.WriteOptionalTagValue(Tag::InterlacedFlags, header.interlacedFlags & 31);
    writer.WriteOptionalTagValue(Tag::ReservedFlag64, 0);
    writer.WriteOptionalTagValue(Tag::AspectRatioX, std::min<uint32_t>(header.aspect.x, INT16_MAX));
    writer.WriteOptionalTagValue(Tag::AspectRatioY, std::min<uint32_t>(header.aspect.y, INT16_MAX));
    if (header.progressive) writer.WriteTagValue(Tag::ProgressiveFrames, 1);
}

void WriteGroupTrailer(BitstreamWriter& writer, const SampleHeader& header) {
    writer.AlignWord();
    if (header.groupLength <= 1) return writer.WriteTagValue(Tag::FrameTrailer, 0);
    writer.WriteTagValue(Tag::TypeOfSample, SampleType::GroupTrailer);
    writer.WriteTagValue(Tag::GroupTrailer, 0);
}

void WriteMetadataChunk(BitstreamWriter& writer, std::span<const uint8_t> tuples) {
    const MetadataBlock visible = StripTypeHTuples(tuples);
    if (!visible.empty()) WriteSizedChunk(writer, Tag::MetadataTuples, visible);
}

void WriteFreeMetadataChunk(BitstreamWriter& writer) {
    constexpr std::array<uint8_t, 512 - kTupleHeaderSize> kRoom{};
    MetadataBlock block;
    AddMetadataTuple(block, TupleCode("FREE"), TupleType::None, kRoom);
    WriteSizedChunk(writer, Tag::MetadataTuples, block);
}

void WriteChannelHeader(BitstreamWriter& writer, int channel) {
    writer.AlignWord();
    writer.WriteTagValue(Tag::TypeOfSample, SampleType::Channel);
    writer.WriteTagValue(Tag::ChannelNumber, channel);
}

void WriteLowpassHeader(BitstreamWriter& writer, const LowpassHeader& header) {
    writer.WriteMarker(SectionMarker::LowpassHeader);
    writer.WriteTagValue(Tag::LowpassSubband, header.subband);
    writer.WriteTagValue(Tag::WaveletLevels, header.level);
    writer.WriteTagValue(Tag::LowpassWidth, header.width);
    writer.WriteTagValue(Tag::LowpassHeight, header.height);
    writer.WriteTagValue(Tag::MarginLeft, header.marginLeft);
    writer.WriteTagValue(Tag::MarginTop, header.marginTop);
    writer.WriteTagValue(Tag::MarginRight, header.marginRight);
    writer.WriteTagValue(Tag::MarginBottom, header.marginBottom);
    writer.WriteTagValue(Tag::PixelOffset, header.pixelOffset);
    writer.WriteTagValue(Tag::Quantization, header.quantization);
    writer.WriteTagValue(Tag::BitsPerPixel, header.bitsPerPixel);
    writer.OpenChunk(Tag::BandChunk);
    writer.WriteMarker(SectionMarker::LowpassData);
}

void WriteLowpassTrailer(BitstreamWriter& writer) {
    writer.AlignWord();
    writer.WriteMarker(SectionMarker::LowpassTrailer);
    writer.CloseChunk();
}

void WriteHighpassHeader(BitstreamWriter& writer, const HighpassHeader& header) {
    writer.WriteMarker(SectionMarker::HighpassHeader);
    writer.WriteTagValue(Tag::WaveletType, header.waveletType);
    writer.WriteTagValue(Tag::WaveletIndex, header.index);
    writer.WriteTagValue(Tag::WaveletLevel, header.level);
    writer.WriteTagValue(Tag::WaveletBandCount, header.bandCount);
    writer.WriteTagValue(Tag::HighpassWidth, header.width);
    writer.WriteTagValue(Tag::HighpassHeight, header.height);
    writer.WriteTagValue(Tag::LowpassBorder, 0);
    writer.WriteTagValue(Tag::HighpassBorder, 0);
    writer.WriteTagValue(Tag::ScaleFactor, header.scale);
    writer.WriteTagValue(Tag::Divisor, header.divisor);
    writer.OpenChunk(Tag::HighpassChunk);
}

void WriteHighpassTrailer(BitstreamWriter& writer) {
    writer.WriteMarker(SectionMarker::HighpassTrailer);
    writer.CloseChunk();
}

size_t WriteBandHeader(BitstreamWriter& writer, const BandHeader& header, bool withEscapes) {
    writer.WriteMarker(SectionMarker::BandHeader);
    writer.WriteTagValue(Tag::BandNumber, header.band);
    if (const uint32_t mode = header.codingMode.Value()) {
        writer.WriteTagValue(Tag::BandCodingMode, mode);
    }
    writer.WriteTagValue(Tag::BandWidth, header.width);
    writer.WriteTagValue(Tag::BandHeight, header.height);
    writer.WriteTagValue(Tag::SubbandNumber, header.subband);
    writer.WriteTagValue(Tag::EncodingMethod, header.method);
    writer.WriteTagValue(Tag::BandQuantization, header.quantization);
    writer.WriteTagValue(Tag::BandScale, header.scale);
    const size_t placeholders = writer.ByteCount();
    if (withEscapes) {
        for (const Tag tag : {Tag::BandSizeLow, Tag::BandSizeHigh, Tag::BandScaledQuant}) {
            writer.WriteOptionalTagValue(tag, 0);
        }
    }
    writer.OpenChunk(Tag::BandChunk);
    writer.WriteTagValue(Tag::BandDivisor, 0);
    return placeholders;
}

void WriteBandDataEnd(BitstreamWriter& writer) {
    writer.AlignWord();
    writer.WriteTagValue(Tag::BandDataEnd, 0);
}

void WriteBandTrailer(BitstreamWriter& writer) {
    writer.AlignWord();
    writer.WriteWord(kBandTrailerWord.bits);
    writer.CloseChunk();
}

void WriteEscapeValues(BitstreamWriter& writer, size_t placeholders, int threshold,
                       std::span<const int16_t> values) {
    if (values.empty()) return;
    const auto distance = static_cast<uint32_t>(writer.ByteCount() - placeholders);
    for (const TagWord word : {TagWord::Required(Tag::BandSizeLow, distance),
                               TagWord::Required(Tag::BandSizeHigh, distance >> 16),
                               TagWord::Required(Tag::BandScaledQuant, threshold)}) {
        writer.PatchWord(placeholders, word.Negated().bits);
        placeholders += kWordSize;
    }
    WriteSizedChunk(writer, Tag::BandRawValues,
                    {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()});
}

}  // namespace ZARN::Codec
