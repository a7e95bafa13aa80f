// A cursor over a KTLM key-length-value stream.
//
// An entry is a four-character key, a type character, the size of one structure (a byte), the
// number of structures (16 bits) and the structures, padded to a multiple of four bytes. Numbers
// are big-endian. Type 0 holds entries. The top level is one DEVC for each device; that holds DVID,
// DVNM and one STRM for each sensor; and a STRM holds entries that describe the data, then the
// data.
//
// To look around, copy the cursor. No function reads outside the buffer, whatever it holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/big_endian.h"

namespace ZARN::Telemetry {

/// The first four characters, the first in the lowest byte: a key as it lies in memory.
constexpr uint32_t KlvKey(std::string_view text) {
    uint32_t key = 0;
    for (size_t i = 0; i < 4 && i < text.size(); ++i) {
        key |= uint32_t{static_cast<uint8_t>(text[i])} << (8 * i);
    }
    return key;
}

/// The key in the four bytes at `offset`.
constexpr uint32_t ReadKey(ByteSpan bytes, size_t offset) {
    return __builtin_bswap32(ReadBigEndian32(bytes, offset));
}

/// Whether it has only letters, digits and spaces.
bool IsValidKey(uint32_t key);

/// b s l j are signed integers of 1, 2, 4 and 8 bytes, and B S L J unsigned ones; f and d floating
/// point; q and Q fixed point; c a character; F a key; G and U 16 raw bytes.
using KlvType = char;
inline constexpr KlvType kKlvNested = 0;
inline constexpr KlvType kKlvComplex = '?';     ///< A preceding TYPE entry spells the elements.
inline constexpr KlvType kKlvCompressed = '#';  ///< The real header opens the payload.
inline constexpr KlvType kKlvNoType = '\xFF';

enum class KlvResult : uint32_t {
    Success = 0,
    BadArgument = 1,
    BadStructure = 2,
    EndOfBuffer = 3,
    NotFound = 4,
    EndOfLevel = 5,
    BadType = 6,
    ScaleMismatch = 8,
};

enum class KlvLevels { Current = 0, Recurse = 1 };

struct KlvStream {
    static constexpr uint32_t kMaxLevels = 16;

    ByteSpan buffer;  ///< Borrowed.

    // All in 32-bit words. Level 0 is the inside of a DEVC; between two, `position` is not below
    // its end.
    size_t position = 0;
    uint32_t level = 0;
    std::array<size_t, kMaxLevels> levelStart{};  ///< The first child of each open container.
    std::array<size_t, kMaxLevels> levelEnd{};

    // From the last DVID and DVNM that the cursor landed on.
    uint32_t deviceId = 0;
    std::string_view deviceName;  ///< At most 31 characters, inside `buffer`.
};

/// Puts the cursor on the first entry. An empty buffer is a bad argument.
KlvResult KlvInitStream(KlvStream& stream, ByteSpan buffer);

/// Moves to the next entry: with `Recurse` into and out of containers, otherwise over them. After
/// `BadStructure` or `EndOfBuffer` the walk is over.
KlvResult KlvStreamNext(KlvStream& stream, KlvLevels levels);

// These leave the cursor alone when they return `NotFound`.

KlvResult KlvSeekNextKey(KlvStream& stream, uint32_t key, KlvLevels levels);
/// Finds the first such entry before the current one in its STRM or deeper container and, with
/// `Recurse`, in those around it.
KlvResult KlvSeekPreviousKey(KlvStream& stream, uint32_t key, KlvLevels levels);

/// The same on a copy.
std::optional<KlvStream> KlvFindPrevious(KlvStream stream, std::string_view key,
                                         KlvLevels levels = KlvLevels::Current);

inline uint32_t KlvNestLevel(const KlvStream& stream) {
    return stream.level;
}

inline uint32_t KlvStreamDeviceId(const KlvStream& stream) {
    return stream.deviceId;
}

inline std::string_view KlvStreamDeviceName(const KlvStream& stream) {
    return stream.deviceName;
}

// The current entry. Where there is none these give 0, `kKlvNoType` or nothing.

uint32_t KlvEntryKey(const KlvStream& stream);
bool KlvEntryIsCompressed(const KlvStream& stream);
/// Whether it lies within its container and the buffer.
bool KlvEntryFits(const KlvStream& stream);
/// The payload as stored; empty unless the entry fits.
ByteSpan KlvEntryData(const KlvStream& stream);
uint32_t KlvEntryDataSize(const KlvStream& stream);
/// The payload up to its first NUL.
std::string_view KlvEntryText(const KlvStream& stream);

// For a compressed entry these describe the samples as they are once expanded.

KlvType KlvEntryType(const KlvStream& stream);
uint32_t KlvEntryStructSize(const KlvStream& stream);
uint32_t KlvEntryRepeat(const KlvStream& stream);
uint32_t KlvSamplesByteSize(const KlvStream& stream);

/// The entry's repeat, at least 1; but where its key recurs in the container, the number of such
/// entries from this one on.
uint32_t KlvPayloadSampleCount(const KlvStream& stream);

}  // namespace ZARN::Telemetry
