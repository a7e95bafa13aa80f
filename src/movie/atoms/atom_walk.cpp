/*
 * Decodes atom headers and steps from sibling to sibling by their sizes. `PeekAtomHeader` reads
 * from a copy, so the caller's cursor stays put; `AtomWalk::Next` checks each result before moving
 * on, and `FindChildAtom` runs such a walk.
 */
#include "movie/atoms/atom_walk.h"

namespace ZARN::Movie {

Answer<AtomHeader> PeekAtomHeader(const ByteCursor& cursor) {
    ByteCursor bytes = cursor.Limit(kLongHeaderLength);
    uint32_t size = 0;
    FourCC type = 0;
    if (!bytes.Read(size) || !bytes.Read(type)) return AtomResult::Malformed;
    if (size != 1) return AtomHeader{type, size, kShortHeaderLength};

    uint64_t longSize = 0;
    if (!bytes.Read(longSize)) return AtomResult::Malformed;
    return AtomHeader{type, longSize, kLongHeaderLength};
}

FourCC PeekAtomType(const ByteCursor& cursor) {
    const Answer<AtomHeader> header = PeekAtomHeader(cursor);
    return header && !header->HasZeroSize() ? header->type : 0;
}

bool AtomWalk::Next() {
    // Steps over the current atom; on the first call the size is still 0 and nothing moves.
    cursor.Skip(header.size);
    header = {};
    if (cursor.Remaining() < kShortHeaderLength) return false;

    const Answer<AtomHeader> next = PeekAtomHeader(cursor);
    // A size below the header's own length, such as 5, counts as damage, so each accepted atom
    // moves the walk forward.
    if (next && next->FitsIn(cursor.Remaining())) {
        header = *next;
        return true;
    }
    ending = next && next->HasZeroSize() ? Ending::ZeroSize : Ending::Damage;
    return false;
}

ByteCursor AtomWalk::Payload() const {
    ByteCursor payload = Atom();
    payload.Skip(header.length);
    return payload;
}

AtomResult FindChildAtom(ByteCursor& cursor, FourCC type, uint64_t limit) {
    AtomWalk walk(cursor.Limit(limit));
    while (walk.Next()) {
        if (walk.Type() != type) continue;
        cursor.Seek(walk.Position());
        return AtomResult::Success;
    }
    // Damage also ends in `Missing`, but leaves the cursor unmoved.
    if (walk.MetZeroSize()) cursor.Seek(walk.Position() + kShortHeaderLength);
    return AtomResult::Missing;
}

}  // namespace ZARN::Movie
