#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/format/codec_status.h"
#include "codec/format/tags.h"

namespace ZARN::Codec {

/// Reads words and bit fields from untrusted bytes, which it does not own, and never beyond them.
/// Word boundaries count from the first byte. A copy is an independent reader.
///
/// Reading past the end sets `BitstreamError::EndOfData` and does not move. Everything but
/// `ReadBits` and `SkipBits` first drops what is left of a partly read byte.
class BitstreamReader {
public:
    explicit BitstreamReader(std::span<const uint8_t> bytes = {}) : bytes(bytes) {}

    BitstreamError Error() const { return error; }
    /// The offset of the first byte of which no bit has been read.
    size_t Position() const { return position; }
    size_t BytesLeft() const { return bytes.size() - position; }
    std::span<const uint8_t> Rest() const { return bytes.subspan(position); }

    /// `kEndOfDataWord` past the end.
    TagWord ReadTagWord();
    /// Passes over optional words.
    TagWord ReadRequiredTagWord();
    /// The value of the next required word. Nothing after any error, an earlier one included; a
    /// word with another tag is `BitstreamError::UnexpectedTag`.
    std::optional<uint16_t> ExpectTag(BitstreamTag tag);
    void ReadWords(std::span<uint32_t> words);

    /// Big-endian; 0 past the end.
    int16_t ReadU16();
    /// The next `count` bytes; empty if there are fewer.
    std::span<const uint8_t> ReadBytes(size_t count);
    /// 0 to 32 bits, the most significant first; 0 past the end.
    uint32_t ReadBits(int count);
    void SkipBits(int count) { ReadBits(count); }

    void AlignByte() { heldBits = 0; }
    void AlignWord();
    /// Moves to `offset`, in either direction.
    void Seek(size_t offset);
    /// Moves on to the next `kBandTrailerWord`, leaving it unread.
    void SeekBandTrailer();

private:
    void Fail(BitstreamError reason);

    std::span<const uint8_t> bytes;
    size_t position = 0;
    int heldBits = 0;  ///< Unread low bits of the byte before `position`.
    BitstreamError error = BitstreamError::None;
};

/// Reads on from the end of a band's data; the next required word must be its trailer.
CodecStatus ReadBandTrailer(BitstreamReader& reader);

/// The second word of a channel header.
std::optional<int> ReadChannelNumber(BitstreamReader& reader);

}  // namespace ZARN::Codec
