/*
 * Moves doubles, raw bytes and child atoms between an atom and its cursor; a measuring stream has
 * no cursor and only adds up sizes. Children sought by type are read through a walk on a copy of
 * the cursor, so each search starts from the same place and their order in the file does not
 * matter. These searches and `Put` note types in `knownTypes`, which `Others` consults, so
 * `Others` belongs after them.
 */
#include "movie/atoms/atom_stream.h"

#include <algorithm>
#include <bit>

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

void AtomStream::Field(double& value) {
    auto bits = std::bit_cast<uint64_t>(value);
    Field(bits);
    if (Reading()) value = std::bit_cast<double>(bits);
}

void AtomStream::Zeros(uint64_t size) {
    if (Measuring()) {
        measured += size;
    } else if (ok) {
        ok = Reading() ? cursor->Skip(size) : !Failed(cursor->WriteZeros(size));
    }
}

void AtomStream::PutBytes(std::span<const uint8_t> bytes) {
    if (Measuring()) return Zeros(bytes.size());
    ok = ok && !Failed(cursor->WriteBytes(bytes));
}

void AtomStream::Rest(Bytes& bytes) {
    if (!Reading()) return PutBytes(bytes);
    // The read below is evaluated before `Require` looks at `ok`, so after an earlier failure the
    // size of 0 makes it ask for no bytes.
    bytes.resize(ok ? Remaining() : 0);
    Require(!Failed(cursor->ReadBytes(bytes)));
}

void AtomStream::RestAsText(std::string& text) {
    // No zero byte is written: "ab\0c" goes out as 2 bytes. When reading, `Rest` replaces this
    // content.
    Bytes bytes(text.begin(), std::ranges::find(text, '\0'));
    Rest(bytes);
    if (Reading()) text = TextOf(bytes);
}

void AtomStream::Leading(QuickTimeAtom& child) {
    // Without this return, an earlier `NoRoom` would turn into `Malformed` below.
    if (!ok) return;
    Next(child);
    if (!ok) failure = AtomResult::Malformed;
}

bool AtomStream::HasChild(FourCC type) {
    ByteCursor children = cursor->Limit(Remaining());
    return !Failed(FindChildAtom(children, type, Remaining()));
}

void AtomStream::Required(QuickTimeAtom& child) {
    if (Reading()) Require(HasChild(child.Type));
    First(child);
}

void AtomStream::First(QuickTimeAtom& child) {
    if (!Reading()) return Put(child);
    Read(child.Type, Matches::First, [&]() -> QuickTimeAtom& { return child; });
}

void AtomStream::Last(QuickTimeAtom& child) {
    if (!Reading()) return Put(child);
    Read(child.Type, Matches::All, [&]() -> QuickTimeAtom& { return child; });
}

void AtomStream::Others(UnparsedAtoms& children) {
    if (!Reading()) {
        for (auto& [type, child] : children) {
            if (!IsKnown(type)) Next(child);
        }
        return;
    }

    children.clear();
    AtomWalk walk(*cursor);
    while (ok && walk.Next()) {
        if (IsKnown(walk.Type()) || children.contains(walk.Type())) continue;
        ByteCursor atom = walk.Atom();
        // `operator[]` makes an atom of type 0, which takes over the type that it finds.
        Require(!Failed(children[walk.Type()].Parse(atom)));
    }
    Require(!walk.MetDamage());
}

void AtomStream::Read(FourCC type, Matches matches, const std::function<QuickTimeAtom&()>& place) {
    MarkKnown(type);
    bool wanted = true;
    AtomWalk walk(*cursor);
    while (ok && walk.Next()) {
        // The walk goes on after the wanted child, so damage further along still fails the read.
        if (!wanted || walk.Type() != type) continue;
        ByteCursor atom = walk.Atom();
        Require(!Failed(place().Parse(atom)));
        wanted = matches == Matches::All;
    }
    Require(!walk.MetDamage());
}

void AtomStream::Put(QuickTimeAtom& child) {
    MarkKnown(child.Type);
    Next(child);
}

void AtomStream::MarkKnown(FourCC type) {
    if (!IsKnown(type)) knownTypes.push_back(type);
}

bool AtomStream::IsKnown(FourCC type) const {
    return std::ranges::find(knownTypes, type) != knownTypes.end();
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
