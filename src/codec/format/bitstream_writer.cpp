/*
 * Builds a bitstream in a caller's buffer from big-endian words, raw bytes and bit fields. Words
 * and bit fields pass through the `BitPacker`, while `BitstreamReserve` moves its `next` directly,
 * so held bits must be aligned away before bytes are written or the byte count serves as an
 * offset. Running out of room sets a flag that stays set. Opening a chunk writes a placeholder
 * word, and closing it patches the size in.
 */
#include "codec/format/bitstream_writer.h"

#include <algorithm>

namespace ZARN::Codec {

BitstreamWriter::BitstreamWriter(std::span<uint8_t> buffer)
    : buffer(buffer), bits{.next = buffer.data(), .end = buffer.data() + buffer.size()} {}

BitstreamError BitstreamWriter::Error() const {
    return bits.overflowed ? BitstreamError::BufferFull : BitstreamError::None;
}

size_t BitstreamByteCount(const BitstreamWriter& writer) {
    return writer.bits.next - writer.buffer.data();
}

void BitstreamWriteWord(BitstreamWriter& writer, uint32_t word) {
    writer.bits.Put(word, 32);
}

void BitstreamWriteMarker(BitstreamWriter& writer, SectionMarker marker) {
    BitstreamWriteTagValue(writer, BitstreamTag::BitstreamMarker, marker);
}

void BitstreamWriteBits(BitstreamWriter& writer, uint32_t value, unsigned count) {
    // `Put` needs at least one bit and none set above `count`. The mask is made in 64 bits because
    // shifting a 32-bit 1 by 32 would be undefined.
    if (count > 0) writer.bits.Put(value & ((uint64_t{1} << count) - 1), count);
}

void BitstreamWriteBytes(BitstreamWriter& writer, std::span<const uint8_t> bytes) {
    const std::span<uint8_t> room = BitstreamReserve(writer, bytes.size());
    std::copy_n(bytes.begin(), room.size(), room.begin());
}

std::span<uint8_t> BitstreamReserve(BitstreamWriter& writer, size_t count) {
    const std::span<uint8_t> room = writer.Unwritten();
    if (count > room.size()) {
        writer.Fail();
        return {};
    }
    writer.bits.next += count;
    return room.first(count);
}

void BitstreamPatchWord(BitstreamWriter& writer, size_t offset, uint32_t word) {
    if (offset + kWordSize > BitstreamByteCount(writer)) return;
    for (size_t i = 0; i < kWordSize; ++i) {
        writer.buffer[offset + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    }
}

void BitstreamAlignWriteByte(BitstreamWriter& writer) {
    BitstreamWriteBits(writer, 0, (8 - writer.bits.heldBits) % 8);
}

void BitstreamAlignWriteWord(BitstreamWriter& writer) {
    BitstreamFlushAndPad(writer, kWordSize);
}

void BitstreamFlushAndPad(BitstreamWriter& writer, size_t byteMultiple) {
    BitstreamAlignWriteByte(writer);
    // From 10 bytes with a multiple of 4, (4 - 2) % 4 = 2 are missing. The outer remainder turns a
    // full multiple into 0.
    const size_t missing =
        (byteMultiple - BitstreamByteCount(writer) % byteMultiple) % byteMultiple;
    std::ranges::fill(BitstreamReserve(writer, missing), 0);
}

void BitstreamOpenChunk(BitstreamWriter& writer, BitstreamTag tag) {
    writer.openChunks.push_back({tag, BitstreamByteCount(writer)});
    BitstreamWriteTagValue(writer, tag, 0);
}

void BitstreamCloseChunk(BitstreamWriter& writer, size_t absentBytes) {
    const BitstreamWriter::Chunk chunk = writer.openChunks.back();
    writer.openChunks.pop_back();
    // The chunk is popped by now, so nesting stays balanced even after a failure.
    if (writer.bits.overflowed) return;
    // The chunk's own header word does not count: opened at 8 and closed at 40, it has 32 / 4 - 1
    // = 7 words.
    const size_t words = (BitstreamByteCount(writer) + absentBytes - chunk.offset) / kWordSize - 1;
    if (words > kMaxChunkWords) return writer.Fail();
    BitstreamPatchWord(writer, chunk.offset, TagWord::LongChunk(chunk.tag, words).Negated().bits);
}

}  // namespace ZARN::Codec
