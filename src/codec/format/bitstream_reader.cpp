#include "codec/format/bitstream_reader.h"

#include <algorithm>

namespace ZARN::Codec {
namespace {

uint64_t AppendBytes(uint64_t number, std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) number = number << 8 | byte;
    return number;
}

}  // namespace

TagWord BitstreamReader::ReadTagWord() {
    const std::span<const uint8_t> word = ReadBytes(kWordSize);
    return word.empty() ? kEndOfDataWord : TagWord{static_cast<uint32_t>(AppendBytes(0, word))};
}

TagWord BitstreamReader::ReadRequiredTagWord() {
    TagWord word = ReadTagWord();
    while (!word.IsRequired()) word = ReadTagWord();
    return word;
}

std::optional<uint16_t> BitstreamReader::ExpectTag(BitstreamTag tag) {
    const TagWord word = ReadRequiredTagWord();
    if (word.Tag() != tag) Fail(BitstreamError::UnexpectedTag);
    if (error != BitstreamError::None) return std::nullopt;
    return word.Value();
}

void BitstreamReader::ReadWords(std::span<uint32_t> words) {
    for (uint32_t& word : words) word = ReadTagWord().bits;
}

int16_t BitstreamReader::ReadU16() {
    return static_cast<int16_t>(AppendBytes(0, ReadBytes(2)));
}

std::span<const uint8_t> BitstreamReader::ReadBytes(size_t count) {
    AlignByte();
    if (count > BytesLeft()) {
        Fail(BitstreamError::EndOfData);
        return {};
    }
    position += count;
    return bytes.subspan(position - count, count);
}

uint32_t BitstreamReader::ReadBits(int count) {
    const int held = heldBits;
    const uint64_t heldByte = held > 0 ? bytes[position - 1] : 0;
    const int wanted = (count - held + 7) / 8;
    const std::span<const uint8_t> more = ReadBytes(wanted);
    if (std::ssize(more) < wanted) return 0;
    heldBits = held + 8 * wanted - count;
    return (AppendBytes(heldByte, more) >> heldBits) & ((uint64_t{1} << count) - 1);
}

void BitstreamReader::AlignWord() {
    Seek(std::min((position + kWordSize - 1) / kWordSize * kWordSize, bytes.size()));
}

void BitstreamReader::Seek(size_t offset) {
    AlignByte();
    if (offset > bytes.size()) return Fail(BitstreamError::EndOfData);
    position = offset;
}

void BitstreamReader::SeekBandTrailer() {
    AlignWord();
    while (BytesLeft() >= kWordSize) {
        if (ReadTagWord() == kBandTrailerWord) return Seek(position - kWordSize);
    }
    Fail(BitstreamError::EndOfData);
}

void BitstreamReader::Fail(BitstreamError reason) {
    if (error == BitstreamError::None) error = reason;
}

CodecStatus ReadBandTrailer(BitstreamReader& reader) {
    reader.AlignWord();
    const bool found = reader.ReadRequiredTagWord() == kBandTrailerWord;
    return found ? CodecStatus::Ok : CodecStatus::BandTrailerMissing;
}

std::optional<int> ReadChannelNumber(BitstreamReader& reader) {
    const std::optional<uint16_t> value = reader.ExpectTag(BitstreamTag::ChannelNumber);
    if (!value) return std::nullopt;
    return static_cast<int16_t>(*value);
}

}  // namespace ZARN::Codec
