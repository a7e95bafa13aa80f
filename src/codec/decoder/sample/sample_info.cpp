/*
 * Reads the tag words of a sample in order, without decoding coefficients, to learn its picture
 * size, formats, quality and where its lowpass data lie. One walker steps over the words and hands
 * them to a callback that can stop it early; the summary and the tag searches both run on it. A
 * summary first collects raw values and settles size, interlacing and encoded format only once the
 * walk has ended. The second view of a stereo sample is looked for behind the first view's
 * metadata chunk and summarised the same way, with its offsets then counted from the start of the
 * whole sample.
 */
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
    // Fewer bytes than one word end the walk quietly, so a sample that is cut short still yields
    // the words before the cut.
    for (BitstreamReader reader(sample); reader.BytesLeft() >= kWordSize;) {
        const TagWord word = BitstreamReadTagWord(reader);
        const Tag tag = word.Tag();
        // The visitor gets a trailer word too, before that trailer ends the walk and so keeps it
        // out of a second view.
        if (!visit(word, reader.Rest()) || tag == Tag::GroupTrailer || tag == Tag::FrameTrailer)
            return;
        // Only the chunk's own word is consumed here, so the walk goes on with the words inside
        // the chunk.
        if (tag == Tag::MetadataChunk || tag == Tag::HighpassChunk) continue;
        // The index table gives its length as a count of words: a value of 3 passes over three
        // words.
        const size_t size =
            tag == Tag::SampleIndexTable ? kWordSize * word.Value() : word.ChunkBytes();
        if (size > reader.BytesLeft()) return;
        BitstreamReadBytes(reader, size);
    }
}

TagWord WordBefore(Bytes rest) {
    // `rest` must directly follow a word in the same buffer, as the spans from `WalkWords` do,
    // because this reads the bytes in front of it.
    return BitstreamPeekTagWord(BitstreamReader({rest.data() - kWordSize, kWordSize}));
}

/// Gathers the words of one view.
struct Summary {
    // Includes the view's first word, although the walk starts after it, so that lowpass offsets
    // count from the start of the view.
    Bytes sample;
    SampleInfo& info;
    ParseFlags parseFlags;

    int channelCount = 0;
    int displayHeight = 0;
    int lowpassWidth = 0;
    int lowpassHeight = 0;
    int lowpassCount = 0;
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
                // The top four bits move up to leave a gap below the major number: 0xA123 becomes
                // 0xA0123, which is major 10, minor 1, revision 0x23.
                info.encoderVersion = (value & 0xF000) << 4 | (value & 0xFFF);
                break;
            case Tag::QualityLow: info.qualityWord.bits |= value; break;
            case Tag::QualityHigh: info.qualityWord.bits |= uint32_t{value} << 16; break;
            case Tag::ViewCount:
                // The first count above 1 stays, whatever later words say, and a count of 0 is
                // taken as 1.
                if (info.viewCount == 1) info.viewCount = std::max<int>(value, 1);
                break;
            case Tag::UncompressedChunk: info.uncompressed = true; break;
            case Tag::LowpassSubband: AddLowpass(value, rest); break;
            default: break;
        }
    }

    /// The first lowpass band stands in for a frame size that the sample does not state.
    bool IsSizedByLowpass() const {
        return (info.width == 0 || info.height == 0) && transformType && lowpassWidth > 0 &&
               lowpassHeight > 0;
    }

    bool KnowsThePicture() const {
        // Zero means "not read yet" for these fields, so a sample whose number really is 0 never
        // ends the walk by this rule.
        return displayHeight != 0 && info.width != 0 && info.height != 0 &&
               info.pixelFormat != CodecPixelFormat::None && info.sampleNumber != 0 &&
               (info.interlacedFlags != 0 || info.tag68Flag);
    }

    /// Whether nothing that is wanted can follow the word with this tag.
    bool EndsAt(Tag tag) const {
        // Three bands take precedence if both flags are set.
        const int wanted = HasAny(parseFlags, ParseFlags::ThreeLowpassBands) ? 3
                           : HasAny(parseFlags, ParseFlags::OneLowpassBand)  ? 1
                                                                             : 0;
        // Stopping as soon as the lowpass size can stand in keeps later bands from overwriting
        // `lowpassWidth` and `lowpassHeight`.
        if (IsSizedByLowpass() || (lowpassCount >= wanted && KnowsThePicture())) return true;
        // Someone who wants three bands has to read on past these chunks, as the other channels'
        // lowpass bands come after them.
        if (tag == Tag::UncompressedChunk || tag == Tag::HighpassChunk) return wanted <= 1;
        return wanted == 0 &&
               (tag == Tag::FrameIndex || tag == Tag::BitsPerPixel || tag == Tag::BandNumber);
    }

    /// The data follow a marker, which lies between the 9th and the 32nd word of the band's header.
    void AddLowpass(int subband, Bytes header) {
        constexpr auto kMarker = TagWord::Required(
            Tag::BitstreamMarker, static_cast<uint32_t>(SectionMarker::LowpassData));
        if (subband != 0) return;
        // Counted before the search for an offset, so a band without a free slot or a marker still
        // brings `EndsAt` closer to its end.
        ++lowpassCount;
        const auto offset = std::ranges::find(info.lowpassOffsets, 0);
        if (offset == info.lowpassOffsets.end()) return;
        BitstreamReader reader(header);
        // `header` reaches to the end of the sample, so the size less the bytes left is the
        // position just after the marker. With 10000 bytes in the sample and 9600 left, the offset
        // is 400. The first match ends the loop.
        for (int word = 1; word <= 32 && *offset == 0; ++word) {
            if (BitstreamReadTagWord(reader) == kMarker && word >= 9) {
                *offset = sample.size() - reader.BytesLeft();
            }
        }
    }

    void Finish() {
        // Done after the walk, so the progressive flag wins whichever of the two words came first.
        if (info.tag68Flag) info.interlacedFlags = 0;
        if (IsSizedByLowpass()) {
            if (transformType != TransformType::Spatial &&
                transformType != TransformType::FieldPair) {
                info.error = CodecStatus::UnknownPyramid;
            }
            // The lowpass band is three halvings down, so 240 by 135 stands for 1920 by 1080. This
            // has to come before the display height and the Bayer doubling, which work on the
            // result.
            info.width = 8 * lowpassWidth;
            info.height = 8 * lowpassHeight;
        }
        if (info.encodedFormat == EncodedFormat::Rgba4444 && channelCount == 3) {
            info.encodedFormat = EncodedFormat::Rgb444;
        } else if (info.encodedFormat == EncodedFormat::Unknown) {
            // The stated format was missing, so it is derived from the input format, the quality
            // and the channel count, all of which are complete only after the walk.
            info.encodedFormat =
                SelectEncodedFormat(info.pixelFormat, info.qualityWord, channelCount);
        }
        // The display height replaces the coded one, which can include padding rows.
        if (displayHeight > 0) info.height = displayHeight;
        if (info.encodedFormat != EncodedFormat::Bayer) return;
        info.width *= 2;
        info.height *= 2;
        // Planes of 544 rows double to 1088, which is 1080 padded to a multiple of 16. A stated
        // display height needs no such correction.
        if (displayHeight == 0 && info.height == 1088) info.height = 1080;
    }
};

bool SummariseView(Bytes sample, SampleInfo& info, ParseFlags parseFlags) {
    info = {};
    BitstreamReader reader(sample);
    const TagWord first = BitstreamReadRequiredTagWord(reader);
    if (first.Tag() != Tag::TypeOfSample) {
        if (reader.Error() != BitstreamError::None) {
            // Reader errors are mapped to the status codes that start at `Bitstream`. Without a
            // reader error the function returns false with `error` still `Ok`, so callers must go
            // by the return value.
            info.error = CodecStatus{static_cast<uint32_t>(CodecStatus::Bitstream) +
                                     static_cast<uint32_t>(reader.Error())};
        }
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
        // The word is added before the test for the end, so the word that completes the picture
        // counts as well.
        summary.Add(word, rest);
        return !summary.EndsAt(word.Tag());
    });
    summary.Finish();
    const bool hasFormats =
        info.pixelFormat != CodecPixelFormat::None && info.encodedFormat != EncodedFormat::Unknown;
    // A later frame may leave out its formats, but it still needs a size, stated or taken from the
    // lowpass band.
    return info.error == CodecStatus::Ok && info.width != 0 && info.height != 0 &&
           (info.laterFrame || hasFormats);
}

}  // namespace

bool ParseSampleHeader(Bytes sample, SampleInfo& info, ParseFlags parseFlags) {
    if (!SummariseView(sample, info, parseFlags)) return false;
    if (HasAny(parseFlags, ParseFlags::FirstViewOnly)) return true;
    const Bytes second = SeekSecondChannelSample(sample);
    SampleInfo secondInfo;
    // The first view has already succeeded, so a second view that is absent or cannot be
    // summarised only leaves its fields at 0.
    if (!SummariseView(second, secondInfo, ParseFlags::ThreeLowpassBands)) return true;
    info.secondSampleOffset = sample.size() - second.size();
    for (int channel = 0; channel < kMaxChannels; ++channel) {
        const size_t offset = secondInfo.lowpassOffsets[channel];
        // An offset of 0 stays 0, as adding the start of the view would make an unknown position
        // look like a real one. With the view at 5000, an offset of 300 becomes 5300.
        if (offset != 0) info.secondLowpassOffsets[channel] = info.secondSampleOffset + offset;
    }
    return true;
}

std::optional<Bytes> FindSampleTagData(Bytes sample, Tag tag) {
    std::optional<Bytes> found;
    WalkWords(sample, [&](TagWord word, Bytes rest) {
        // This test comes before the comparison, so such a word ends the search even if it has the
        // tag that is wanted.
        if (!word.IsChunk() && word.Magnitude() > UINT8_MAX) return false;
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
        // Taken before the word is read, so the returned view begins with its own type word, as
        // `SummariseView` requires.
        const Bytes rest = reader.Rest();
        const TagWord word = BitstreamReadTagWord(reader);
        if (word.IsRequired() && word.Tag() == Tag::TypeOfSample && word.Value() <= UINT8_MAX)
            return rest;
    }
    return {};
}

}  // namespace ZARN::Codec
