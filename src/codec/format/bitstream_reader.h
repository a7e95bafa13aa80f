// Reads words and bit fields from untrusted bytes, and never beyond them.
//
// Reading past the end sets `BitstreamError::EndOfData` and does not move. Everything but the two
// functions for bit fields first drops what is left of a partly read byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/format/codec_status.h"
#include "codec/format/sample_header.h"
#include "codec/format/tags.h"

namespace ZARN::Codec {

/// A place in bytes that it does not own. Word boundaries count from the first of them, wherever
/// that lies in memory. A copy is an independent reader.
struct BitstreamReader {
    explicit BitstreamReader(std::span<const uint8_t> bytes = {}) : bytes(bytes) {}

    BitstreamError Error() const { return error; }
    /// The offset of the first byte of which no bit has been read.
    size_t Position() const { return position; }
    size_t BytesLeft() const { return bytes.size() - position; }
    std::span<const uint8_t> Rest() const { return bytes.subspan(position); }

    // For the functions below.
    std::span<const uint8_t> bytes;
    size_t position = 0;
    int heldBits = 0;  ///< Unread low bits of the byte before `position`.
    BitstreamError error = BitstreamError::None;
};

/// `kEndOfDataWord` past the end.
TagWord BitstreamReadTagWord(BitstreamReader& reader);
/// The word that would be read next.
TagWord BitstreamPeekTagWord(BitstreamReader reader);
/// Passes over optional words.
TagWord BitstreamReadRequiredTagWord(BitstreamReader& reader);
/// Whether `word` is a required `tag`; never after an error, when it may not be from the data.
bool BitstreamWordHasTag(const BitstreamReader& reader, TagWord word, BitstreamTag tag);
/// The value of the next required word. Nothing after any error, an earlier one included; a word
/// with another tag is `BitstreamError::UnexpectedTag`.
std::optional<uint16_t> BitstreamExpectTag(BitstreamReader& reader, BitstreamTag tag);
void BitstreamReadWords(BitstreamReader& reader, std::span<uint32_t> words);

/// Big-endian; 0 past the end.
int16_t BitstreamReadU16(BitstreamReader& reader);
/// The next `count` bytes; empty if there are fewer.
std::span<const uint8_t> BitstreamReadBytes(BitstreamReader& reader, size_t count);
/// 0 to 32 bits, the most significant first; 0 past the end.
uint32_t BitstreamReadBits(BitstreamReader& reader, int count);
void BitstreamSkipBits(BitstreamReader& reader, int count);

void BitstreamAlignReadByte(BitstreamReader& reader);
void BitstreamAlignReadWord(BitstreamReader& reader);
/// Moves to `offset`, in either direction.
void BitstreamSeek(BitstreamReader& reader, size_t offset);
/// Moves on to the next `kBandTrailerWord`, leaving it unread.
void BitstreamSeekBandTrailer(BitstreamReader& reader);

/// Reads on from the end of a band's data; the next required word must be its trailer.
CodecStatus ReadBandTrailer(BitstreamReader& reader);

/// The second word of a channel header.
std::optional<int> ReadChannelNumber(BitstreamReader& reader);

/// Takes the value of a `BitstreamTag::ProgressiveFrames` word.
void StoreTag68Flag(SampleHeader& header, uint16_t value);

}  // namespace ZARN::Codec
