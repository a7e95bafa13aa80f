/*
 * Walks once through the tag words of a coded sample and notes what the header says and where each
 * band's data lies, without decoding a coefficient. Values are gathered as the words come, and the
 * word that announces a band's data turns them into that band's header. Afterwards missing header
 * values are filled in, and the picture is checked for every band its format and transform call
 * for, each at its exact size. The view only points into the sample, so the sample's bytes must
 * outlive it.
 */
#include "codec/decoder/sample/coded_view.h"

#include <algorithm>

#include "codec/format/bitstream_reader.h"
#include "codec/format/codebooks.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {
namespace {

using Tag = BitstreamTag;
using Status = CodecStatus;

// A band of one value can be coded as four words: all ones, the value, the width and the height.
constexpr size_t kConstantLowpassBytes = 4 * kWordSize;
/// The edge formulas of the inverse transform read three coefficients.
constexpr int kSmallestBand = 3;
// Halvings between a channel and its lowpass band, in both directions: a width of 1920 leaves 240.
constexpr int kLevels = 3;

// clang-format off
constexpr SubbandPlace kFrameSubbands[] = {
    {2, 0, 3}, {2, 1, 3}, {2, 2, 3}, {2, 3, 3},
               {1, 1, 2}, {1, 2, 2}, {1, 3, 2},
               {0, 1, 1}, {0, 2, 1}, {0, 3, 1}};
// Indexed by subband number, with the lowpass band at 0. The second number is the band within its
// wavelet and the third the halvings of its size, so subband 7 is band 0 after two halvings.
// `CheckChannel` holds the coded headers to both.
constexpr SubbandPlace kGroupSubbands[] = {
    {5, 0, 3}, {5, 1, 3}, {5, 2, 3}, {5, 3, 3},
               {4, 1, 2}, {4, 2, 2}, {4, 3, 2},
    {3, 0, 2}, {3, 1, 2}, {3, 2, 2}, {3, 3, 2},
               {1, 1, 1}, {1, 2, 1}, {1, 3, 1},
               {0, 1, 1}, {0, 2, 1}, {0, 3, 1}};

/// Words whose value only has to lie in a range.
struct CountTag {
    Tag tag;
    int low, high;
    CodecStatus status;
    // Null for a word that is checked but not kept.
    int SampleHeader::*member = nullptr;
};

// Both limits are allowed values. `DecodeChannel` searches this table first, so a tag listed here
// never gets to its switch.
constexpr CountTag kCountTags[] = {
    {Tag::GroupLength,      0, 2,            Status::GroupLength,      &SampleHeader::groupLength},
    {Tag::ChannelCount,     0, kMaxChannels, Status::ChannelCount,     &SampleHeader::channelCount},
    {Tag::WaveletCount,     1, 6,            Status::WaveletCount,     &SampleHeader::waveletCount},
    {Tag::SubbandCount,     1, kMaxSubbands, Status::SubbandCount,     &SampleHeader::subbandCount},
    {Tag::SpatialLevels,    1, 3,            Status::SpatialLevels,    &SampleHeader::spatialLevels},
    {Tag::FirstWaveletType, 3, 3,            Status::FirstWaveletType},
};
// clang-format on

/// Words that may be required, but say nothing that decoding needs.
bool IsIgnored(Tag tag) {
    // Goes by the numeric order of the tags. The first range also takes in tags that carry
    // meaning, so this may only be asked after the functions that store values.
    return tag <= Tag::BandCodingMode || (tag >= Tag::EncoderVersion && tag <= Tag::QualityHigh) ||
           tag == Tag::PresentationHeight || tag == Tag::PresentationWidth;
}

class ViewReader {
public:
    ViewReader(std::span<const uint8_t> sample, CodedView& view) : reader(sample), view(view) {}

    CodecStatus Read() {
        const std::optional<uint16_t> type = BitstreamExpectTag(reader, Tag::TypeOfSample);
        if (!type) return Status::Bitstream;
        view.type = static_cast<SampleType>(*type);
        // A sequence header has no picture, so nothing after its first word is read.
        if (view.type == SampleType::SequenceHeader) return Status::Ok;
        if (view.type != SampleType::Frame && !view.HasPicture()) return Status::SampleType;
        while (!ended) {
            const TagWord word = BitstreamReadTagWord(reader);
            // Only certain words set `ended`, so a sample that runs out before one of them fails
            // here.
            if (reader.Error() != BitstreamError::None) return Status::Bitstream;
            const CodecStatus status = DecodeChannel(word);
            if (status != Status::Ok) return status;
            // Set after the word is dealt with, so that `SkipBandData` still sees the word before
            // the current one.
            previous = word;
        }
        return reader.Error() == BitstreamError::None ? Status::Ok : Status::Bitstream;
    }

private:
    CodecStatus ReadChunk(TagWord word) {
        const Tag tag = word.Tag();
        // This tag counts as a chunk, but its value is a format and not a size, so there are no
        // bytes to skip.
        if (tag == Tag::SizedEncodedFormat) {
            view.header.encodedFormat = EncodedFormat{word.Value()};
        } else if (tag == Tag::UncompressedChunk) {
            view.rawData = BitstreamReadBytes(reader, word.ChunkBytes());
        } else if (tag == Tag::BandRawValues) {
            const std::span<const uint8_t> escapes = BitstreamReadBytes(reader, word.ChunkBytes());
            // Escapes follow the band that they belong to. Before the first band there is nothing
            // to attach them to, and they are only read past.
            if (lastBand) lastBand->escapes = escapes;
        } else if (word.IsSizedChunk()) {
            // An unknown chunk may be stepped over only if it is optional. One without a size is
            // not skipped at all, and its contents are read as further words.
            if (word.IsRequired()) return Status::UnknownRequiredTag;
            BitstreamReadBytes(reader, word.ChunkBytes());
        }
        return Status::Ok;
    }

    /// Acts on one word, and takes the data that belongs to it.
    CodecStatus DecodeChannel(TagWord word) {
        if (word.IsChunk()) return ReadChunk(word);
        const Tag tag = word.Tag();
        const uint16_t value = word.Value();
        if (const auto* count = std::ranges::find(kCountTags, tag, &CountTag::tag);
            count != std::end(kCountTags)) {
            if (value < count->low || value > count->high) return count->status;
            if (count->member) view.header.*count->member = value;
            return Status::Ok;
        }
        switch (tag) {
            case Tag::Unused: return Status::NullTag;
            case Tag::TypeOfSample:
                // Another sample type at this point changes nothing; only a channel's moves on to
                // the next channel.
                return value == static_cast<uint16_t>(SampleType::Channel) ? NextChannel()
                                                                           : Status::Ok;
            case Tag::SampleIndexTable:
                if (value > kMaxChannels) return Status::ChannelCount;
                view.header.channelCount = value;
                // The table has one word for each channel and is passed over; only its length is
                // used.
                BitstreamReadBytes(reader, kWordSize * value);
                return Status::Ok;
            case Tag::TransformType:
                view.header.transformType = TransformType{value};
                ResetPrescale();
                return value > 2 ? Status::TransformType : Status::Ok;
            case Tag::BitstreamMarker:
                return IsLowpassDataMarker(value) ? DecodeSubband(0) : Status::Ok;
            // The band's data starts after this word, so everything that describes the band has to
            // come before it.
            case Tag::BandDivisor: return DecodeSubband(band.subband);
            case Tag::SampleEnd:
                // Here the word itself names the subband, and the number stored in `band` is not
                // used.
                return value < kMaxSubbands ? DecodeSubband(value) : Status::BandNotDecoded;
            // Ends a sample of type `Frame`, while in the other types reading goes on to a
            // trailer.
            case Tag::FrameIndex: ended = view.type == SampleType::Frame; return Status::Ok;
            case Tag::GroupTrailer:
            case Tag::FrameTrailer: ended = true; return Status::Ok;
            default:
                // The first two both test and store, and the first one to know the tag ends the
                // search. `IsIgnored` has to stay last.
                const bool known = StoreFrameValue(word) || StoreBandValue(word) || IsIgnored(tag);
                return known || !word.IsRequired() ? Status::Ok : Status::UnknownRequiredTag;
        }
    }

    bool StoreFrameValue(TagWord word) {
        SampleHeader& header = view.header;
        const uint16_t value = word.Value();
        switch (word.Tag()) {
            case Tag::FrameWidth: header.width = word.SignedValue(); break;
            case Tag::FrameHeight: header.height = value; break;
            case Tag::DisplayHeight: header.displayHeight = value; break;
            case Tag::AspectRatioX: header.aspect.x = word.SignedValue(); break;
            case Tag::AspectRatioY: header.aspect.y = word.SignedValue(); break;
            case Tag::ProgressiveFrames: StoreTag68Flag(header, value); break;
            case Tag::FrameNumber: header.frameNumber = value; break;
            case Tag::InputFormat: header.inputFormat = CodecPixelFormat{value}; break;
            case Tag::EncodedFormat: header.encodedFormat = EncodedFormat{value}; break;
            case Tag::ColorSpace: header.colorSpace = ColorSpaceFlags{value}; break;
            case Tag::Precision:
                header.precision = value;
                ResetPrescale();
                break;
            case Tag::PrescaleShifts:
                // Two bits for each wavelet, from the top down. The value 0x2400 gives shifts of
                // 0, 2 and 1 for the first three.
                for (int i = 0; i < kMaxWavelets; ++i) view.prescale[i] = value >> (14 - 2 * i) & 3;
                break;
            default: return false;
        }
        return true;
    }

    bool StoreBandValue(TagWord word) {
        const int value = word.SignedValue();
        switch (word.Tag()) {
            case Tag::LowpassWidth: lowpass.width = value; break;
            case Tag::LowpassHeight: lowpass.height = value; break;
            case Tag::PixelOffset: lowpass.pixelOffset = value; break;
            case Tag::Quantization: lowpass.quantization = value; break;
            case Tag::BitsPerPixel: lowpass.bitsPerPixel = value; break;
            case Tag::BandNumber: band.band = value; break;
            case Tag::BandWidth: band.width = value; break;
            case Tag::BandHeight: band.height = value; break;
            case Tag::SubbandNumber: band.subband = value; break;
            case Tag::EncodingMethod: band.method = EncodingMethod{word.Value()}; break;
            case Tag::BandQuantization: band.quantization = value; break;
            case Tag::BandCodingMode:
                band.codingMode = BandCodingMode::FromValue(word.Value());
                break;
            case Tag::BandSizeLow:
            // Drops a threshold noted earlier, so `BandScaledQuant` only counts if it comes after
            // these words.
            case Tag::BandSizeHigh: escapeThreshold = 0; break;
            case Tag::BandScaledQuant: escapeThreshold = word.Value(); break;
            default: return false;
        }
        return true;
    }

    // The defaults depend on both the transform and the precision, so either word brings them up
    // to date. Shifts read before that are lost, which means `PrescaleShifts` has to follow both.
    void ResetPrescale() {
        ChannelTransform defaults;
        SetDefaultPrescale(defaults, view.header.transformType, view.header.precision);
        view.prescale = defaults.prescale;
    }

    CodecStatus NextChannel() {
        // The number has to be there, but it is not used: channels are counted in the order in
        // which they come. The first one has index 0 without any such word.
        if (!ReadChannelNumber(reader)) return Status::ChannelNumberMissing;
        return ++channel < kMaxChannels ? Status::Ok : Status::ChannelCount;
    }

    CodecStatus ReadLowpass() {
        std::optional<CodedLowpass>& stored = view.channels[channel].lowpass;
        // A second lowpass band for the same channel is refused rather than put in place of the
        // first.
        if (stored) return Status::BandNotDecoded;
        // Gets all the remaining bytes and cuts out what the band needs. `lowpass` is not cleared
        // afterwards, so a later channel keeps the values that it does not state.
        stored = ReadLowpassBand(lowpass, reader.Rest());
        if (!stored) return Status::Bitstream;
        // The reader has not moved yet. It passes the band here and then goes to the next whole
        // word, where the tags go on.
        BitstreamReadBytes(reader, stored->data.size());
        BitstreamAlignReadWord(reader);
        return Status::Ok;
    }

    /// Only notes where the band lies, so that all bands can be decoded side by side later.
    CodecStatus DecodeSubband(int subband) {
        if (subband == 0) return ReadLowpass();
        if (subband == kEmptySubband) {
            // An empty subband has a trailer but no data, and nothing is stored for it.
            band.codingMode = {};
            return ReadBandTrailer(reader) == Status::Ok ? Status::Ok : Status::BandNotDecoded;
        }
        // Keeps the number inside the array and refuses a band that is already there, so bands
        // noted earlier are never replaced.
        if (subband < 1 || subband >= kMaxSubbands || view.channels[channel].bands[subband]) {
            return Status::BandNotDecoded;
        }
        const std::span<const uint8_t> rest = reader.Rest();
        SkipBandData();
        // What the reader passed is the data: with 100 bytes left before and 40 after, the band
        // has the first 60. This must be taken before the trailer is read.
        const std::span<const uint8_t> data = rest.first(rest.size() - reader.BytesLeft());
        if (reader.Error() != BitstreamError::None) return Status::Bitstream;
        if (ReadBandTrailer(reader) != Status::Ok) return Status::BandNotDecoded;

        // Kept so that a later chunk of escapes can be added to this band.
        lastBand =
            &view.channels[channel].bands[subband].emplace(CodedBand{band, data, escapeThreshold});
        // A raw band leaves its coding mode to the next.
        if (band.method != EncodingMethod::Raw) band.codingMode = {};
        // Method and threshold hold for one band and have to be stated again for the next. Size,
        // band number and quantization stay until a word changes them.
        band.method = EncodingMethod::Runs;
        escapeThreshold = 0;
        return Status::Ok;
    }

    void SkipBandData() {
        if (band.method == EncodingMethod::Raw) {
            // Raw samples could look like a trailer, so their length comes from the header and is
            // not searched for. The limit at 0 keeps a negative size from turning into a huge
            // unsigned one.
            BitstreamReadBytes(
                reader, sizeof(int16_t) * std::max(band.width, 0) * std::max(band.height, 0));
            return;
        }
        // The band's chunk holds the word just read, the data and the trailer.
        if (previous.Tag() == Tag::BandChunk && previous.ChunkBytes() >= 2 * kWordSize) {
            // Tries the jump on a copy, which is adopted only if the trailer stands where the
            // chunk's size puts it. With 4-byte words a chunk of 48 bytes means a jump of 40.
            // Otherwise the real reader has not moved, and the search below starts at the data.
            BitstreamReader ahead = reader;
            BitstreamReadBytes(ahead, previous.ChunkBytes() - 2 * kWordSize);
            if (ahead.Error() == BitstreamError::None &&
                BitstreamPeekTagWord(ahead) == kBandTrailerWord) {
                reader = ahead;
                return;
            }
        }
        BitstreamSeekBandTrailer(reader);
    }

    BitstreamReader reader;
    CodedView& view;
    // The word before the one being handled.
    TagWord previous;
    bool ended = false;
    int channel = 0;
    LowpassHeader lowpass;
    BandHeader band;
    // For the next band. Zero means that it has no escapes.
    int escapeThreshold = 0;
    CodedBand* lastBand = nullptr;
};

CodecStatus CheckChannel(const CodedChannel& channel, std::span<const SubbandPlace> places,
                         int width, int height) {
    const auto hasSize = [&](const auto& header, int halvings) {
        // Shifting up instead of down demands an exact fit. After three halvings a width of 1920
        // needs 240, and one of 1921 matches nothing.
        return header.width << halvings == width && header.height << halvings == height &&
               std::min(header.width, header.height) >= kSmallestBand;
    };
    if (!channel.lowpass) return Status::BandNotDecoded;
    if (!hasSize(channel.lowpass->header, kLevels)) return Status::FrameSize;
    // Only the subbands of the transform's table are checked. Others may be in the view, so a
    // decoder has to go by the same table.
    for (size_t subband = 1; subband < places.size(); ++subband) {
        if (!channel.bands[subband]) return Status::BandNotDecoded;
        const BandHeader& header = channel.bands[subband]->header;
        if (!hasSize(header, places[subband].halvings)) return Status::FrameSize;
        if (header.band != places[subband].band || header.quantization <= 0)
            return Status::BandNotDecoded;
        // The codebook set later selects a decoding table, so it must be one that exists.
        if (header.codingMode.codebookSet >= kCodebookSetCount) return Status::BandNotDecoded;
    }
    return Status::Ok;
}

CodecStatus CheckPicture(const CodedView& view) {
    const SampleHeader& header = view.header;
    // Relies on `Rgba4444` being the last format in the enum that can be decoded.
    if (header.encodedFormat > EncodedFormat::Rgba4444) return Status::InvalidFormat;
    if (header.width <= 0 || header.height <= 0) return Status::FrameSize;
    // A raw payload has no bands, so the checks of transform, precision and channels do not apply
    // to it.
    if (view.rawData) return view.type == SampleType::IntraFrame ? Status::Ok : Status::SampleType;

    const auto transform =
        view.type == SampleType::Group ? TransformType::FieldPair : TransformType::Spatial;
    if (header.transformType != transform) return Status::TransformType;
    const bool knownPrecision =
        header.precision == 8 || header.precision == 10 || header.precision == 12;
    if (!knownPrecision || header.channelCount < ChannelCountOf(header.encodedFormat))
        return Status::FrameSize;
    // Channels beyond those of the format are allowed but not checked. Each is measured against
    // its own width, since in 4:2:2 the chroma is narrower than the luma.
    for (int c = 0; c < ChannelCountOf(header.encodedFormat); ++c) {
        const int width = ChannelWidth(header.encodedFormat, header.width, c);
        const CodecStatus status =
            CheckChannel(view.channels[c], SubbandPlaces(transform), width, header.height);
        if (status != Status::Ok) return status;
    }
    return Status::Ok;
}

}  // namespace

std::span<const SubbandPlace> SubbandPlaces(TransformType type) {
    // Every type but `Spatial` gets the table for groups, so the type has to be checked before the
    // result is relied on.
    if (type == TransformType::Spatial) return kFrameSubbands;
    return kGroupSubbands;
}

CodecStatus ReadCodedView(std::span<const uint8_t> sample, CodedView& view) {
    // Starts afresh, so a view can be used again. After a failure it may be partly filled and
    // should not be decoded.
    view = {};
    const CodecStatus status = ViewReader(sample, view).Read();
    // The result can be Ok without a picture, as for a sequence header. Such a view skips the
    // checks below, so callers have to ask `HasPicture` too.
    if (status != Status::Ok || !view.HasPicture()) return status;

    SampleHeader& header = view.header;
    DefaultEncodedFormat(header);
    // Three channels leave no alpha. This must happen before `CheckPicture`, which would ask for
    // the fourth channel.
    if (header.encodedFormat == EncodedFormat::Rgba4444 && header.channelCount == 3) {
        header.encodedFormat = EncodedFormat::Rgb444;
    }
    // A display height that is absent or too large falls back to the coded height, so it never
    // reaches beyond the picture.
    if (header.displayHeight == 0 || header.displayHeight > header.height) {
        header.displayHeight = header.height;
    }
    return CheckPicture(view);
}

std::optional<CodedLowpass> ReadLowpassBand(const LowpassHeader& header,
                                            std::span<const uint8_t> bytes) {
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    if (header.bitsPerPixel < 1 || header.bitsPerPixel > 16) return std::nullopt;
    // A constant band takes four words whatever its size. Otherwise the bits of all samples are
    // added up and rounded to whole bytes: 5 by 3 samples of 10 bits are 150 bits, so 19 bytes.
    // The leading `size_t` keeps the product from overflowing an `int`.
    const size_t size =
        ConstantOf({header, bytes})
            ? kConstantLowpassBytes
            : (size_t{1} * header.width * header.height * header.bitsPerPixel + 7) / 8;
    if (size > bytes.size()) return std::nullopt;
    return CodedLowpass{header, bytes.first(size)};
}

std::optional<int16_t> ConstantOf(const CodedLowpass& lowpass) {
    const LowpassHeader& header = lowpass.header;
    // Only 16-bit bands of even width can be constant. `DecodeLowpassBand` asks again with the
    // data already cut to size and has to get the same answer, which it does because the four
    // words are kept.
    if (header.bitsPerPixel != 16 || header.width % 2 != 0) return std::nullopt;
    if (lowpass.data.size() < kConstantLowpassBytes) return std::nullopt;
    std::array<uint32_t, 4> words{};
    BitstreamReader reader(lowpass.data);
    BitstreamReadWords(reader, words);
    // Ordinary samples may also start with all ones. Asking for the band's own width and height as
    // well makes a mix-up unlikely.
    const bool constant = words[0] == UINT32_MAX &&
                          words[2] == static_cast<uint32_t>(header.width) &&
                          words[3] == static_cast<uint32_t>(header.height);
    // The value is the low 16 bits of its word, so 0x00000200 stands for 512.
    return constant ? std::optional(static_cast<int16_t>(words[1])) : std::nullopt;
}

}  // namespace ZARN::Codec
