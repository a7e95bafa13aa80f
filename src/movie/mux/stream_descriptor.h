// The payload of an `esds` atom: the nested descriptors of an MPEG-4 elementary stream.
#pragma once

#include <optional>
#include <span>

#include "movie/io/byte_cursor.h"

namespace ZARN::Movie {

/// Describes an AAC stream with this AudioSpecificConfig.
Bytes MakeAacDescriptor(std::span<const uint8_t> configuration);

/// The AudioSpecificConfig; nothing when the stream is not AAC or the descriptors are damaged.
std::optional<Bytes> FindAacConfiguration(std::span<const uint8_t> descriptor);

}  // namespace ZARN::Movie
