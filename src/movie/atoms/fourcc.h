#pragma once

#include <cstddef>
#include <cstdint>

namespace ZARN::Movie {

/// Four characters, the first in the most significant byte.
using FourCC = uint32_t;

/// The text has exactly four characters.
constexpr FourCC operator""_cc(const char* text, size_t length) {
    FourCC code = 0;
    for (size_t i = 0; i < length; ++i) code = code << 8 | static_cast<uint8_t>(text[i]);
    return code;
}

// The media kinds: the subtypes of a track's handler that the library models.
constexpr FourCC kVideoMedia = "vide"_cc;
constexpr FourCC kSoundMedia = "soun"_cc;
constexpr FourCC kMetadataMedia = "meta"_cc;
constexpr FourCC kTextMedia = "text"_cc;
constexpr FourCC kTimecodeMedia = "tmcd"_cc;

}  // namespace ZARN::Movie
