/*
 * Expands compressed entries, channel by channel, into plain big-endian structures.
 * `KlvDecompressEntry` copies the first structure, then has `ExpandChannel` add up the differences
 * for each channel in turn; where one channel's bits end tells where the next block starts, so the
 * order is fixed. `BitReader` shows the next 16 bits, a table built once from the codes says what
 * they begin with, and `ChannelWriter` puts the running sum into every structure after the first.
 * A broken stream ends the whole expansion.
 */
#include "telemetry/klv_compression.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "telemetry/klv_types.h"

namespace ZARN::Telemetry {
namespace {

constexpr int kWindowBits = 16;
// Neither this window nor the next one begins with any of the codes, so they cannot be mistaken
// for samples.
constexpr uint32_t kRawDeltaWindow = 0xE3C4;
constexpr uint32_t kEndOfChannelWindow = 0xE3C5;

/// For the magnitudes 1 to 38. A sign bit follows each. A lone 0 is one unchanged sample.
constexpr std::string_view kValueCodes[] = {"10",
                                            "1100",
                                            "11011",
                                            "11101",
                                            "110100",
                                            "110101",
                                            "111110",
                                            "1110000",
                                            "1110011",
                                            "1111000",
                                            "1111001",
                                            "1111011",
                                            "11100100",
                                            "11100101",
                                            "11110100",
                                            "111000101",
                                            "111000110",
                                            "111101010",
                                            "1110001000",
                                            "1110001110",
                                            "1111010110",
                                            "1111111100",
                                            "11100010010",
                                            "11100011111",
                                            "11110101110",
                                            "111000100111",
                                            "111000111101",
                                            "111101011111",
                                            "1110001001101",
                                            "1110001111001",
                                            "1111010111101",
                                            "11100010011000",
                                            "11100011110000",
                                            "11110101111000",
                                            "11110101111001",
                                            "111000100110010",
                                            "111000100110011",
                                            "111000111100011"};

constexpr std::pair<std::string_view, uint8_t> kRunCodes[] = {
    {"1111110", 16}, {"11111110", 32}, {"111111111", 64}, {"1111111101", 128}};

/// What a window of the bitstream begins with: unchanged samples, then perhaps a difference.
struct DecodeStep {
    int8_t value = 0;
    uint8_t zeros = 0;
    uint8_t used = 0;  ///< Bits.
};

using KlvDecodeTable = std::vector<DecodeStep>;

// Works out one table entry. For the window 0x5000, bits 0101 and then zeros, it takes one
// unchanged sample, the code 10 for magnitude 1 and the sign bit 1: `zeros` is 1, `value` is -1
// and `used` is 4.
DecodeStep DecodeWindow(uint32_t window) {
    DecodeStep step;
    const auto take = [&](std::string_view code, size_t bitsAfter = 0) {
        // A code that does not fit, together with its sign bit, is left for the next window. The
        // longest has 15 bits, so with its sign it fits a window that starts with it.
        if (step.used + code.size() + bitsAfter > kWindowBits) return false;
        for (size_t i = 0; i < code.size(); ++i) {
            const bool bit = (window >> (kWindowBits - 1 - step.used - i) & 1) != 0;
            if (bit != (code[i] == '1')) return false;
        }
        step.used += code.size();
        return true;
    };

    for (const auto& [code, length] : kRunCodes) {
        // At most one run is taken, and only at the start. The longest leaves 6 bits, so `zeros`
        // reaches 134 at most and fits its byte.
        if (step.used == 0 && take(code)) step.zeros = length;
    }
    while (take("0")) ++step.zeros;
    for (int magnitude = 1; magnitude <= std::ssize(kValueCodes) && step.value == 0; ++magnitude) {
        if (!take(kValueCodes[magnitude - 1], 1)) continue;
        // `used` is raised first, so the shift picks the bit right after the code.
        const bool negative = (window >> (kWindowBits - ++step.used) & 1) != 0;
        step.value = static_cast<int8_t>(negative ? -magnitude : magnitude);
    }
    return step;
}

KlvDecodeTable KlvBuildDecodeTable() {
    KlvDecodeTable table(size_t{1} << kWindowBits);
    for (uint32_t window = 0; window < table.size(); ++window) table[window] = DecodeWindow(window);
    return table;
}

/// Most significant bit first; zeros past the end.
class BitReader {
public:
    BitReader(ByteSpan bytes, size_t offset) : bytes(bytes), position(8 * offset) {}

    uint32_t Window() const {
        // Three bytes hold 16 bits from any bit position. At bit 3 of a byte the shift drops the
        // lowest 5 of the 24, and the mask drops the top 3.
        return static_cast<uint32_t>(ReadBigEndian(bytes, position / 8, 3) >> (8 - position % 8)) &
               0xFFFF;
    }
    void Skip(size_t bits) { position += bits; }
    bool Overran() const { return position > 8 * bytes.size(); }
    /// Where the next channel starts: one spare word after the last that was touched.
    size_t NextBlock() const { return (position + 15) / 16 * 2 + 2; }

private:
    ByteSpan bytes;
    size_t position;
};

/// One channel of the expanded structures, of which the first is already there.
class ChannelWriter {
public:
    ChannelWriter(std::span<uint8_t> structures, size_t structSize, size_t offset, size_t width)
        : structures(structures),
          structSize(structSize),
          width(width),
          next(structSize + offset),
          value(static_cast<uint32_t>(ReadBigEndian(structures, offset, width))) {}

    size_t Width() const { return width; }
    bool IsFull() const { return next >= structures.size(); }

    /// Sums wrap at the channel's width, so signed and unsigned types are alike.
    [[nodiscard]] bool Append(uint32_t difference) {
        if (IsFull()) return false;
        // With a width of 1, 250 plus 10 is stored as 4. The sum keeps its upper bits, which never
        // reach the output.
        value += difference;
        if (width == 2) structures[next] = static_cast<uint8_t>(value >> 8);
        structures[next + width - 1] = static_cast<uint8_t>(value);
        next += structSize;
        return true;
    }

private:
    std::span<uint8_t> structures;
    size_t structSize;
    size_t width;
    size_t next;
    uint32_t value;
};

bool ExpandStep(BitReader& bits, ChannelWriter& channel, uint32_t quantiser) {
    // Built on first use and then shared by all calls; it has 65536 entries.
    static const KlvDecodeTable table = KlvBuildDecodeTable();

    // Has to be tested before the table, where this window has a `used` of 0 and would count as an
    // error.
    if (bits.Window() == kRawDeltaWindow) {
        bits.Skip(kWindowBits);
        // The difference is as wide as the channel: the upper byte of the window for one byte, all
        // of it for two. It needs no sign, since adding 255 to a single byte is the same as
        // subtracting 1.
        const uint32_t difference = bits.Window() >> (kWindowBits - 8 * channel.Width());
        bits.Skip(8 * channel.Width());
        return channel.Append(difference * quantiser);
    }
    const DecodeStep step = table[bits.Window()];
    bits.Skip(step.used);
    for (int i = 0; i < step.zeros; ++i) {
        if (!channel.Append(0)) return false;
    }
    // A window that starts with no known code uses no bits. It must fail, or the caller would loop
    // on it forever.
    if (step.value == 0) return step.used != 0;
    return channel.Append(static_cast<uint32_t>(int{step.value}) * quantiser);
}

/// Returns the offset of the next channel's block.
std::optional<size_t> ExpandChannel(ByteSpan data, size_t offset, ChannelWriter channel) {
    const auto quantiser = static_cast<uint32_t>(ReadBigEndian(data, offset, channel.Width()));
    // The bits start at an even offset after the quantiser. With one byte of quantiser at 6 or at
    // 7 they start at 8.
    BitReader bits(data, (offset + channel.Width() + 1) & ~size_t{1});
    while (bits.Window() != kEndOfChannelWindow) {
        // Past the end the reader gives zeros, which decode as unchanged samples, so running over
        // has to be tested for. More samples than there are structures fail as well. As an
        // example, a first value of 100, a quantiser of 5 and the bits 0101 give 100 and then 95.
        if (bits.Overran() || !ExpandStep(bits, channel, quantiser)) return std::nullopt;
    }
    bits.Skip(kWindowBits);
    if (bits.Overran()) return std::nullopt;
    // Samples left out at the end repeat the last value: if only 150 of 200 are coded, the other
    // 50 equal the last one.
    while (channel.Append(0)) {
    }
    return bits.NextBlock();
}

}  // namespace

KlvResult KlvDecompressEntry(const KlvStream& stream, std::span<uint8_t> out) {
    constexpr size_t kInnerHeaderSize = 4;
    const size_t elementSize = KlvTypeSize(KlvEntryType(stream));
    const size_t structSize = KlvEntryStructSize(stream);
    const size_t size = KlvSamplesByteSize(stream);
    // The data must hold the inner header and one whole structure, or the copy below would read
    // past it.
    if (!KlvEntryIsCompressed(stream) || elementSize == 0 || size == 0 || size > out.size() ||
        KlvEntryDataSize(stream) < kInnerHeaderSize + structSize) {
        return KlvResult::BadArgument;
    }

    const ByteSpan data = KlvEntryData(stream).subspan(kInnerHeaderSize);
    std::ranges::fill(out, 0);
    // From here on a failure leaves `out` partly filled, with this structure and the channels done
    // so far.
    std::copy_n(data.begin(), structSize, out.begin());

    const size_t width = elementSize == 1 ? 1 : 2;
    // Elements of four bytes are two channels each, so a structure of 12 bytes has six. The halves
    // are summed apart, with no carry from the lower to the upper.
    const size_t channels = structSize / (elementSize == 4 ? 2 : elementSize);
    std::optional<size_t> block = structSize;
    // Each block's offset comes from the channel before it, so one failure ends the loop.
    for (size_t c = 0; c < channels && block; ++c) {
        block = ExpandChannel(data, *block, {out.first(size), structSize, c * width, width});
    }
    return block ? KlvResult::Success : KlvResult::BadArgument;
}

}  // namespace ZARN::Telemetry
