/*
 * Answers questions about a sample by reading its tag words from the front, without decoding any
 * bands. The two functions that take a sample each run their own reader over it and keep no state
 * between calls, while the aspect function works on numbers alone.
 */
#include "codec/format/sample_queries.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "codec/format/bitstream_reader.h"

namespace ZARN::Codec {

bool IsKeyFrameSample(std::span<const uint8_t> sample) {
    constexpr int kWordsSearched = 20;
    BitstreamReader reader(sample);
    for (int i = 0; i < kWordsSearched; ++i) {
        const TagWord word = BitstreamReadTagWord(reader);
        // Optional words are passed over, and the first required type word settles the answer.
        if (!word.IsRequired() || word.Tag() != BitstreamTag::TypeOfSample) continue;
        const auto type = static_cast<SampleType>(word.Value());
        return type == SampleType::Group || type == SampleType::GroupStart ||
               type == SampleType::IntraFrame;
    }
    return false;
}

std::vector<std::span<const uint8_t>> FindSampleMetadata(std::span<const uint8_t> sample) {
    using enum BitstreamTag;
    std::vector<std::span<const uint8_t>> chunks;
    for (BitstreamReader reader(sample);;) {
        const TagWord word = BitstreamReadTagWord(reader);
        const BitstreamTag tag = word.Tag();
        // The index table's value counts words, so 3 channels mean 3 * kWordSize bytes to step
        // over.
        const size_t size = tag == SampleIndexTable ? kWordSize * word.Value() : word.ChunkBytes();
        const bool isKnown = word.IsChunk() || word.Magnitude() <= UINT8_MAX;
        if (!isKnown || size > reader.BytesLeft() || tag == GroupTrailer || tag == FrameTrailer) {
            return chunks;
        }
        // These two are entered, not skipped, so the walk goes on with the words inside them.
        if (tag == MetadataChunk || tag == HighpassChunk) continue;
        const std::span<const uint8_t> content = BitstreamReadBytes(reader, size);
        if (tag == MetadataTuples || tag == MetadataTuplesLarge) chunks.push_back(content);
    }
}

AspectRatio GetPictureAspect(int width, int height, AspectRatio stored, AspectRatio pixelAspect) {
    constexpr AspectRatio kWide = {16, 9};
    if (pixelAspect.x != 0 && pixelAspect.y != 0) {
        const int64_t stretched = int64_t{pixelAspect.x} * width / pixelAspect.y;
        // With 1440 by 1080 and a pixel aspect of 4:3, x is 1920 and the result 16:9.
        const int x = static_cast<int>(std::clamp<int64_t>(stretched, 1, INT_MAX));
        const int common = std::gcd(x, height);
        return {x / common, height / common};
    }
    if (stored.x > 0 && stored.y > 0 && stored != kWide) return stored;
    const bool isWide = height == 720 || (height == 1080 && width > 720 && width != 2048);
    return isWide ? kWide : AspectRatio{width, height};
}

}  // namespace ZARN::Codec
