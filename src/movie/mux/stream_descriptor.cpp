#include "movie/mux/stream_descriptor.h"

#include <initializer_list>

namespace ZARN::Movie {
namespace {

enum class Tag : uint8_t { Stream = 3, Decoder = 4, DecoderSpecific = 5, SyncLayer = 6 };

constexpr size_t kVersionAndFlagsSize = 4;

// A length has up to four bytes of seven bits, all but the last with the top bit set.
constexpr int kLengthBytes = 4;
constexpr uint8_t kLengthGoesOn = 0x80;

// The flags of a stream descriptor, each of which announces a field.
constexpr uint8_t kDependsOnStream = 0x80;
constexpr uint8_t kHasUrl = 0x40;
constexpr uint8_t kHasClockStream = 0x20;

// Object types.
constexpr uint8_t kMpeg4Audio = 0x40;
constexpr uint8_t kFirstMpeg2Aac = 0x66;
constexpr uint8_t kLastMpeg2Aac = 0x68;

constexpr uint8_t kAudioStreamType = 0x15;
/// The buffer size and the two bit rates of a decoder descriptor; 0 is "not stated".
constexpr size_t kDecoderLimitsSize = 11;
constexpr uint8_t kMp4FileSyncLayer = 2;

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes Descriptor(Tag tag, const Bytes& contents) {
    Bytes header = {static_cast<uint8_t>(tag)};
    for (int group = kLengthBytes - 1; group >= 0; --group) {
        const auto bits = static_cast<uint8_t>(contents.size() >> (7 * group) & 0x7F);
        header.push_back(group > 0 ? bits | kLengthGoesOn : bits);
    }
    return Joined({header, contents});
}

/// Cuts the cursor to the contents of the descriptor at its position, which must have this tag.
bool Enter(ByteCursor& cursor, Tag tag) {
    uint8_t byte = 0;
    if (!cursor.Read(byte) || byte != static_cast<uint8_t>(tag)) return false;

    uint32_t length = 0;
    for (int i = 0; i < kLengthBytes; ++i) {
        if (!cursor.Read(byte)) return false;
        length = length << 7 | (byte & 0x7F);
        if ((byte & kLengthGoesOn) == 0) break;
    }
    cursor = cursor.Limit(length);
    return true;
}

bool SkipStreamFields(ByteCursor& cursor) {
    uint16_t streamId = 0;
    uint8_t flags = 0;
    uint8_t urlLength = 0;
    return cursor.Read(streamId) && cursor.Read(flags) &&
           (!(flags & kDependsOnStream) || cursor.Read(streamId)) &&
           (!(flags & kHasUrl) || (cursor.Read(urlLength) && cursor.Skip(urlLength))) &&
           (!(flags & kHasClockStream) || cursor.Read(streamId));
}

bool IsAac(uint8_t objectType) {
    return objectType == kMpeg4Audio ||
           (objectType >= kFirstMpeg2Aac && objectType <= kLastMpeg2Aac);
}

}  // namespace

Bytes MakeAacDescriptor(std::span<const uint8_t> configuration) {
    const Bytes decoder =
        Joined({{kMpeg4Audio, kAudioStreamType},
                Bytes(kDecoderLimitsSize),
                Descriptor(Tag::DecoderSpecific, {configuration.begin(), configuration.end()})});
    const Bytes streamIdAndFlags = {0, 0, 0};
    const Bytes stream = Joined({streamIdAndFlags, Descriptor(Tag::Decoder, decoder),
                                 Descriptor(Tag::SyncLayer, {kMp4FileSyncLayer})});
    return Joined({Bytes(kVersionAndFlagsSize), Descriptor(Tag::Stream, stream)});
}

std::optional<Bytes> FindAacConfiguration(std::span<const uint8_t> descriptor) {
    ByteCursor cursor = ByteCursor::ForReading(descriptor);
    uint8_t objectType = 0;
    const bool found = cursor.Skip(kVersionAndFlagsSize) && Enter(cursor, Tag::Stream) &&
                       SkipStreamFields(cursor) && Enter(cursor, Tag::Decoder) &&
                       cursor.Read(objectType) && IsAac(objectType) &&
                       cursor.Skip(sizeof kAudioStreamType + kDecoderLimitsSize) &&
                       Enter(cursor, Tag::DecoderSpecific);
    if (!found) return std::nullopt;
    return Bytes(cursor.Unread().begin(), cursor.Unread().end());
}

}  // namespace ZARN::Movie
