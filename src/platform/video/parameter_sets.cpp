/*
 * Takes apart configuration records, access units and H.264 sequence headers, to find the NAL
 * units and to tell whether a stream can be decoded and in which colours. All the parsing runs on
 * `BitReader`, which throws when a read meets the end, so the parsers need no length checks of
 * their own. For H.264 the sequence parameter sets inside the record are parsed as well, while
 * HEVC is judged by the record's own format fields. The units handed out are views of the caller's
 * bytes and must not outlive them; `Unescape` makes a copy.
 */
#include "platform/video/parameter_sets.h"

#include "platform/video/decoder.h"

namespace ZARN::Platform {
namespace {

constexpr uint32_t kH264Baseline = 66;
constexpr uint32_t kH264Main = 77;
constexpr uint32_t kH264High = 100;
constexpr uint32_t kH264HighestLevel = 52;
// A macroblock is 16 by 16 pixels, so 4096 by 2304 is just allowed: 256 * 144 = 36864.
constexpr uint64_t kH264MostMacroblocks = 36864;  // In a frame of that level.
constexpr uint32_t kChroma420 = 1;

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes(bytes) {}

    bool AtEnd() const { return position >= 8 * bytes.size(); }
    // May pass the end without complaint. `AtEnd` compares with >= for that reason, and the next
    // read throws.
    void Skip(size_t count) { position += count; }

    bool Flag() {
        if (AtEnd()) throw DecoderError("A header is cut short");
        const size_t bit = position++;
        // The highest bit of a byte comes first: position 10 is in byte 1, shifted right by 5.
        return (bytes[bit / 8] >> (7 - bit % 8) & 1) != 0;
    }

    uint32_t Bits(size_t count) {
        // Holds up to 32 bits. A count of 0 reads nothing and gives 0, which `Unsigned` needs for
        // its shortest code.
        uint32_t value = 0;
        while (count-- > 0) value = value << 1 | (Flag() ? 1 : 0);
        return value;
    }

    /// An exponential Golomb code. A signed one takes the same bits.
    uint32_t Unsigned() {
        // Counts the zeros before the first 1, then reads as many bits again: 00101 has two zeros,
        // then 01, so it is 3 + 1 = 4. The limit of 31 zeros keeps the shift and the sum within 32
        // bits.
        size_t zeros = 0;
        while (!Flag()) {
            if (++zeros == 32) throw DecoderError("A number in a header is too long");
        }
        return (1U << zeros) - 1 + Bits(zeros);
    }

    /// Appends the unit that follows a length, unless it is empty. Only at a byte boundary.
    void TakeUnit(size_t lengthBytes, std::vector<NalUnit>& units) {
        const size_t length = Bits(8 * lengthBytes);
        // The length was read in full, so `position` is within the data and the subtraction cannot
        // wrap.
        if (length > bytes.size() - position / 8) throw DecoderError("A NAL unit is cut short");
        if (length > 0) units.push_back(bytes.subspan(position / 8, length));
        Skip(8 * length);
    }

private:
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

bool IsDecodableH264(uint32_t profile, uint32_t level) {
    return (profile == kH264Baseline || profile == kH264Main || profile == kH264High) &&
           level <= kH264HighestLevel;
}

void SkipScalingLists(BitReader& bits) {
    // 4:2:0 has six lists of 16 entries and two of 64. The values are of no use here, but their
    // codes vary in length, so they must be read to reach the fields behind them.
    for (int list = 0; list < 8; ++list) {
        if (!bits.Flag()) continue;
        // A list ends early when its running value reaches 0.
        uint8_t scale = 8;
        for (int left = list < 6 ? 16 : 64; left > 0 && scale != 0; --left) {
            const uint32_t code = bits.Unsigned();
            // Odd codes are positive steps and even ones negative: from 8, code 3 gives 10 and
            // code 16 gives 0, which ends the list. The cast keeps the value modulo 256, as the
            // syntax demands, so that a wrap to 0 is seen too.
            scale = static_cast<uint8_t>(code % 2 == 1 ? scale + code / 2 + 1 : scale - code / 2);
        }
    }
}

/// Whether the fields that the High profile adds say 8-bit 4:2:0.
bool ReadHighProfileFormat(BitReader& bits) {
    // Chroma format, then the luma and chroma bit depths less 8, read in that order. A false
    // return leaves the reader amid the header, so the caller must stop there.
    if (bits.Unsigned() != kChroma420 || bits.Unsigned() != 0 || bits.Unsigned() != 0) return false;
    bits.Skip(1);  // qpprime_y_zero_transform_bypass_flag
    if (bits.Flag()) SkipScalingLists(bits);
    return true;
}

void SkipPictureOrder(BitReader& bits) {
    const uint32_t type = bits.Unsigned();
    if (type == 0) bits.Unsigned();  // log2_max_pic_order_cnt_lsb_minus4
    if (type != 1) return;
    bits.Skip(1);     // delta_pic_order_always_zero_flag
    bits.Unsigned();  // offset_for_non_ref_pic
    bits.Unsigned();  // offset_for_top_to_bottom_field
    // The count comes from the stream and may be huge, but each round uses at least one bit, so
    // the end of the data bounds the loop.
    for (uint32_t offsets = bits.Unsigned(); offsets > 0; --offsets) bits.Unsigned();
}

ColorSpace ReadVideoUsability(BitReader& bits) {
    constexpr uint32_t kExplicitAspectRatio = 255;
    // Only this value is followed by an explicit ratio, of two 16-bit numbers.
    if (bits.Flag() && bits.Bits(8) == kExplicitAspectRatio) bits.Skip(32);
    if (bits.Flag()) bits.Skip(1);  // overscan_appropriate_flag
    if (!bits.Flag()) return {};

    bits.Skip(3);  // video_format
    ColorSpace space{.fullRange = bits.Flag()};
    if (bits.Flag()) {
        bits.Skip(16);  // colour_primaries, transfer_characteristics
        // An unknown code keeps the default matrix, yet the range flag still counts.
        space.matrix = ColorMatrixFromCode(bits.Bits(8)).value_or(space.matrix);
    }
    return space;
}

DecoderConfiguration ParseAvcConfiguration(BitReader bits) {
    DecoderConfiguration configuration;
    bits.Skip(8);  // Version.
    const uint32_t profile = bits.Bits(8);
    bits.Skip(8);  // Compatibility.
    configuration.isDecodable = IsDecodableH264(profile, bits.Bits(8));
    // The low two bits hold the length size less one, so 0xFF means 4 bytes.
    configuration.lengthBytes = bits.Bits(8) % 4 + 1;
    // Sequence parameter sets, counted in five bits; then picture parameter sets.
    for (const uint32_t countMask : {0x1F, 0xFF}) {
        // The upper three bits of the first count are reserved: 0xE1 & 0x1F is one SPS. The PPS
        // count uses the whole byte.
        for (uint32_t count = bits.Bits(8) & countMask; count > 0; --count) {
            bits.TakeUnit(2, configuration.parameterSets);
        }
    }
    // The record's profile and level tell nothing of interlacing, frame size or chroma format, so
    // each SPS has its say, and one that is refused refuses the whole stream.
    for (const NalUnit unit : configuration.parameterSets) {
        if (IsH264SequenceParameterSet(unit) && !ParseH264Sequence(unit).isDecodable) {
            configuration.isDecodable = false;
        }
    }
    return configuration;
}

DecoderConfiguration ParseHevcConfiguration(BitReader bits) {
    DecoderConfiguration configuration;
    bits.Skip(16 * 8);  // Version, profile, level and parallelism.
    // The remainders drop reserved upper bits: 0xFD % 4 is 1, which is 4:2:0, and 0xF8 % 8 is 0
    // extra bits.
    const uint32_t chromaFormat = bits.Bits(8) % 4;
    const uint32_t extraLumaBits = bits.Bits(8) % 8;
    const uint32_t extraChromaBits = bits.Bits(8) % 8;
    configuration.isDecodable =
        chromaFormat == kChroma420 && extraLumaBits == 0 && extraChromaBits == 0;
    bits.Skip(16);  // Frame rate.
    configuration.lengthBytes = bits.Bits(8) % 4 + 1;
    for (uint32_t arrays = bits.Bits(8); arrays > 0; --arrays) {
        // Not needed, since each unit names its type in its own header.
        bits.Skip(8);  // The type of the array's units.
        for (uint32_t count = bits.Bits(16); count > 0; --count) {
            bits.TakeUnit(2, configuration.parameterSets);
        }
    }
    return configuration;
}

}  // namespace

std::vector<uint8_t> Unescape(std::span<const uint8_t> payload) {
    std::vector<uint8_t> bytes;
    int zeros = 0;
    for (const uint8_t byte : payload) {
        // A dropped 3 also restarts the count, so 0 0 3 0 0 3 becomes four zeros.
        if (zeros < 2 || byte != 3) bytes.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return bytes;
}

std::vector<NalUnit> SplitAccessUnit(std::span<const uint8_t> accessUnit, size_t lengthBytes) {
    std::vector<NalUnit> units;
    // Leftover bytes too few for a length throw, as does a length beyond the end. Empty data gives
    // no units.
    for (BitReader bits(accessUnit); !bits.AtEnd();) bits.TakeUnit(lengthBytes, units);
    return units;
}

DecoderConfiguration ParseConfiguration(VideoCodec codec, std::span<const uint8_t> payload) {
    const BitReader bits(payload);
    return codec == VideoCodec::H264 ? ParseAvcConfiguration(bits) : ParseHevcConfiguration(bits);
}

bool IsH264SequenceParameterSet(NalUnit unit) {
    return (unit.front() & 0x1F) == 7;
}

H264Sequence ParseH264Sequence(NalUnit unit) {
    // Drops the one-byte NAL header. The escapes must go before any bit is read, or the fields
    // after one would be shifted.
    const std::vector<uint8_t> bytes = Unescape(unit.subspan(1));
    BitReader bits(bytes);
    const uint32_t profile = bits.Bits(8);
    bits.Skip(8);  // Constraint flags.
    if (!IsDecodableH264(profile, bits.Bits(8))) return {};
    bits.Unsigned();  // seq_parameter_set_id
    if (profile == kH264High && !ReadHighProfileFormat(bits)) return {};
    bits.Unsigned();  // log2_max_frame_num_minus4
    SkipPictureOrder(bits);
    bits.Unsigned();  // max_num_ref_frames
    bits.Skip(1);     // gaps_in_frame_num_value_allowed_flag

    // Sizes are stored less one, in macroblocks: 1920 by 1080 reads 119 and 67, so 120 * 68 =
    // 8160. The product of two 32-bit numbers needs 64 bits.
    const uint64_t columns = uint64_t{bits.Unsigned()} + 1;
    const uint64_t rows = uint64_t{bits.Unsigned()} + 1;
    const bool isProgressive = bits.Flag();
    if (!isProgressive || columns * rows > kH264MostMacroblocks) return {};
    bits.Skip(1);  // direct_8x8_inference_flag
    if (bits.Flag()) {
        // The cropping margins are read only to reach the usability flag; the limit above applies
        // to the uncropped frame.
        for (int margin = 0; margin < 4; ++margin) bits.Unsigned();
    }
    return {true, bits.Flag() ? ReadVideoUsability(bits) : ColorSpace()};
}

}  // namespace ZARN::Platform
