/*
 * Turns the coded bytes of one wavelet band into coefficients in the caller's buffer. A lowpass
 * band is filled sample by sample from whichever coding its header tells of. A highpass band is
 * raw, split into two byte planes, or a stream of four-bit steps through a state machine that
 * skips zeros and places values. Those runs count over the whole buffer, including the padding
 * between rows, so a wrong stride would shift the coefficients. What happens to a decoded value is
 * left to a store object, so one loop serves the plain, the escaped and the high-byte pass.
 */
#include "codec/decoder/sample/band_decoder.h"

#include <algorithm>
#include <cstdlib>

#include "codec/format/bitstream_reader.h"
#include "codec/format/code_tables.h"
#include "codec/pixel/samples.h"
#include "codec/wavelet/memory.h"

namespace ZARN::Codec {
namespace {

using Bytes = std::span<const uint8_t>;

// `index` counts samples, not bytes, and is not checked against the size. The bytes FF FE give -2.
int16_t BigEndianAt(Bytes bytes, size_t index) {
    return static_cast<int16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

// The ways to put a decoded value in its place. They are also given the zeros of an entry that
// places no value.

struct StoreScaled {
    // A skipped run writes nothing, so its zeros have to be in the band beforehand.
    static constexpr bool kClearsBand = true;
    int quantization;

    void operator()(int16_t& place, int value) const {
        place = static_cast<int16_t>(value * quantization);
    }
};

struct StoreWithEscapes {
    static constexpr bool kClearsBand = true;
    int quantization;
    int threshold;
    Bytes escapes;

    // A product beyond the threshold only marks a place whose coefficient comes from the escapes,
    // unscaled and in order. With a quantization of 8 and a threshold of 1000, the value 125 stays
    // 1000, while 126 gives 1008 and is replaced. Once the escapes run out, the product stays.
    void operator()(int16_t& place, int value) {
        place = static_cast<int16_t>(value * quantization);
        if (std::abs(value * quantization) <= threshold || escapes.size() < sizeof place) return;
        place = LoadWord<int16_t>(escapes.data(), 0);
        escapes = escapes.subspan(sizeof place);
    }
};

struct StoreHighByte {
    // The low bytes are already in the band, and clearing it would lose them.
    static constexpr bool kClearsBand = false;

    void operator()(int16_t& place, int value) const {
        // A low byte of 0x34 and a value of 0x12 give 0x1234. A zero changes nothing, so entries
        // without a value do no harm.
        place = static_cast<int16_t>(place | value << 8);
    }
};

/// Runs the state machine over `data`, four bits at a time. Returns the bytes up to the end code.
template <typename Store>
size_t DecodeRuns(Bytes data, std::span<const FsmState> table, std::span<int16_t> band,
                  Store store) {
    // The furthest that the two entries of a byte can reach.
    constexpr ptrdiff_t kReach = 2 * (323 + 4) + 2;
    // The band is cleared a stretch at a time, so that the stores find it in the cache.
    constexpr ptrdiff_t kStretch = 8192;

    const FsmState* const states = table.data();
    int16_t* const places = band.data();
    const ptrdiff_t end = std::ssize(band);
    const uint8_t* next = data.data();
    const uint8_t* const last = next + data.size();
    ptrdiff_t out = 0;
    size_t state = 0;

    const auto step = [&](size_t nibble) {
        const FsmEntry entry = states[state][nibble];
        state = entry.nextState;
        out += entry.Skip();
        // Both values are stored without asking whether the entry has them, which saves a branch.
        // This writes up to one place past `out`, so the caller has to leave room.
        store(places[out], entry.value0);
        store(places[out + 1], entry.value1);
        out += entry.Advance();
    };
    // Well inside the band nothing can be stored outside it, and valid data cannot end.
    for (ptrdiff_t ready = 0; ready < end;) {
        const ptrdiff_t count = std::min(kStretch, end - ready);
        if constexpr (Store::kClearsBand) std::fill_n(places + ready, count, 0);
        ready += count;
        // Keeps `out` far enough from the end of the cleared part that `step` needs no checks. The
        // reach is 656, so the first full stretch is left once `out` gets to 7536. A band of 656
        // places or fewer goes straight to the checked loop below.
        while (out < ready - kReach && next != last) {
            const size_t byte = *next++;
            step(byte >> 4);
            step(byte & 15);
        }
    }

    // Near the end each store is checked. Values past the band are dropped, but reading goes on to
    // the end code or the end of the data.
    while (next != last) {
        const int byte = *next++;
        for (const int nibble : {byte >> 4, byte & 15}) {
            const FsmEntry& entry = states[state][nibble];
            // The byte with the end code counts as read even if the code is its upper half.
            // `DecodeBytePlaneRuns` finds its second part from this count.
            if (entry.value0 == FsmEntry::kBandEnd) return next - data.data();
            state = entry.nextState;
            out += entry.Skip();
            if (out < end) store(places[out], entry.value0);
            if (out + 1 < end) store(places[out + 1], entry.value1);
            out += entry.Advance();
        }
    }
    return data.size();
}

void DecodeBandRuns(const CodedBand& coded, std::span<const FsmState> table,
                    std::span<int16_t> band) {
    DecodeRuns(coded.data, table, band, StoreScaled{coded.header.quantization});
}

void DecodeBandRunsEscaped(const CodedBand& coded, std::span<const FsmState> table,
                           std::span<int16_t> band) {
    DecodeRuns(coded.data, table, band,
               StoreWithEscapes{coded.header.quantization, coded.escapeThreshold, coded.escapes});
}

/// The low bytes, a word that ends them, and the high bytes.
void DecodeBytePlaneRuns(Bytes data, std::span<const FsmState> table, std::span<int16_t> band) {
    // Scaled by 1, because the quantization can only be applied once both bytes of a value are
    // together.
    const size_t lowBytes = DecodeRuns(data, table, band, StoreScaled{1});
    // With words of 4 bytes, 10 low bytes round up to 12 and the ending word makes it 16. The
    // limit leaves an empty second pass if the data stops early.
    const size_t highStart = std::min(RoundUp(lowBytes, kWordSize) + kWordSize, data.size());
    DecodeRuns(data.subspan(highStart), table, band, StoreHighByte{});
}

void DecodeBandBytePlanes(const CodedBand& coded, std::span<int16_t> band) {
    DecodeBytePlaneRuns(coded.data, GetFsmTable(coded.header.codingMode.codebookSet), band);
    for (int16_t& value : band) StoreScaled{coded.header.quantization}(value, value);
}

// The samples follow one another without padding, so `index` runs on across rows while `band`
// moves by the stride. The data must hold two bytes for each sample.
void DecodeRawBand(const CodedBand& coded, int16_t* band, ptrdiff_t stride) {
    const BandHeader& header = coded.header;
    size_t index = 0;
    for (int y = 0; y < header.height; ++y, band += stride) {
        for (int x = 0; x < header.width; ++x) {
            StoreScaled{header.quantization}(band[x], BigEndianAt(coded.data, index++));
        }
    }
}

// The first value of each row stands as it is, so rows do not depend on each other: 5, 2, -1
// becomes 5, 7, 6.
void SumDeltas(const BandHeader& header, int16_t* band, ptrdiff_t stride) {
    for (int y = 0; y < header.height; ++y, band += stride) {
        for (int x = 1; x < header.width; ++x)
            band[x] = static_cast<int16_t>(band[x] + band[x - 1]);
    }
}

void DecodeCodedBand(const CodedBand& coded, std::span<int16_t> band, ptrdiff_t stride) {
    const BandCodingMode mode = coded.header.codingMode;
    const auto decode = coded.escapeThreshold != 0 ? DecodeBandRunsEscaped : DecodeBandRuns;
    decode(coded, GetFsmTable(mode.codebookSet), band);
    if (mode.deltas) SumDeltas(coded.header, band.data(), stride);
}

}  // namespace

void DecodeLowpassBand(const CodedLowpass& coded, int offset, int16_t* band, ptrdiff_t stride) {
    const LowpassHeader& header = coded.header;
    const auto fill = [&](auto next) {
        for (int y = 0; y < header.height; ++y) {
            for (int x = 0; x < header.width; ++x)
                band[y * stride + x] = static_cast<int16_t>(next());
        }
    };
    const auto dequantised = [&](int value) {
        return value * header.quantization + header.pixelOffset;
    };

    size_t index = 0;
    if (const std::optional<int16_t> constant = ConstantOf(coded)) {
        fill([&] { return Saturate16(*constant + offset); });
    } else if (header.bitsPerPixel == 16 && header.width % 2 == 0) {
        // With an even width the 16-bit samples are final values, and the header's quantization
        // and pixel offset are not applied to them.
        fill([&] { return Saturate16(BigEndianAt(coded.data, index++) + offset); });
    } else if (header.bitsPerPixel == 16) {
        fill([&] { return dequantised(BigEndianAt(coded.data, index++)) + offset; });
    } else if (header.bitsPerPixel == 8) {
        fill([&] { return dequantised(coded.data[index++]) * 16; });
    } else {
        // The samples are read on from row to row, without a step to a byte boundary in between.
        BitstreamReader reader(coded.data);
        fill([&] {
            return dequantised(static_cast<int>(BitstreamReadBits(reader, header.bitsPerPixel)));
        });
    }
}

void DecodeHighpassBand(const CodedBand& coded, int16_t* band, ptrdiff_t stride) {
    // Takes in the padding after the last row too, since the runs clear it and count over it.
    const std::span<int16_t> places(band, stride * coded.header.height);
    switch (coded.header.method) {
        case EncodingMethod::Raw: return DecodeRawBand(coded, band, stride);
        case EncodingMethod::BytePlanes: return DecodeBandBytePlanes(coded, places);
        default: return DecodeCodedBand(coded, places, stride);
    }
}

}  // namespace ZARN::Codec
