#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codec/format/codec_status.h"
#include "codec/format/tags.h"

namespace ZARN::Codec {

/// The end of a bitstream that is being written. A hot loop works on a copy, which fits in
/// registers, and stores that back.
struct BitPacker {
    /// Appends 1 to 56 bits, the most significant first. `code` has no others set.
    void Put(uint64_t code, unsigned length) {
        static_assert(std::endian::native == std::endian::little);
        accumulator = accumulator << length | code;
        heldBits += length;
        if (end - next >= 8) [[likely]] {
            const uint64_t bigEndian = __builtin_bswap64(accumulator << (64 - heldBits));
            std::memcpy(next, &bigEndian, 8);
            next += heldBits / 8;
            heldBits %= 8;
            return;
        }
        for (; heldBits >= 8; heldBits -= 8) {
            overflowed |= next == end;
            if (next != end) *next++ = static_cast<uint8_t>(accumulator >> (heldBits - 8));
        }
    }

    uint8_t* next = nullptr;
    uint8_t* end = nullptr;
    uint64_t accumulator = 0;
    unsigned heldBits = 0;  ///< The low bits of `accumulator` that do not fill a byte yet.
    bool overflowed = false;
};

/// The end of what has been written into a buffer that it does not own. What does not fit is
/// dropped and shows in `Error()`, so one look at the end is enough. The unwritten part of the
/// buffer may be overwritten.
///
/// After bit fields, align before writing anything else.
struct BitstreamWriter {
    struct Chunk {
        BitstreamTag tag;
        size_t offset;
    };

    explicit BitstreamWriter(std::span<uint8_t> buffer);

    BitstreamError Error() const;
    /// Marks the stream as unable to hold what was to be written.
    void Fail() { bits.overflowed = true; }

    std::span<const uint8_t> Written() const { return {buffer.data(), bits.next}; }
    std::span<uint8_t> Unwritten() const { return {bits.next, bits.end}; }

    std::span<uint8_t> buffer;
    BitPacker bits;
    std::vector<Chunk> openChunks;
};

/// The whole bytes written so far.
size_t BitstreamByteCount(const BitstreamWriter& writer);

void BitstreamWriteWord(BitstreamWriter& writer, uint32_t word);

/// `value` is a number or an enumerator, of which the low 16 bits are written.
void BitstreamWriteTagValue(BitstreamWriter& writer, BitstreamTag tag, auto value) {
    BitstreamWriteWord(writer, TagWord::Required(tag, static_cast<uint32_t>(value)).bits);
}

void BitstreamWriteOptionalTagValue(BitstreamWriter& writer, BitstreamTag tag, auto value) {
    BitstreamWriteWord(writer, TagWord::Required(tag, static_cast<uint32_t>(value)).Negated().bits);
}

void BitstreamWriteMarker(BitstreamWriter& writer, SectionMarker marker);
/// The low `count` bits of `value`, 0 to 32.
void BitstreamWriteBits(BitstreamWriter& writer, uint32_t value, unsigned count);
void BitstreamWriteBytes(BitstreamWriter& writer, std::span<const uint8_t> bytes);
/// Appends `count` bytes for the caller to fill; empty if they do not fit.
std::span<uint8_t> BitstreamReserve(BitstreamWriter& writer, size_t count);

/// Replaces the word that was written at `offset`, if it did fit.
void BitstreamPatchWord(BitstreamWriter& writer, size_t offset, uint32_t word);

// These pad with zero bits, counting from the start of the buffer.

void BitstreamAlignWriteByte(BitstreamWriter& writer);
void BitstreamAlignWriteWord(BitstreamWriter& writer);
void BitstreamFlushAndPad(BitstreamWriter& writer, size_t byteMultiple);

/// Begins a chunk with a 24-bit size, which `BitstreamCloseChunk` fills in. Chunks nest.
void BitstreamOpenChunk(BitstreamWriter& writer, BitstreamTag tag);
/// `absentBytes` count towards the size though they are stored elsewhere. A chunk of more than
/// `kMaxChunkWords` fails the stream.
void BitstreamCloseChunk(BitstreamWriter& writer, size_t absentBytes = 0);

}  // namespace ZARN::Codec
