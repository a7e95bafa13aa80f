#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "codec/format/tags.h"

namespace ZARN::Codec {

/// A well-formed sample, taken apart.
struct ParsedSample {
    struct Band {
        std::map<BitstreamTag, int> tags;  ///< The latest value of each.
        std::vector<uint8_t> data;
        std::vector<uint8_t> escapes;

        /// The values that runs from `offset` on stand for, with the rows' padding.
        std::vector<int> DecodeRuns(size_t offset = 0) const;
        bool operator==(const Band& other) const { return data == other.data; }
    };

    explicit ParsedSample(std::span<const uint8_t> sample);

    /// The value of a tag's first word.
    std::optional<int> Value(BitstreamTag tag) const;

    std::map<BitstreamTag, std::vector<int>> values;
    std::vector<Band> bands;  ///< Lowpass bands too, of all channels and views.
    std::span<const uint8_t> payload;
};

/// The first word of a tuple in the sample's first view.
std::optional<uint32_t> TupleWord(std::span<const uint8_t> sample, uint32_t code);

}  // namespace ZARN::Codec
