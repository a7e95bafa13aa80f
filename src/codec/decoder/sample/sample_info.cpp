#include "codec/decoder/sample/sample_info.h"

#include <algorithm>

#include "codec/format/bitstream_reader.h"

namespace ZARN::Codec {
namespace {

using Tag = BitstreamTag;
using Bytes = std::span<const uint8_t>;

/// Calls `visit(word, bytes after it)` for the words of the first view, until that returns false.
/// Sections are entered, and data is passed over.
template <typename Visit>
void WalkWords(Bytes sample, Visit visit) {
    for (BitstreamReader reader(sample); reader.BytesLeft() >= kWordSize;) {
        const TagWord word = BitstreamReadTagWord(reader);
        const Tag tag = word.Tag();
        if (!word.IsChunk() && word.Magnitude() > UINT8_MAX) return;
        if (!visit(word, reader.Rest()) || tag == Tag::GroupTrailer || tag == Tag::FrameTrailer)
            return;
        if (tag == Tag::MetadataChunk || tag == Tag::HighpassChunk) continue;
        const size_t size =
            tag == Tag::SampleIndexTable ? kWordSize * word.Value() : word.ChunkBytes();
        if (size > reader.BytesLeft()) return;
        BitstreamReadBytes(reader, size);
    }
}

TagWord WordBefore(Bytes rest) {
    return BitstreamPeekTagWord(BitstreamReader({rest.data() - kWordSize, kWordSize}));
}

/// Gathers the words of one view.
struct Summary {
    Bytes sample;
    SampleInfo& info;
    ParseFlags parseFlags;

    int channelCount = 0;
    int displayHeight = 0;
    int lowpassWidth = 0;
    int lowpassHeight = 0;
    size_t lowpassCount = 0;
    std::optional<TransformType> transformType{};

    void Add(TagWord word, Bytes rest) {
        const uint16_t value = word.Value();
        switch (word.Tag()) {
            case Tag::SampleIndexTable: channelCount = value; break;
            case Tag::TransformType: transformType = TransformType{value}; break;
            case Tag::FrameWidth: info.width = value; break;
            case Tag::FrameHeight: info.height = value; break;
            case Tag::DisplayHeight: displayHeight = value; break;
            case Tag::LowpassWidth: lowpassWidth = value; break;
            case Tag::LowpassHeight: lowpassHeight = value; break;
            case Tag::InterlacedFlags: info.interlacedFlags = value; break;
            case Tag::ProgressiveFrames: info.tag68Flag = (value & 1) != 0; break;
            case Tag::FrameNumber: info.sampleNumber = value; break;
            case Tag::InputFormat: info.pixelFormat = CodecPixelFormat{value}; break;
            case Tag::EncodedFormat: info.encodedFormat = EncodedFormat{value}; break;
            case Tag::EncoderVersion:
                info.encoderVersion = (value & 0xF000) << 4 | (value & 0xFFF);
                break;
            case Tag::QualityLow: info.qualityWord.bits |= value; break;
            case Tag::QualityHigh: info.qualityWord.bits |= uint32_t{value} << 16; break;
            case Tag::ViewCount: info.viewCount = std::max<int>(value, 1); break;
            case Tag::UncompressedChunk: info.uncompressed = true; break;
            case Tag::BandChunk: AddLowpass(rest); break;
            default: break;
        }
    }

    /// Whether nothing that is wanted can follow the word with this tag.
    bool EndsAt(Tag tag) const {
        if (HasAny(parseFlags, ParseFlags::ThreeLowpassBands)) return lowpassCount >= 3;
        if (tag == Tag::UncompressedChunk || tag == Tag::HighpassChunk) return true;
        if (HasAny(parseFlags, ParseFlags::OneLowpassBand)) return lowpassCount >= 1;
        return tag == Tag::FrameIndex || tag == Tag::BitsPerPixel || tag == Tag::BandNumber;
    }

    void AddLowpass(Bytes chunk) {
        constexpr auto kMarker = TagWord::Required(
            Tag::BitstreamMarker, static_cast<uint32_t>(SectionMarker::LowpassData));
        if (BitstreamPeekTagWord(BitstreamReader(chunk)) != kMarker || lowpassCount == kMaxChannels)
            return;
        info.lowpassOffsets[lowpassCount++] = sample.size() - chunk.size() + kWordSize;
    }

    void Finish() {
        if (info.tag68Flag) info.interlacedFlags = 0;
        if ((info.width == 0 || info.height == 0) && transformType && lowpassWidth > 0 &&
            lowpassHeight > 0) {
            if (transformType != TransformType::Spatial &&
                transformType != TransformType::FieldPair) {
                info.error = CodecStatus::UnknownPyramid;
            }
            info.width = 8 * lowpassWidth;
            info.height = 8 * lowpassHeight;
        }
        if (info.encodedFormat == EncodedFormat::Rgba4444 && channelCount == 3) {
            info.encodedFormat = EncodedFormat::Rgb444;
        } else if (info.encodedFormat == EncodedFormat::Unknown) {
            info.encodedFormat =
                SelectEncodedFormat(info.pixelFormat, info.qualityWord, channelCount);
        }
        if (displayHeight > 0) info.height = displayHeight;
        if (info.encodedFormat != EncodedFormat::Bayer) return;
        info.width *= 2;
        info.height *= 2;
        if (displayHeight == 0 && info.height == 1088) info.height = 1080;
    }
};

bool SummariseView(Bytes sample, SampleInfo& info, ParseFlags parseFlags) {
    info = {};
    BitstreamReader reader(sample);
    const TagWord first = BitstreamReadRequiredTagWord(reader);
    if (first.Tag() != Tag::TypeOfSample) {
        info.error = CodecStatus{static_cast<uint32_t>(CodecStatus::Bitstream) +
                                 static_cast<uint32_t>(reader.Error())};
        return false;
    }
    const auto type = static_cast<SampleType>(first.Value());
    info.laterFrame = type == SampleType::Frame;
    info.keyFrame = type == SampleType::Group || type == SampleType::SequenceHeader ||
                    type == SampleType::IntraFrame;
    info.singleFrame = type != SampleType::Group;
    if (!info.laterFrame && !info.keyFrame) {
        info.error = CodecStatus::SampleType;
        return false;
    }

    Summary summary{sample, info, parseFlags};
    WalkWords(reader.Rest(), [&](TagWord word, Bytes rest) {
        summary.Add(word, rest);
        return !summary.EndsAt(word.Tag());
    });
    summary.Finish();
    return info.error == CodecStatus::Ok && info.width != 0 && info.height != 0 &&
           (info.laterFrame || info.pixelFormat != CodecPixelFormat::None);
}

}  // namespace

bool ParseSampleHeader(Bytes sample, SampleInfo& info, ParseFlags parseFlags) {
    if (!SummariseView(sample, info, parseFlags)) return false;
    if (HasAny(parseFlags, ParseFlags::FirstViewOnly)) return true;
    const Bytes second = SeekSecondChannelSample(sample);
    SampleInfo secondInfo;
    if (!SummariseView(second, secondInfo, ParseFlags::ThreeLowpassBands)) return true;
    info.secondSampleOffset = sample.size() - second.size();
    for (int channel = 0; channel < kMaxChannels; ++channel) {
        const size_t offset = secondInfo.lowpassOffsets[channel];
        if (offset != 0) info.secondLowpassOffsets[channel] = info.secondSampleOffset + offset;
    }
    return true;
}

std::optional<Bytes> FindSampleTagData(Bytes sample, Tag tag) {
    std::optional<Bytes> found;
    WalkWords(sample, [&](TagWord word, Bytes rest) {
        if (word.Tag() == tag) found = rest;
        return !found;
    });
    return found;
}

std::optional<uint16_t> FindSampleTag(Bytes sample, Tag tag) {
    const std::optional<Bytes> rest = FindSampleTagData(sample, tag);
    return rest ? std::optional(WordBefore(*rest).Value()) : std::nullopt;
}

Bytes SeekSecondChannelSample(Bytes sample) {
    if (FindSampleTag(sample, Tag::ViewCount).value_or(1) < 2) return {};
    const std::optional<Bytes> view = FindSampleTagData(sample, Tag::MetadataChunk);
    if (!view) return {};
    BitstreamReader reader(*view);
    BitstreamReadBytes(reader, WordBefore(*view).ChunkBytes());
    // The first view is padded with zeros.
    while (reader.Error() == BitstreamError::None) {
        const Bytes rest = reader.Rest();
        const TagWord word = BitstreamReadTagWord(reader);
        if (word.IsRequired() && word.Tag() == Tag::TypeOfSample && word.Value() <= UINT8_MAX)
            return rest;
    }
    return {};
}

}  // namespace ZARN::Codec
