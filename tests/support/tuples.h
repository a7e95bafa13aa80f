/*
 * Builds binary test input in memory. Each tuple is a four-byte code, a word that holds size and
 * type, and a payload padded to whole words; the typed methods all end in `Raw`, which returns the
 * object so that calls can be chained. Nested blocks are built as separate objects and then copied
 * in as a payload. A separate function produces a colour look file in either byte order.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace ZARN::Testing {

/// Writes a block of the codec's metadata tuples. Unlike the codec, it accepts anything.
struct Tuples {
    std::vector<uint8_t> bytes;

    Tuples& Raw(std::string_view code, char type, const void* data, size_t size) {
        const size_t start = bytes.size();
        // The size fills the low 24 bits and the type the top byte, so a payload must stay below
        // 16 MiB. Five bytes of type 'c' give 0x63000005.
        const uint32_t sizeAndType = static_cast<uint32_t>(size) | static_cast<uint32_t>(type)
                                                                       << 24;
        // Padding is zero and not counted in the stored size: 5 bytes of payload take 8 + 8. The
        // buffer may move here, so `data` must not point into `bytes`.
        bytes.resize(start + 8 + (size + 3) / 4 * 4);
        // Reads four characters whatever the view's length, so a shorter code is not allowed.
        std::memcpy(&bytes[start], code.data(), 4);
        std::memcpy(&bytes[start + 4], &sizeAndType, 4);
        if (size != 0) std::memcpy(&bytes[start + 8], data, size);
        return *this;
    }

    Tuples& Word(std::string_view code, uint32_t value) { return Raw(code, 'L', &value, 4); }
    Tuples& Float(std::string_view code, float value) { return Floats(code, {value}); }
    Tuples& Floats(std::string_view code, std::initializer_list<float> values) {
        return Raw(code, 'f', values.begin(), 4 * values.size());
    }
    Tuples& Text(std::string_view code, std::string_view text) {
        return Raw(code, 'c', text.data(), text.size());
    }
    Tuples& Block(std::string_view code, const Tuples& block) {
        return Raw(code, 'B', block.bytes.data(), block.bytes.size());
    }

    /// `block` holds from frame `key` on, in track `track`.
    Tuples& Keyframe(uint8_t track, uint32_t key, const Tuples& block) {
        // The payload is 8 bytes that start with the track, a 12-byte tuple for the frame, then
        // the block's own tuples.
        Tuples value{{track, 0, 0, 0, 0, 0, 0, 0}};
        value.Word("UFRM", key);
        value.bytes.insert(value.bytes.end(), block.bytes.begin(), block.bytes.end());
        return Block("CTLp", value);
    }
};

/// The bytes of a look file of side 8 that exchanges red and blue.
inline std::vector<uint8_t> RedBlueSwapLook(bool bigEndian) {
    std::vector<uint32_t> words = {0x4B4C444F, 0, 64, 8};
    // Zeros fill the header up to 16 words, which puts the table at byte 64.
    words.resize(16);
    for (int point = 0; point < 8 * 8 * 8; ++point) {
        // The fastest index is written last. Point 7 has indices 0, 0, 7 and stores 0, 0, 1, so
        // full red in becomes full blue out.
        for (const int index : {point / 64, point / 8 % 8, point % 8}) {
            const float level = static_cast<float>(index) / 7;
            std::memcpy(&words.emplace_back(), &level, 4);
        }
    }
    std::vector<uint8_t> file;
    for (const uint32_t word : words) {
        for (int i = 0; i < 4; ++i) file.push_back(word >> 8 * (bigEndian ? 3 - i : i) & 0xFF);
    }
    return file;
}

}  // namespace ZARN::Testing
