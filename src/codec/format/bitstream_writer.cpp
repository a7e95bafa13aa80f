#include "codec/format/bitstream_writer.h"

#include <algorithm>

namespace ZARN::Codec {

BitstreamWriter::BitstreamWriter(std::span<uint8_t> buffer)
    : buffer(buffer), bits{.next = buffer.data(), .end = buffer.data() + buffer.size()} {}

BitstreamError BitstreamWriter::Error() const {
    return bits.overflowed ? BitstreamError::BufferFull : BitstreamError::None;
}

void BitstreamWriter::WriteBits(uint32_t value, unsigned count) {
    if (count > 0) bits.Put(value & ((uint64_t{1} << count) - 1), count);
}

void BitstreamWriter::WriteBytes(std::span<const uint8_t> bytes) {
    const std::span<uint8_t> room = Reserve(bytes.size());
    std::copy_n(bytes.begin(), room.size(), room.begin());
}

std::span<uint8_t> BitstreamWriter::Reserve(size_t count) {
    const std::span<uint8_t> room = Unwritten();
    if (count > room.size()) {
        Fail();
        return {};
    }
    bits.next += count;
    return room.first(count);
}

void BitstreamWriter::PatchWord(size_t offset, uint32_t word) {
    if (offset + kWordSize > ByteCount()) return;
    for (size_t i = 0; i < kWordSize; ++i) {
        buffer[offset + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    }
}

void BitstreamWriter::AlignByte() {
    WriteBits(0, (8 - bits.heldBits) % 8);
}

void BitstreamWriter::AlignTo(size_t byteMultiple) {
    AlignByte();
    std::ranges::fill(Reserve((byteMultiple - ByteCount() % byteMultiple) % byteMultiple), 0);
}

void BitstreamWriter::OpenChunk(BitstreamTag tag) {
    openChunks.push_back({tag, ByteCount()});
    WriteTagValue(tag, 0);
}

void BitstreamWriter::CloseChunk(size_t absentBytes) {
    const Chunk chunk = openChunks.back();
    openChunks.pop_back();
    if (bits.overflowed) return;
    const size_t words = (ByteCount() + absentBytes - chunk.offset) / kWordSize - 1;
    if (words > kMaxChunkWords) return Fail();
    PatchWord(chunk.offset, TagWord::LongChunk(chunk.tag, words).Negated().bits);
}

}  // namespace ZARN::Codec
