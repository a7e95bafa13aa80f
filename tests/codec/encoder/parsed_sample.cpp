/*
 * Takes an encoded sample apart so that tests can look into it. The constructor walks the tag
 * words once, keeping their values and cutting out bands and payload; DecodeRuns() then expands a
 * band on request, using the tags stored beside it. Bands are copies, but the payload is a view,
 * so the sample's bytes must outlive its use.
 */
#include "parsed_sample.h"

#include <stdexcept>
#include <string>

#include "codec/format/bitstream_reader.h"
#include "codec/format/code_tables.h"
#include "codec/format/metadata.h"
#include "codec/format/sample_queries.h"

namespace ZARN::Codec {

ParsedSample::ParsedSample(std::span<const uint8_t> sample) {
    using enum BitstreamTag;
    std::map<BitstreamTag, int> latest;
    for (BitstreamReader reader(sample); reader.BytesLeft() > 0;) {
        const TagWord word = BitstreamReadTagWord(reader);
        const BitstreamTag tag = word.Tag();
        values[tag].push_back(latest[tag] = word.Value());
        // These two are entered rather than skipped, so the words inside them are read as tags in
        // turn.
        if (tag == MetadataChunk || tag == HighpassChunk) continue;
        const auto content = BitstreamReadBytes(
            reader, tag == SampleIndexTable ? kWordSize * word.Value() : word.ChunkBytes());
        if (reader.Error() != BitstreamError::None) {
            throw std::runtime_error("sample cut short at " + std::string(DisplayNameOf(tag)));
        }
        if (tag == BandChunk) bands.push_back({latest, {content.begin() + 4, content.end() - 4}});
        // Escapes belong to the band before them, so a band must have come first.
        if (tag == BandRawValues) bands.back().escapes.assign(content.begin(), content.end());
        if (tag == UncompressedChunk) payload = content;
    }
}

std::optional<int> ParsedSample::Value(BitstreamTag tag) const {
    return values.contains(tag) ? std::optional(values.at(tag).front()) : std::nullopt;
}

std::vector<int> ParsedSample::Band::DecodeRuns(size_t offset) const {
    const auto table = GetFsmTable(tags.at(BitstreamTag::BandCodingMode) & 15);
    BitstreamReader reader(std::span<const uint8_t>(data).subspan(offset));
    std::vector<int> decoded;
    for (FsmEntry entry; entry.value0 != FsmEntry::kBandEnd;) {
        entry = table[entry.nextState][BitstreamReadBits(reader, 4)];
        if (reader.Error() != BitstreamError::None) throw std::runtime_error("band has no end");
        // The two spare zeros let Advance() exceed the two values: 5 and 0 with an advance of 3
        // give 5, 0, 0.
        const int placed[4] = {entry.value0, entry.value1};
        decoded.resize(decoded.size() + entry.Skip());
        decoded.insert(decoded.end(), placed, placed + entry.Advance());
    }
    return decoded;
}

std::optional<uint32_t> TupleWord(std::span<const uint8_t> sample, uint32_t code) {
    for (const std::span<const uint8_t> chunk : FindSampleMetadata(sample)) {
        if (const auto tuple = FindMetadataTuple(chunk, code)) return tuple->Word();
    }
    return std::nullopt;
}

}  // namespace ZARN::Codec
