/*
 * Reads big-endian words, bytes and bit fields from a span, and finds tags in it. Reads pass
 * through BitstreamReadBytes, which checks the bounds and moves the position. Failures don't
 * interrupt the caller: they set `error`, which keeps the first reason, and return an empty, zero
 * or end-of-data value. Bit reads keep the unread rest of the last byte in `heldBits`, and any
 * read of bytes or words drops it.
 */
#include "codec/format/bitstream_reader.h"

#include <algorithm>

namespace ZARN::Codec {
namespace {

uint64_t AppendBytes(uint64_t number, std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) number = number << 8 | byte;
    return number;
}

void Fail(BitstreamReader& reader, BitstreamError reason) {
    if (reader.error == BitstreamError::None) reader.error = reason;
}

bool IsBandTrailer(TagWord word) {
    return TagWordMatches(word, BitstreamTag::BandTrailer, 0);
}

}  // namespace

TagWord BitstreamReadTagWord(BitstreamReader& reader) {
    const std::span<const uint8_t> word = BitstreamReadBytes(reader, kWordSize);
    return word.empty() ? kEndOfDataWord : TagWord{static_cast<uint32_t>(AppendBytes(0, word))};
}

// Takes the reader by value, so neither the position nor an error reaches the caller's.
TagWord BitstreamPeekTagWord(BitstreamReader reader) {
    return BitstreamReadTagWord(reader);
}

TagWord BitstreamReadRequiredTagWord(BitstreamReader& reader) {
    // Skips optional words. The loop ends at the end of the data because it rests on
    // `kEndOfDataWord` counting as required.
    TagWord word = BitstreamReadTagWord(reader);
    while (!word.IsRequired()) word = BitstreamReadTagWord(reader);
    return word;
}

bool BitstreamWordHasTag(const BitstreamReader& reader, TagWord word, BitstreamTag tag) {
    // The error test comes first, so a word returned by a failed read doesn't pass for a tag.
    return reader.error == BitstreamError::None && word.IsRequired() && word.Tag() == tag;
}

std::optional<uint16_t> BitstreamExpectTag(BitstreamReader& reader, BitstreamTag tag) {
    const TagWord word = BitstreamReadRequiredTagWord(reader);
    if (BitstreamWordHasTag(reader, word, tag)) return word.Value();
    // If the data ran out, the earlier EndOfData stays as the reason.
    Fail(reader, BitstreamError::UnexpectedTag);
    return std::nullopt;
}

void BitstreamReadWords(BitstreamReader& reader, std::span<uint32_t> words) {
    for (uint32_t& word : words) word = BitstreamReadTagWord(reader).bits;
}

int16_t BitstreamReadU16(BitstreamReader& reader) {
    // The result is signed: bytes FF FF give -1. A failed read gives 0.
    return static_cast<int16_t>(AppendBytes(0, BitstreamReadBytes(reader, 2)));
}

std::span<const uint8_t> BitstreamReadBytes(BitstreamReader& reader, size_t count) {
    BitstreamAlignReadByte(reader);
    // On failure the position stays, but held bits are already gone.
    if (count > reader.BytesLeft()) {
        Fail(reader, BitstreamError::EndOfData);
        return {};
    }
    reader.position += count;
    return reader.bytes.subspan(reader.position - count, count);
}

uint32_t BitstreamReadBits(BitstreamReader& reader, int count) {
    // Saved along with the held byte, because the read below clears `heldBits` and moves the
    // position.
    const int held = reader.heldBits;
    const uint64_t heldByte = held > 0 ? reader.bytes[reader.position - 1] : 0;
    const int wanted = (count - held + 7) / 8;
    const std::span<const uint8_t> more = BitstreamReadBytes(reader, wanted);
    if (std::ssize(more) < wanted) return 0;
    // With 3 bits held and 10 wanted, one more byte is read and 3 + 8 - 10 = 1 bit stays held. The
    // mask then removes the bits of the held byte that were used before.
    reader.heldBits = held + 8 * wanted - count;
    return (AppendBytes(heldByte, more) >> reader.heldBits) & ((uint64_t{1} << count) - 1);
}

void BitstreamSkipBits(BitstreamReader& reader, int count) {
    BitstreamReadBits(reader, count);
}

void BitstreamAlignReadByte(BitstreamReader& reader) {
    reader.heldBits = 0;
}

void BitstreamAlignReadWord(BitstreamReader& reader) {
    const size_t boundary = (reader.position + kWordSize - 1) / kWordSize * kWordSize;
    // Limited to the size, so that a last, incomplete word isn't an error here.
    BitstreamSeek(reader, std::min(boundary, reader.bytes.size()));
}

void BitstreamSeek(BitstreamReader& reader, size_t offset) {
    BitstreamAlignReadByte(reader);
    // An offset equal to the size is allowed and leaves nothing to read.
    if (offset > reader.bytes.size()) return Fail(reader, BitstreamError::EndOfData);
    reader.position = offset;
}

void BitstreamSeekBandTrailer(BitstreamReader& reader) {
    BitstreamAlignReadWord(reader);
    while (reader.BytesLeft() >= kWordSize) {
        if (IsBandTrailer(BitstreamReadTagWord(reader))) {
            // Steps back over the trailer, so that ReadBandTrailer can still read it.
            return BitstreamSeek(reader, reader.position - kWordSize);
        }
    }
    Fail(reader, BitstreamError::EndOfData);
}

CodecStatus ReadBandTrailer(BitstreamReader& reader) {
    BitstreamAlignReadWord(reader);
    const bool found = IsBandTrailer(BitstreamReadRequiredTagWord(reader));
    return found ? CodecStatus::Ok : CodecStatus::BandTrailerMissing;
}

std::optional<int> ReadChannelNumber(BitstreamReader& reader) {
    const std::optional<uint16_t> value = BitstreamExpectTag(reader, BitstreamTag::ChannelNumber);
    if (!value) return std::nullopt;
    // The cast restores the sign: 0xFFFF is channel -1.
    return static_cast<int16_t>(*value);
}

void StoreTag68Flag(SampleHeader& header, uint16_t value) {
    // Bit 0 alone counts; the other bits are ignored.
    header.progressive = (value & 1) != 0;
}

}  // namespace ZARN::Codec
