#include "codec/encoder/sample_writer.h"

#include "codec/encoder/channel_writer.h"
#include "codec/format/section_writers.h"

namespace ZARN::Codec {
namespace {

constexpr size_t kPayloadAlignment = 16;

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
    const size_t indexTable = WriteGroupHeader(writer, header, first.prescale,
                                               IsDefaultPrescale(first, header.precision));
    if (view.viewCount > 1) writer.WriteOptionalTagValue(BitstreamTag::ViewCount, view.viewCount);
    if (view.viewIndex) writer.WriteOptionalTagValue(BitstreamTag::SecondViewOnly, *view.viewIndex);

    writer.OpenChunk(BitstreamTag::MetadataChunk);
    WriteMetadataChunk(writer, view.metadata.global);
    WriteMetadataChunk(writer, view.metadata.frame);
    WriteFreeMetadataChunk(writer);
    WriteFrameFlagTags(writer, header);
    return indexTable;
}

}  // namespace

void WriteEncodedSample(BitstreamWriter& writer, const SampleView& view,
                        const SubbandTable& bandCodingOverrides) {
    const SampleHeader header = CompleteHeader(view);
    const size_t indexTable = BeginView(writer, view, header);
    for (int channel = 0; channel < header.channelCount; ++channel) {
        if (channel > 0) WriteChannelHeader(writer, channel);
        const size_t start = writer.ByteCount();
        WriteChannel(writer, view.channels[channel], header, bandCodingOverrides);
        writer.PatchWord(indexTable + kWordSize * channel,
                         static_cast<uint32_t>(writer.ByteCount() - start));
    }
    WriteGroupTrailer(writer, header);
    writer.CloseChunk();
}

void WriteUncompressedSample(BitstreamWriter& writer, const SampleView& view, size_t payloadSize,
                             const std::function<void(std::span<uint8_t>)>& fill) {
    const SampleHeader header = CompleteHeader(view);
    BeginView(writer, view, header);
    const size_t unpadded = writer.ByteCount() + kWordSize;
    for (size_t at = unpadded; at < RoundUp(unpadded, kPayloadAlignment); at += kWordSize) {
        writer.WriteOptionalTagValue(BitstreamTag::Padding, 0);
    }
    // A payload too large for this word is too large for the view's chunk too, which fails.
    const auto words = static_cast<uint32_t>(payloadSize / kWordSize);
    writer.WriteWord(TagWord::LongChunk(BitstreamTag::UncompressedChunk, words).bits);
    if (!fill) return writer.CloseChunk(payloadSize);

    if (const std::span<uint8_t> room = writer.Reserve(payloadSize); !room.empty()) fill(room);
    WriteGroupTrailer(writer, header);
    writer.CloseChunk();
}

}  // namespace ZARN::Codec
