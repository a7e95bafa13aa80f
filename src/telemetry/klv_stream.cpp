/*
 * Walks the tree of key-length-value entries in a buffer. All state is in the `KlvStream`: a
 * position counted in 32-bit words, the current level and the bounds of the containers around it.
 * `KlvInitStream` comes first; `KlvStreamNext` then steps over an entry or into it, and both ways
 * end in `LandFrom`, which skips padding, leaves finished containers and notes the device. The
 * seeks step a copy and hand it back only on a match, while the accessors decode the header at the
 * position anew on each call.
 */
#include "telemetry/klv_stream.h"

#include <algorithm>

namespace ZARN::Telemetry {
namespace {

constexpr size_t kHeaderWords = 2;
constexpr size_t kLongestDeviceName = 31;

struct Header {
    KlvType type = kKlvNoType;
    uint32_t structSize = 0;
    uint32_t repeat = 0;

    // The word holds the type in 8 bits, the structure size in 8 and the repeat count in 16:
    // 0x7306000A is type 's', 6 bytes, 10 times, so 60 bytes of data. A header that is cut off
    // reads as empty.
    static Header At(ByteSpan bytes, size_t offset) {
        if (offset + 4 > bytes.size()) return {};
        const uint32_t word = ReadBigEndian32(bytes, offset);
        return {static_cast<KlvType>(word >> 24), word >> 16 & 0xFF, word & 0xFFFF};
    }

    // Cannot overflow, as 255 * 65535 is far below 2^32.
    uint32_t DataSize() const { return structSize * repeat; }
};

size_t SizeWords(const KlvStream& stream) {
    // Rounds up so that a last entry without its padding still ends within the buffer.
    return (stream.buffer.size() + 3) / 4;
}

bool HasHeader(const KlvStream& stream) {
    return 4 * (stream.position + kHeaderWords) <= stream.buffer.size();
}

Header OuterHeader(const KlvStream& stream) {
    return Header::At(stream.buffer, 4 * stream.position + 4);
}

// The data of a compressed entry begins with the header of what it expands to. The type, size and
// repeat accessors go through here and so describe the expanded samples, whereas `OuterHeader`
// describes the bytes in the buffer.
Header SampleHeader(const KlvStream& stream) {
    return KlvEntryIsCompressed(stream) ? Header::At(KlvEntryData(stream), 0) : OuterHeader(stream);
}

size_t EntryEnd(const KlvStream& stream) {
    // Data is padded to whole words: 6 bytes at position 10 end at 10 + 2 + 2 = 14.
    return stream.position + kHeaderWords + (OuterHeader(stream).DataSize() + 3) / 4;
}

bool BetweenDevices(const KlvStream& stream) {
    // Level 0 is never left, so being past its end is what marks the gap between two devices.
    return stream.level == 0 && stream.position >= stream.levelEnd[0];
}

size_t ContainerEnd(const KlvStream& stream) {
    return BetweenDevices(stream) ? SizeWords(stream) : stream.levelEnd[stream.level];
}

/// The first word from `position` on that is not padding, or `end`.
size_t SkipPadding(const KlvStream& stream, size_t position, size_t end) {
    while (position < end && ReadBigEndian32(stream.buffer, 4 * position) == 0) ++position;
    return position;
}

/// Goes to the first entry at or after `position`, leaving the containers that end on the way.
KlvResult LandFrom(KlvStream& stream, size_t position) {
    // The position moves even if the landing fails, which is why the seeks work on a copy.
    stream.position = SkipPadding(stream, position, SizeWords(stream));
    while (stream.level > 0 && stream.position >= stream.levelEnd[stream.level]) --stream.level;
    if (stream.position >= SizeWords(stream)) return KlvResult::EndOfBuffer;

    const uint32_t key = KlvEntryKey(stream);
    // A bad key shows that the walk has lost the entry boundaries.
    if (!IsValidKey(key)) return KlvResult::BadStructure;
    if (key == KlvKey("DVID") && KlvEntryDataSize(stream) >= 4) {
        stream.deviceId = ReadBigEndian32(KlvEntryData(stream), 0);
    } else if (key == KlvKey("DVNM") && KlvEntryFits(stream)) {
        stream.deviceName = KlvEntryText(stream).substr(0, kLongestDeviceName);
    }
    return KlvResult::Success;
}

KlvResult Enter(KlvStream& stream, uint32_t level) {
    if (level >= KlvStream::kMaxLevels) return KlvResult::BadStructure;
    // Both bounds derive from the container's own position, so they are stored before `LandFrom`
    // moves on. In an empty container they are equal and `LandFrom` leaves it at once.
    stream.levelEnd[level] = EntryEnd(stream);
    stream.levelStart[level] = stream.position + kHeaderWords;
    stream.level = level;
    return LandFrom(stream, stream.levelStart[level]);
}

}  // namespace

bool IsValidKey(uint32_t key) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = key >> shift & 0xFF;
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (!letter && (c < '0' || c > '9') && c != ' ') return false;
    }
    return true;
}

KlvResult KlvInitStream(KlvStream& stream, ByteSpan buffer) {
    stream = {.buffer = buffer};
    return buffer.empty() ? KlvResult::BadArgument : KlvResult::Success;
}

KlvResult KlvStreamNext(KlvStream& stream, KlvLevels levels) {
    if (!HasHeader(stream)) return KlvResult::EndOfBuffer;
    // `EntryEnd` can be relied on only after this check.
    if (!KlvEntryFits(stream)) return KlvResult::BadStructure;

    const bool nested = OuterHeader(stream).type == kKlvNested;
    const bool recurse = levels != KlvLevels::Current;
    const size_t end = EntryEnd(stream);
    if (BetweenDevices(stream)) {
        // Outside a device, nothing but a nested DEVC is accepted.
        if (!nested || KlvEntryKey(stream) != KlvKey("DEVC")) return KlvResult::BadStructure;
        return recurse ? Enter(stream, 0) : LandFrom(stream, end);
    }
    if (recurse) return nested ? Enter(stream, stream.level + 1) : LandFrom(stream, end);

    // `EndOfLevel` is reported without moving, so the stream stays on the last entry of its
    // container.
    const size_t next = SkipPadding(stream, end, ContainerEnd(stream));
    return next < ContainerEnd(stream) ? LandFrom(stream, next) : KlvResult::EndOfLevel;
}

// The search starts after the current entry. A malformed stream also ends it as `NotFound`.
KlvResult KlvSeekNextKey(KlvStream& stream, uint32_t key, KlvLevels levels) {
    for (KlvStream probe = stream; KlvStreamNext(probe, levels) == KlvResult::Success;) {
        if (KlvEntryKey(probe) != key) continue;
        stream = probe;
        return KlvResult::Success;
    }
    return KlvResult::NotFound;
}

// Entries have no link backwards, so each level is scanned forwards from its start up to the
// current entry. The first match in a container wins, not the nearest. With `Recurse` the
// enclosing levels follow, innermost first, but level 0 is not searched.
KlvResult KlvSeekPreviousKey(KlvStream& stream, uint32_t key, KlvLevels levels) {
    if (stream.position >= SizeWords(stream)) return KlvResult::NotFound;
    KlvStream probe = stream;
    for (uint32_t level = stream.level; level > 0; --level) {
        // `LandFrom` compares the position with the end of this level, so the level is set first.
        probe.level = level;
        KlvResult step = LandFrom(probe, stream.levelStart[level]);
        while (step == KlvResult::Success && probe.position < stream.position) {
            if (KlvEntryKey(probe) == key) {
                stream = probe;
                return KlvResult::Success;
            }
            step = KlvStreamNext(probe, KlvLevels::Current);
        }
        if (levels != KlvLevels::Recurse) break;
    }
    return KlvResult::NotFound;
}

// Takes the stream by value, so the caller's position stays put.
std::optional<KlvStream> KlvFindPrevious(KlvStream stream, std::string_view key, KlvLevels levels) {
    if (KlvSeekPreviousKey(stream, KlvKey(key), levels) != KlvResult::Success) return std::nullopt;
    return stream;
}

uint32_t KlvEntryKey(const KlvStream& stream) {
    return ReadKey(stream.buffer, 4 * stream.position);
}

bool KlvEntryIsCompressed(const KlvStream& stream) {
    return OuterHeader(stream).type == kKlvCompressed;
}

bool KlvEntryFits(const KlvStream& stream) {
    // The last entry of a buffer may lack its padding.
    const size_t endByte = 4 * (stream.position + kHeaderWords) + OuterHeader(stream).DataSize();
    // An entry must not reach beyond its container either. A cut-off header has no data but fails
    // here, because its own 8 bytes are counted.
    return endByte <= stream.buffer.size() && EntryEnd(stream) <= ContainerEnd(stream);
}

ByteSpan KlvEntryData(const KlvStream& stream) {
    // Empty data may thus mean an entry that does not fit; `KlvEntryFits` tells the two apart.
    if (!KlvEntryFits(stream)) return {};
    return stream.buffer.subspan(4 * (stream.position + kHeaderWords),
                                 OuterHeader(stream).DataSize());
}

uint32_t KlvEntryDataSize(const KlvStream& stream) {
    return static_cast<uint32_t>(KlvEntryData(stream).size());
}

std::string_view KlvEntryText(const KlvStream& stream) {
    const ByteSpan data = KlvEntryData(stream);
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    return text.substr(0, text.find('\0'));
}

KlvType KlvEntryType(const KlvStream& stream) {
    return SampleHeader(stream).type;
}

uint32_t KlvEntryStructSize(const KlvStream& stream) {
    return SampleHeader(stream).structSize;
}

uint32_t KlvEntryRepeat(const KlvStream& stream) {
    return SampleHeader(stream).repeat;
}

uint32_t KlvSamplesByteSize(const KlvStream& stream) {
    return SampleHeader(stream).DataSize();
}

// Counts the entries with this key from the current one on. The first of four gives 4; a lone
// entry gives its repeat count, or 1 if that is 0.
uint32_t KlvPayloadSampleCount(const KlvStream& stream) {
    KlvStream probe = stream;
    uint32_t entries = 1;
    while (KlvSeekNextKey(probe, KlvEntryKey(stream), KlvLevels::Current) == KlvResult::Success) {
        ++entries;
    }
    return entries > 1 ? entries : std::max(KlvEntryRepeat(stream), 1U);
}

}  // namespace ZARN::Telemetry
