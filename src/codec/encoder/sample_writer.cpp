/*
 * Puts the frame of header, metadata and trailer around one view, whose content is either encoded
 * channels or an uncompressed payload. Both entry points complete the header from the first
 * channel, call BeginView, write the content and finish with EndView, except that an uncompressed
 * sample without `fill` stops before its payload. BeginView also yields the place of the index
 * table, which WriteEncodedSample fills in as the size of each channel becomes known.
 */
#include "codec/encoder/sample_writer.h"

#include "codec/encoder/channel_writer.h"
#include "codec/format/section_writers.h"

namespace ZARN::Codec {
namespace {

constexpr size_t kPayloadAlignment = 16;

// The view needs at least one channel, as `front` has no meaning on an empty span.
SampleHeader CompleteHeader(const SampleView& view) {
    const ChannelTransform& first = view.channels.front();
    SampleHeader header = view.header;
    header.transformType = first.transformType;
    header.groupLength = first.groupLength;
    header.channelCount = static_cast<int>(view.channels.size());
    header.waveletCount = first.waveletCount;
    header.subbandCount = CountEncodedSubbands(first);
    header.spatialLevels = first.spatialLevels;
    header.firstWaveletType = first.Top().waveletType;
    return header;
}

/// Leaves the view's chunk open, and returns the offset of the index table.
size_t BeginView(BitstreamWriter& writer, const SampleView& view, const SampleHeader& header) {
    const ChannelTransform& first = view.channels.front();
    // EndView chooses the trailer by the same test, and the two have to agree.
    const auto writeHeader = header.groupLength > 1 ? WriteGroupHeader : WriteIntraFrameHeader;
    const size_t indexTable =
        writeHeader(writer, header, first.prescale, IsDefaultPrescale(first, header.precision));
    if (view.viewCount > 1) {
        BitstreamWriteOptionalTagValue(writer, BitstreamTag::ViewCount, view.viewCount);
    }
    // Tests for presence, not for the value, so index 0 is written too.
    if (view.viewIndex) {
        BitstreamWriteOptionalTagValue(writer, BitstreamTag::SecondViewOnly, *view.viewIndex);
    }

    BitstreamOpenChunk(writer, BitstreamTag::MetadataChunk);
    WriteMetadataChunk(writer, view.metadata.globalMetadata);
    WriteMetadataChunk(writer, view.metadata.frameMetadata);
    WriteFreeMetadataChunk(writer);
    WriteFrameFlagTags(writer, header);
    WriteTag68Flag(writer, header);
    return indexTable;
}

void EndView(BitstreamWriter& writer, const SampleHeader& header) {
    header.groupLength > 1 ? WriteGroupTrailer(writer) : WriteFrameTrailer(writer);
    BitstreamCloseChunk(writer);
}

}  // namespace

void WriteEncodedSample(BitstreamWriter& writer, const SampleView& view,
                        const SubbandTable& bandCodingOverrides) {
    const SampleHeader header = CompleteHeader(view);
    const size_t indexTable = BeginView(writer, view, header);
    for (int channel = 0; channel < header.channelCount; ++channel) {
        if (channel > 0) WriteChannelHeader(writer, channel);
        // Taken after the channel header, so the size in the index table doesn't include it.
        const size_t start = BitstreamByteCount(writer);
        WriteChannel(writer, view.channels[channel], header, bandCodingOverrides);
        BitstreamPatchWord(writer, indexTable + kWordSize * channel,
                           static_cast<uint32_t>(BitstreamByteCount(writer) - start));
    }
    EndView(writer, header);
}

void WriteUncompressedSample(BitstreamWriter& writer, const SampleView& view, size_t payloadSize,
                             const std::function<void(std::span<uint8_t>)>& fill) {
    const SampleHeader header = CompleteHeader(view);
    BeginView(writer, view, header);
    // Counts the chunk's own tag word, which still has to go between padding and payload. With
    // words of 4 bytes, a count of 100 gives 104, two words of padding follow, the tag word ends
    // at 112, and the payload starts there.
    const size_t unpadded = BitstreamByteCount(writer) + kWordSize;
    for (size_t at = unpadded; at < RoundUp(unpadded, kPayloadAlignment); at += kWordSize) {
        BitstreamWriteOptionalTagValue(writer, BitstreamTag::Padding, 0);
    }
    // A payload too large for this word is too large for the view's chunk too, which fails.
    const auto words = static_cast<uint32_t>(payloadSize / kWordSize);
    BitstreamWriteWord(writer, TagWord::LongChunk(BitstreamTag::UncompressedChunk, words).bits);
    // No trailer is written on this path, since the payload has yet to be stored.
    if (!fill) return BitstreamCloseChunk(writer, payloadSize);

    // If there is no room, `fill` isn't called, but the view is still ended.
    if (const std::span<uint8_t> room = BitstreamReserve(writer, payloadSize); !room.empty()) {
        fill(room);
    }
    EndView(writer, header);
}

}  // namespace ZARN::Codec
