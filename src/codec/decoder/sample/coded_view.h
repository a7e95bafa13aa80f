// Takes one view of an untrusted sample apart, without decoding anything. A view that is accepted
// has every band of its pyramids, in the sizes that its header implies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/format/codec_status.h"
#include "codec/format/sample_header.h"
#include "codec/format/tags.h"

namespace ZARN::Codec {

struct CodedLowpass {
    LowpassHeader header;
    std::span<const uint8_t> data;
};

struct CodedBand {
    BandHeader header;
    std::span<const uint8_t> data;
    int escapeThreshold = 0;  ///< Unless 0, a larger magnitude stands for the next escape value.
    std::span<const uint8_t> escapes;
};

struct CodedChannel {
    std::optional<CodedLowpass> lowpass;
    std::array<std::optional<CodedBand>, kMaxSubbands> bands;  ///< By subband, from 1.
};

/// Its data are parts of the sample.
struct CodedView {
    SampleType type = SampleType::SequenceHeader;
    SampleHeader header;
    PrescaleShifts prescale{};
    std::array<CodedChannel, kMaxChannels> channels;
    /// In place of the channels. It is not compared with the picture's size here.
    std::optional<std::span<const uint8_t>> rawData;

    bool HasPicture() const { return type == SampleType::Group || type == SampleType::IntraFrame; }
};

/// Where a subband belongs in the pyramid, and how many halvings from the channel's size it is.
struct SubbandPlace {
    int slot;
    int band;
    int halvings;
};

/// By subband, for `TransformType::Spatial` or `TransformType::FieldPair`.
std::span<const SubbandPlace> SubbandPlaces(TransformType type);

CodecStatus ReadCodedView(std::span<const uint8_t> sample, CodedView& view);

/// The lowpass band that begins `bytes`; nothing if it does not fit into them.
std::optional<CodedLowpass> ReadLowpassBand(const LowpassHeader& header,
                                            std::span<const uint8_t> bytes);

/// The value of every coefficient, if the band is stored in the short form for that.
std::optional<int16_t> ConstantOf(const CodedLowpass& lowpass);

}  // namespace ZARN::Codec
