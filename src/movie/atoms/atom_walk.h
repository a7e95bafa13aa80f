// Finding atoms in bytes, without parsing them.
#pragma once

#include <cstdint>

#include "movie/atoms/fourcc.h"
#include "movie/atoms/units.h"
#include "movie/io/byte_cursor.h"

namespace ZARN::Movie {

constexpr uint32_t kShortHeaderLength = 8;
/// A size field of 1, the type, then the size in 64 bits.
constexpr uint32_t kLongHeaderLength = 16;

/// The length of the header that an atom of `size` bytes in all is written with.
constexpr uint32_t HeaderLength(uint64_t size) {
    return size > kMax32 ? kLongHeaderLength : kShortHeaderLength;
}

struct AtomHeader {
    FourCC type = 0;
    uint64_t size = 0;    ///< Of the whole atom, as claimed.
    uint32_t length = 0;  ///< Of the header, as read.

    bool HasZeroSize() const { return size == 0 && length == kShortHeaderLength; }
    bool FitsIn(uint64_t room) const { return size >= length && size <= room; }
};

/// The header at the cursor; `Malformed` when the bytes run short.
Answer<AtomHeader> PeekAtomHeader(const ByteCursor& cursor);

/// The type of the atom at the cursor; 0 when its size is 0 or the bytes run short.
FourCC PeekAtomType(const ByteCursor& cursor);

/// Steps through the sibling atoms between a cursor's position and the end of its window. A size
/// of 0 ends the list, and so do trailing bytes too few for a header.
///
///     for (AtomWalk walk(siblings); walk.Next();) Use(walk.Type(), walk.Payload());
class AtomWalk {
public:
    /// The cursor's block must outlive the walk.
    explicit AtomWalk(const ByteCursor& siblings) : cursor(siblings.Limit(siblings.Remaining())) {}

    bool Next();
    /// Whether the walk ended at an atom that does not fit in the bytes left.
    bool MetDamage() const { return ending == Ending::Damage; }
    bool MetZeroSize() const { return ending == Ending::ZeroSize; }

    /// Of the current atom or, once the walk has ended, of what ended it.
    uint64_t Position() const { return cursor.Position(); }
    FourCC Type() const { return header.type; }
    // These are cut to the atom's end, and count positions as the siblings' cursor does.
    ByteCursor Atom() const { return cursor.Limit(header.size); }
    ByteCursor Payload() const;

private:
    enum class Ending { None, ZeroSize, Damage };

    ByteCursor cursor;
    AtomHeader header;
    Ending ending = Ending::None;
};

/// Moves the cursor to the first atom of `type` among the siblings that start at its position and
/// end within `limit` bytes. `Missing` when there is none; the cursor then stays where it was,
/// unless the search ended at a header of size 0, which it is left behind.
[[nodiscard]] AtomResult FindChildAtom(ByteCursor& cursor, FourCC type, uint64_t limit);

}  // namespace ZARN::Movie
