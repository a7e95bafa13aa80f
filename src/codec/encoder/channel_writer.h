#pragma once

#include "codec/encoder/quantiser.h"
#include "codec/format/bitstream_writer.h"
#include "codec/format/sample_header.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {

/// Writes a transformed channel: the lowpass band of its smallest wavelet, then a section for each
/// wavelet from the smallest to the largest.
///
/// Once a group has filled 80% of the buffer, the finest bands are written as zeros.
void WriteChannel(BitstreamWriter& writer, const ChannelTransform& transform,
                  const SampleHeader& header, const SubbandTable& bandCodingOverrides);

}  // namespace ZARN::Codec
