// The bases of all atoms, and the atoms that stand on their own.
//
// Atoms are plain values: a copy is deep and exact, and their fields are public and carry the names
// that the file format gives them. Running out of memory throws. One thread at a time may change an
// atom.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "movie/atoms/atom_walk.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

class AtomStream;

class QuickTimeAtom {
public:
    explicit QuickTimeAtom(FourCC type = 0) : Type(type) {}
    QuickTimeAtom(const QuickTimeAtom&) = default;
    QuickTimeAtom& operator=(const QuickTimeAtom&) = default;
    virtual ~QuickTimeAtom() = default;

    // A read that fails leaves the cursor where it was, unless its class says otherwise.

    /// Reads the header and leaves the cursor behind it. `Malformed` or `WrongType`.
    [[nodiscard]] virtual AtomResult ReadHeader(ByteCursor& cursor, FourCC expectedType);
    /// Reads a header of any type and no more; `Malformed` or `ZeroSize`. A `ModelledAtom` reads
    /// the whole atom.
    [[nodiscard]] virtual AtomResult Parse(ByteCursor& cursor);

    /// Sets `Size` and writes the atom with its children. After `NoRoom` a part of it is written.
    [[nodiscard]] virtual AtomResult Write(ByteCursor& cursor);
    /// The number of bytes that `Write` will produce.
    uint64_t GetSize() const;
    FourCC GetType() const { return Type; }

    // The atom and its children as indented text: on standard output, or appended to `out` with
    // "\r\n" at the ends of lines. Whoever calls these links the library in movie/dump.
    void Print(uint32_t depth = 0) const;
    void Dump(std::string* out, uint32_t depth = 0) const;

    QuickTimeAtom& AssignHeader(const QuickTimeAtom& other) { return *this = other; }

    uint64_t Size = 0;  ///< Of the whole atom, as last read or written.
    FourCC Type = 0;
    uint32_t Position = 0;  ///< Where the header was read, from the start of the cursor's window.

protected:
    // Between them these list all that follows the size and the type, in file order.
    virtual void TransferHeader(AtomStream&) {}
    virtual void Transfer(AtomStream&) {}

    void TakeHeader(const AtomHeader& header, uint64_t position);
    AtomResult WriteSizeAndType(ByteCursor& cursor) const;
};

/// Whether a parse wants the type that the atom already has, or takes over the one that it finds.
enum class TypeCheck { Own, Any };

/// An atom whose contents are read too. `Parse` reads nothing outside the atom, skips what the
/// class does not model, and reports every failure as `Malformed`, a wrong type included.
class ModelledAtom : public QuickTimeAtom {
public:
    AtomResult Parse(ByteCursor& cursor) override;

protected:
    explicit ModelledAtom(FourCC type, TypeCheck check = TypeCheck::Own)
        : QuickTimeAtom(type), check(check) {}

    /// What `Parse` says to a header.
    virtual AtomResult Accept(const AtomHeader& header) const;

private:
    TypeCheck check;
};

/// An atom with a version and flags.
class QuickTimeAtomStandardToFlags : public ModelledAtom {
public:
    /// Also reads the fields of this level and the next; every failure is `Malformed`.
    AtomResult ReadHeader(ByteCursor& cursor, FourCC expectedType) override;
    void AssignFlagsHeader(const QuickTimeAtomStandardToFlags& other) { *this = other; }

    uint8_t Version = 0;
    std::array<uint8_t, 3> Flags = {};  ///< Most significant first.

protected:
    explicit QuickTimeAtomStandardToFlags(FourCC type, uint8_t lowFlags = 0)
        : ModelledAtom(type), Flags{0, 0, lowFlags} {}

    void TransferHeader(AtomStream& stream) override;
    /// Whether a value does not fit the layout of version 0. `Write` then raises the version.
    virtual bool NeedsVersion1() const { return false; }
};

/// An atom with a version, flags and two times, which start as now.
class QuickTimeAtomStandardToModificationTime : public QuickTimeAtomStandardToFlags {
public:
    void AssignTimesHeader(const QuickTimeAtomStandardToModificationTime& other) { *this = other; }

    // Seconds since 1904-01-01 00:00:00 UTC.
    uint64_t CreationTime = CurrentQuickTimeTime();
    uint64_t ModificationTime = CreationTime;

protected:
    using QuickTimeAtomStandardToFlags::QuickTimeAtomStandardToFlags;

    void TransferHeader(AtomStream& stream) override;
    bool HasLongTimes() const { return CreationTime > kMax32 || ModificationTime > kMax32; }
};

/// An atom whose payload is held as bytes.
class PayloadAtom : public ModelledAtom {
public:
    /// Copies the payload to `out` and returns its size; an empty `out` only asks for the size.
    /// `NotFound` when `out` is too small.
    Answer<uint64_t> CopyPayload(std::span<uint8_t> out) const;

    Bytes Data;

protected:
    PayloadAtom(FourCC type, TypeCheck check, Bytes data)
        : ModelledAtom(type, check), Data(std::move(data)) {}
    void Transfer(AtomStream& stream) override;
};

template <FourCC kType, TypeCheck kCheck = TypeCheck::Own>
class PayloadAtomOf : public PayloadAtom {
public:
    explicit PayloadAtomOf(Bytes data = {}) : PayloadAtom(kType, kCheck, std::move(data)) {}
};

/// An atom of any type, carried through unchanged. A size of 0 parses as `ZeroSize`.
class UnparsedAtom final : public PayloadAtom {
public:
    explicit UnparsedAtom(FourCC type = 0, Bytes data = {})
        : PayloadAtom(type, TypeCheck::Any, std::move(data)) {}

private:
    AtomResult Accept(const AtomHeader& header) const override;
};

/// The children that a container does not model: the first of each type, written in this order.
using UnparsedAtoms = std::map<FourCC, UnparsedAtom>;

/// Filler of zeros, which are written in blocks of 256 for as long as those fit.
class FreeAtom final : public QuickTimeAtom {
public:
    explicit FreeAtom(uint64_t totalSize);

    uint64_t PayloadSize = 0;

private:
    void Transfer(AtomStream& stream) override;
};

class WideAtom final : public QuickTimeAtom {
public:
    WideAtom() : QuickTimeAtom("wide"_cc) {}
};

/// The header of an `mdat` whose samples are written apart. The owner sets `Size` to that of the
/// whole atom; `Write` refuses 0 with `CountMismatch`.
class MdatAtomPrefix final : public QuickTimeAtom {
public:
    MdatAtomPrefix() : QuickTimeAtom("mdat"_cc) {}
    AtomResult Write(ByteCursor& cursor) override;

    /// The `Size` of an atom that holds `payloadSize` bytes.
    static uint64_t SizeFor(uint64_t payloadSize);
};

/// Writing fills in the QuickTime brand where there is no major brand or no compatible one.
class FtypAtom final : public ModelledAtom {
public:
    FtypAtom() : ModelledAtom("ftyp"_cc) {}
    AtomResult Write(ByteCursor& cursor) override;

    FourCC MajorBrand = 0;
    uint32_t MinorVersion = 1;
    std::vector<FourCC> CompatibleBrands;

private:
    void Transfer(AtomStream& stream) override;
};

/// The bytes that `atom.Write` produces; none when it fails.
Bytes Serialize(QuickTimeAtom& atom);

/// The characters before the first zero byte.
std::string TextOf(std::span<const uint8_t> bytes);

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
