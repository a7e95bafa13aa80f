/*
 * Turns header structs into runs of tag and value words on a BitstreamWriter, which holds the
 * position and the open chunks. A picture starts with a group or intra frame header, whose index
 * table is filled in later, and ends with the matching trailer. Each band goes between its own
 * header and trailer, and highpass bands nest inside the chunk that their wavelet's header opens.
 * Calls must therefore pair up and nest, because a trailer closes a chunk that an earlier call
 * left open.
 */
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

// The presentation size is written one side at a time, and only where it is known and differs from
// the encoded side. For 1920 by 1080 shown from a frame padded to 1088 lines, only
// PresentationHeight goes out, as 1080.
void WriteFrameSize(BitstreamWriter& writer, const SampleHeader& header) {
    BitstreamWriteTagValue(writer, Tag::FrameWidth, header.width);
    BitstreamWriteTagValue(writer, Tag::FrameHeight, header.height);
    const auto writeIfOther = [&](Tag tag, int presented, int encoded) {
        if (presented > 0 && presented != encoded) BitstreamWriteTagValue(writer, tag, presented);
    };
    writeIfOther(Tag::PresentationWidth, header.presentationWidth, header.width);
    writeIfOther(Tag::PresentationHeight, header.presentationHeight, header.height);
}

void WriteInputFormat(BitstreamWriter& writer, CodecPixelFormat format) {
    // The comparison relies on the order of the enum: formats from Bayer100 upwards get a required
    // word, and those before it an optional one.
    if (format >= CodecPixelFormat::Bayer100) {
        return BitstreamWriteTagValue(writer, Tag::InputFormat, format);
    }
    BitstreamWriteOptionalTagValue(writer, Tag::InputFormat, format);
}

// The word can be left out for Yuv422 because DefaultEncodedFormat falls back to that format when
// none is known.
void WriteEncodedFormatUnlessYuv(BitstreamWriter& writer, EncodedFormat format) {
    if (format != EncodedFormat::Yuv422) BitstreamWriteTagValue(writer, Tag::EncodedFormat, format);
}

/// Writes only the flags that bear on the stored channels.
void WriteColorSpace(BitstreamWriter& writer, const SampleHeader& header) {
    if (header.encodedFormat == EncodedFormat::Bayer) return;
    // StudioRgb says nothing about YUV channels, and the two Bt flags say nothing about the other
    // formats. If no flag is left after masking, no word is written.
    const ColorSpaceFlags unused = header.encodedFormat == EncodedFormat::Yuv422
                                       ? ColorSpaceFlags::StudioRgb
                                       : ColorSpaceFlags::Bt601 | ColorSpaceFlags::Bt709;
    const ColorSpaceFlags flags = header.colorSpace & ~unused;
    if (flags != ColorSpaceFlags::None) {
        BitstreamWriteOptionalTagValue(writer, Tag::ColorSpace, flags);
    }
}

// Packs eight shifts into 16 bits, two bits each, with slot 0 at the top. Shifts of 0, 2 and then
// six zeros give 0x2000. A shift must lie in 0 to 3, or it would spill into the slot before it.
// Shifts that are not the default go out as a required word.
void WritePrescaleShifts(BitstreamWriter& writer, const PrescaleShifts& prescale, bool isDefault) {
    uint32_t packed = 0;
    for (const int shift : prescale) packed = packed << 2 | shift;
    if (isDefault) return BitstreamWriteOptionalTagValue(writer, Tag::PrescaleShifts, packed);
    BitstreamWriteTagValue(writer, Tag::PrescaleShifts, packed);
}

void WriteSizedChunk(BitstreamWriter& writer, Tag tag, std::span<const uint8_t> bytes) {
    // The size is counted in words and rounded up, and the alignment at the end writes the padding
    // that this count includes. With 4-byte words, 10 bytes count as 3 words.
    const size_t words = (bytes.size() + kWordSize - 1) / kWordSize;
    // The count has to fit a 16-bit value. The check comes before the first write, so a chunk that
    // is too large leaves no partial data behind, only a failed writer.
    if (words > UINT16_MAX) return writer.Fail();
    BitstreamWriteOptionalTagValue(writer, tag, words);
    BitstreamWriteBytes(writer, bytes);
    BitstreamAlignWriteWord(writer);
}

size_t WritePictureHeader(BitstreamWriter& writer, SampleType type, const SampleHeader& header,
                          const PrescaleShifts& prescale, bool isDefaultPrescale) {
    // Starting on a word boundary keeps the index table aligned, so its entries can later be
    // replaced as whole words.
    BitstreamAlignWriteWord(writer);
    BitstreamWriteTagValue(writer, Tag::TypeOfSample, type);
    BitstreamWriteTagValue(writer, Tag::SampleIndexTable, header.channelCount);
    // Taken after the word with the count, so the offset is that of the first entry. The number of
    // entries must equal that count, since FindSampleMetadata uses it to step over the table.
    const size_t indexTable = BitstreamByteCount(writer);
    for (int channel = 0; channel < header.channelCount; ++channel) {
        // The channel number only holds the place until the caller puts in the channel's size.
        BitstreamWriteTagValue(writer, Tag::SampleIndexEntry, channel);
    }

    BitstreamWriteTagValue(writer, Tag::TransformType, header.transformType);
    BitstreamWriteTagValue(writer, Tag::GroupLength, header.groupLength);
    BitstreamWriteTagValue(writer, Tag::ChannelCount, header.channelCount);
    WriteInputFormat(writer, header.inputFormat);
    // An intra frame names its format even when it is Yuv422, while a group leaves that one out.
    if (type == SampleType::IntraFrame || header.encodedFormat != EncodedFormat::Yuv422) {
        BitstreamWriteTagValue(writer, Tag::EncodedFormat, header.encodedFormat);
    }
    WriteColorSpace(writer, header);

    BitstreamWriteTagValue(writer, Tag::WaveletCount, header.waveletCount);
    BitstreamWriteTagValue(writer, Tag::SubbandCount, header.subbandCount);
    BitstreamWriteTagValue(writer, Tag::SpatialLevels, header.spatialLevels);
    BitstreamWriteTagValue(writer, Tag::FirstWaveletType, header.firstWaveletType);
    WriteFrameSize(writer, header);
    BitstreamWriteOptionalTagValue(writer, Tag::FrameNumber, header.frameNumber);
    if (header.precision != SampleHeader::kDefaultPrecision) {
        BitstreamWriteTagValue(writer, Tag::Precision, header.precision);
    }
    BitstreamWriteOptionalTagValue(writer, Tag::DisplayHeight, header.displayHeight);
    BitstreamWriteOptionalTagValue(writer, Tag::EncoderVersion, kEncoderVersion);
    // The 32 quality bits are split over two 16-bit values. A flag such as kRgbRequest, bit 27,
    // ends up as bit 11 of QualityHigh.
    BitstreamWriteOptionalTagValue(writer, Tag::QualityLow, header.quality.bits);
    BitstreamWriteOptionalTagValue(writer, Tag::QualityHigh, header.quality.bits >> 16);
    WritePrescaleShifts(writer, prescale, isDefaultPrescale);
    return indexTable;
}

}  // namespace

// Has no index table, channels or trailer. Its type is not among those that IsKeyFrameSample
// accepts, so the sample does not count as a key frame.
void WriteSequenceHeader(BitstreamWriter& writer, const SampleHeader& header) {
    BitstreamWriteTagValue(writer, Tag::TypeOfSample, SampleType::SequenceHeader);
    BitstreamWriteTagValue(writer, Tag::MajorVersion, 0);
    BitstreamWriteTagValue(writer, Tag::MinorVersion, 1);
    BitstreamWriteTagValue(writer, Tag::RevisionNumber, 0);
    BitstreamWriteTagValue(writer, Tag::EditNumber, 0);
    BitstreamWriteTagValue(writer, Tag::SequenceFlags, 0);
    WriteFrameSize(writer, header);
    BitstreamWriteTagValue(writer, Tag::PixelFormat, FrameLayoutOf(header.encodedFormat));
    WriteInputFormat(writer, header.inputFormat);
    WriteEncodedFormatUnlessYuv(writer, header.encodedFormat);
}

// Carries the size, format and numbering of a frame but no bands, and its type likewise keeps it
// from counting as a key frame.
void WriteFrameHeader(BitstreamWriter& writer, const SampleHeader& header, int frameIndex) {
    BitstreamWriteTagValue(writer, Tag::TypeOfSample, SampleType::Frame);
    BitstreamWriteTagValue(writer, Tag::FrameType, kLaterFrameType);
    WriteFrameSize(writer, header);
    WriteEncodedFormatUnlessYuv(writer, header.encodedFormat);
    BitstreamWriteOptionalTagValue(writer, Tag::FrameNumber, header.frameNumber);
    BitstreamWriteTagValue(writer, Tag::FrameIndex, frameIndex);
}

size_t WriteGroupHeader(BitstreamWriter& writer, const SampleHeader& header,
                        const PrescaleShifts& prescale, bool isDefaultPrescale) {
    return WritePictureHeader(writer, SampleType::Group, header, prescale, isDefaultPrescale);
}

size_t WriteIntraFrameHeader(BitstreamWriter& writer, const SampleHeader& header,
                             const PrescaleShifts& prescale, bool isDefaultPrescale) {
    return WritePictureHeader(writer, SampleType::IntraFrame, header, prescale, isDefaultPrescale);
}

void WriteFrameFlagTags(BitstreamWriter& writer, const SampleHeader& header) {
    // Only the five lowest flags are stored.
    BitstreamWriteOptionalTagValue(writer, Tag::InterlacedFlags, header.interlacedFlags & 31);
    BitstreamWriteOptionalTagValue(writer, Tag::ReservedFlag64, 0);
    // GetPictureAspect can return sides up to INT_MAX, so each is limited to 32767 to fit its
    // 16-bit value.
    BitstreamWriteOptionalTagValue(writer, Tag::AspectRatioX,
                                   std::min<uint32_t>(header.aspect.x, INT16_MAX));
    BitstreamWriteOptionalTagValue(writer, Tag::AspectRatioY,
                                   std::min<uint32_t>(header.aspect.y, INT16_MAX));
}

void WriteTag68Flag(BitstreamWriter& writer, const SampleHeader& header) {
    if (header.progressive) BitstreamWriteTagValue(writer, Tag::ProgressiveFrames, 1);
}

// The trailer's tag is one of the two at which FindSampleMetadata ends its walk, so metadata
// written after it would not be found.
void WriteFrameTrailer(BitstreamWriter& writer) {
    BitstreamAlignWriteWord(writer);
    BitstreamWriteTagValue(writer, Tag::FrameTrailer, 0);
}

void WriteGroupTrailer(BitstreamWriter& writer) {
    // The data before may end inside a word, and tag words have to start on a boundary.
    BitstreamAlignWriteWord(writer);
    BitstreamWriteTagValue(writer, Tag::TypeOfSample, SampleType::GroupTrailer);
    BitstreamWriteTagValue(writer, Tag::GroupTrailer, 0);
}

void WriteMetadataChunk(BitstreamWriter& writer, std::span<const uint8_t> tuples) {
    // A block built by AddMetadataTuple stays below 262,000 bytes, or 65,500 words of 4 bytes, and
    // so passes the size check in WriteSizedChunk.
    const MetadataBlock visible = StripTypeHTuples(tuples);
    if (!visible.empty()) WriteSizedChunk(writer, Tag::MetadataTuples, visible);
}

void WriteFreeMetadataChunk(BitstreamWriter& writer) {
    // The 504 zero bytes and the 8-byte tuple header make a tuple of exactly 512 bytes.
    // AddMetadataTuple can later place other tuples in its space.
    constexpr std::array<uint8_t, 512 - kTupleHeaderSize> kRoom{};
    MetadataBlock block;
    AddMetadataTuple(block, TupleCode("FREE"), TupleType::None, kRoom);
    WriteSizedChunk(writer, Tag::MetadataTuples, block);
}

void WriteChannelHeader(BitstreamWriter& writer, int channel) {
    BitstreamAlignWriteWord(writer);
    BitstreamWriteTagValue(writer, Tag::TypeOfSample, SampleType::Channel);
    BitstreamWriteTagValue(writer, Tag::ChannelNumber, channel);
}

void WriteLowpassHeader(BitstreamWriter& writer, const LowpassHeader& header) {
    BitstreamWriteMarker(writer, SectionMarker::LowpassHeader);
    BitstreamWriteTagValue(writer, Tag::LowpassSubband, header.subband);
    BitstreamWriteTagValue(writer, Tag::WaveletLevels, header.level);
    BitstreamWriteTagValue(writer, Tag::LowpassWidth, header.width);
    BitstreamWriteTagValue(writer, Tag::LowpassHeight, header.height);
    BitstreamWriteTagValue(writer, Tag::MarginLeft, header.marginLeft);
    BitstreamWriteTagValue(writer, Tag::MarginTop, header.marginTop);
    BitstreamWriteTagValue(writer, Tag::MarginRight, header.marginRight);
    BitstreamWriteTagValue(writer, Tag::MarginBottom, header.marginBottom);
    BitstreamWriteTagValue(writer, Tag::PixelOffset, header.pixelOffset);
    BitstreamWriteTagValue(writer, Tag::Quantization, header.quantization);
    BitstreamWriteTagValue(writer, Tag::BitsPerPixel, header.bitsPerPixel);
    // Opened after the fields, so the chunk covers just the data marker, the coefficients and the
    // trailer. A reader can step over the band by the chunk's size and still have seen its
    // dimensions.
    BitstreamOpenChunk(writer, Tag::BandChunk);
}

void WriteLowpassDataMarker(BitstreamWriter& writer) {
    BitstreamWriteMarker(writer, SectionMarker::LowpassData);
}

void WriteLowpassTrailer(BitstreamWriter& writer) {
    // The marker must follow the padding and come before the close, so that both count as part of
    // the chunk.
    BitstreamAlignWriteWord(writer);
    BitstreamWriteMarker(writer, SectionMarker::LowpassTrailer);
    BitstreamCloseChunk(writer);
}

void WriteHighpassHeader(BitstreamWriter& writer, const HighpassHeader& header) {
    BitstreamWriteMarker(writer, SectionMarker::HighpassHeader);
    BitstreamWriteTagValue(writer, Tag::WaveletType, header.waveletType);
    BitstreamWriteTagValue(writer, Tag::WaveletIndex, header.index);
    BitstreamWriteTagValue(writer, Tag::WaveletLevel, header.level);
    BitstreamWriteTagValue(writer, Tag::WaveletBandCount, header.bandCount);
    BitstreamWriteTagValue(writer, Tag::HighpassWidth, header.width);
    BitstreamWriteTagValue(writer, Tag::HighpassHeight, header.height);
    BitstreamWriteTagValue(writer, Tag::LowpassBorder, 0);
    BitstreamWriteTagValue(writer, Tag::HighpassBorder, 0);
    BitstreamWriteTagValue(writer, Tag::ScaleFactor, header.scale);
    BitstreamWriteTagValue(writer, Tag::Divisor, header.divisor);
    // Stays open while the wavelet's bands are written, each with a chunk of its own inside.
    // FindSampleMetadata enters this chunk and then skips the bands one by one.
    BitstreamOpenChunk(writer, Tag::HighpassChunk);
}

// Needs no alignment of its own, because WriteBandTrailer and WriteEscapeValues both finish on a
// word boundary.
void WriteHighpassTrailer(BitstreamWriter& writer) {
    BitstreamWriteMarker(writer, SectionMarker::HighpassTrailer);
    BitstreamCloseChunk(writer);
}

size_t WriteBandHeader(BitstreamWriter& writer, const BandHeader& header, bool withEscapes) {
    BitstreamWriteMarker(writer, SectionMarker::BandHeader);
    BitstreamWriteTagValue(writer, Tag::BandNumber, header.band);
    // Mode 0, the first codebook set without deltas, is shown by the word's absence. Set 1 with
    // deltas gives 1 | 16, which is 17.
    if (const uint32_t mode = header.codingMode.Value()) {
        BitstreamWriteTagValue(writer, Tag::BandCodingMode, mode);
    }
    BitstreamWriteTagValue(writer, Tag::BandWidth, header.width);
    BitstreamWriteTagValue(writer, Tag::BandHeight, header.height);
    BitstreamWriteTagValue(writer, Tag::SubbandNumber, header.subband);
    BitstreamWriteTagValue(writer, Tag::EncodingMethod, header.method);
    BitstreamWriteTagValue(writer, Tag::BandQuantization, header.quantization);
    BitstreamWriteTagValue(writer, Tag::BandScale, header.scale);
    // Without escapes this is the offset of the band's chunk word, so it must not be handed to
    // WriteEscapeValues, which would overwrite that word and the ones after it.
    const size_t placeholders = BitstreamByteCount(writer);
    if (withEscapes) {
        // Reserves three optional words ahead of the chunk. Their order must match the order in
        // which WriteEscapeValues patches them.
        for (const Tag tag : {Tag::BandSizeLow, Tag::BandSizeHigh, Tag::BandScaledQuant}) {
            BitstreamWriteOptionalTagValue(writer, tag, 0);
        }
    }
    BitstreamOpenChunk(writer, Tag::BandChunk);
    BitstreamWriteTagValue(writer, Tag::BandDivisor, 0);
    return placeholders;
}

// Ends the coded data but not the chunk, which stays open until WriteBandTrailer.
void WriteBandDataEnd(BitstreamWriter& writer) {
    BitstreamAlignWriteWord(writer);
    BitstreamWriteTagValue(writer, Tag::BandDataEnd, 0);
}

void WriteBandTrailer(BitstreamWriter& writer) {
    BitstreamAlignWriteWord(writer);
    BitstreamWriteWord(writer, kBandTrailerWord.bits);
    BitstreamCloseChunk(writer);
}

void WriteEscapeValues(BitstreamWriter& writer, size_t placeholders, int threshold,
                       std::span<const int16_t> values) {
    // The placeholders then keep their zeros, and no chunk of raw values follows the band.
    if (values.empty()) return;
    // Measured before the chunk is written, so it leads from the first placeholder to the chunk's
    // own tag word. From 1,000 to 71,000 it is 70,000, stored as 4,464 in the low word and 1 in
    // the high word.
    const auto distance = static_cast<uint32_t>(BitstreamByteCount(writer) - placeholders);
    for (const TagWord word : {TagWord::Required(Tag::BandSizeLow, distance),
                               TagWord::Required(Tag::BandSizeHigh, distance >> 16),
                               TagWord::Required(Tag::BandScaledQuant, threshold)}) {
        // Negated turns the required word into its optional form, the same kind as the placeholder
        // it replaces.
        BitstreamPatchWord(writer, placeholders, word.Negated().bits);
        placeholders += kWordSize;
    }
    // The values go out as they lie in memory, in the machine's byte order. An odd number of them
    // is padded to a full word, so 3 values take 2 words and the chunk's size alone does not tell
    // 3 from 4.
    WriteSizedChunk(writer, Tag::BandRawValues,
                    {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()});
}

}  // namespace ZARN::Codec
