// A compressed entry holds its first structure as it is. Then comes, for each channel, a quantiser
// and the differences from sample to sample in a prefix code. A channel is an element of one or two
// bytes, or half an element of four.
#pragma once

#include <cstdint>
#include <span>

#include "telemetry/klv_stream.h"

namespace ZARN::Telemetry {

/// Expands the current entry into the payload that it would have without compression, big-endian.
/// Every failure is `BadArgument`.
KlvResult KlvDecompressEntry(const KlvStream& stream, std::span<uint8_t> out);

}  // namespace ZARN::Telemetry
