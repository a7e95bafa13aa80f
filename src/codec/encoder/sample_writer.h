// Writes one view of a sample. Of `header`, the fields that describe the transform are taken from
// the first channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "codec/encoder/frame_metadata.h"
#include "codec/encoder/quantiser.h"
#include "codec/format/bitstream_writer.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {

struct SampleView {
    SampleHeader header;
    std::span<const ChannelTransform> channels;
    const EncoderMetadata& metadata;
    int viewCount = 1;
    std::optional<int> viewIndex;  ///< Nothing if the caller has said nothing of views.
};

void WriteEncodedSample(BitstreamWriter& writer, const SampleView& view,
                        const SubbandTable& bandCodingOverrides);

/// The payload begins at a multiple of 16 bytes; `fill` is handed its place. Without `fill`, the
/// sample ends just before it, and the caller stores it.
void WriteUncompressedSample(BitstreamWriter& writer, const SampleView& view, size_t payloadSize,
                             const std::function<void(std::span<uint8_t>)>& fill);

}  // namespace ZARN::Codec
