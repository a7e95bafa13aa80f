#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "movie/atoms/atom.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

/// Reads, writes or measures the contents of one atom. An atom lists its fields and children once,
/// in its `Transfer`, and that list serves all three.
///
/// A reading stream is cut to the atom's payload. After the first failure a stream does nothing
/// more, so a list needs no checks between its items.
class AtomStream {
public:
    static AtomStream ToRead(ByteCursor& payload) { return {Mode::Read, &payload}; }
    static AtomStream ToWrite(ByteCursor& output) { return {Mode::Write, &output}; }
    static AtomStream ToMeasure() { return {Mode::Measure, nullptr}; }

    bool Reading() const { return mode == Mode::Read; }
    bool Measuring() const { return mode == Mode::Measure; }
    uint64_t Measured() const { return measured; }
    /// Only while reading.
    uint64_t Remaining() const { return cursor->Remaining(); }

    bool Ok() const { return ok; }
    void Require(bool condition) { ok = ok && condition; }
    /// A failure is `Malformed` when reading and, but for that of `Leading`, `NoRoom` when writing.
    AtomResult Result() const { return ok ? AtomResult::Success : failure; }

    // ---- Fields ----

    /// Integers, doubles and arrays of them, big-endian.
    template <typename... T>
    void Fields(T&... fields) {
        (Field(fields), ...);
    }

    /// Chooses between 32 and 64 bits for `ShortOrLong`. An atom's version 1 chooses 64.
    void UseLongFields(bool use) { longFields = use; }
    void ShortOrLong(uint64_t& value) { longFields ? Field(value) : FieldAs<uint32_t>(value); }
    void ShortOrLong(int64_t& value) { longFields ? Field(value) : FieldAs<int32_t>(value); }

    void Zeros(uint64_t size);
    /// The bytes up to the end of the atom.
    void Rest(Bytes& bytes);
    /// The same, of which only the characters before the first zero byte are kept.
    void RestAsText(std::string& text);

    /// Integers up to the end of the atom.
    template <std::integral T>
    void RestAsList(std::vector<T>& values) {
        Rows(values, Reading() ? Remaining() / sizeof(T) : values.size(),
             [](AtomStream& stream, T& value) { stream.Fields(value); });
    }

    /// `count` rows of one size. No memory is taken for rows that the atom is too short to hold.
    template <typename Row, typename TransferRow>
    void Rows(std::vector<Row>& rows, uint64_t count, TransferRow transferRow) {
        AtomStream ruler = ToMeasure();
        ruler.UseLongFields(longFields);
        Row anyRow{};
        transferRow(ruler, anyRow);

        if (Measuring()) return Zeros(count * ruler.Measured());
        if (Reading()) {
            Require(count <= Remaining() / ruler.Measured());
            rows.assign(ok ? count : 0, Row{});
        }
        for (Row& row : rows) transferRow(*this, row);
    }

    // ---- Children that stand in a fixed place ----

    /// An atom or a sample description.
    template <typename Part>
    void Next(Part& part) {
        if (!ok) return;
        if (Measuring()) return Zeros(part.GetSize());
        ok = !Failed(Reading() ? part.Parse(*cursor) : part.Write(*cursor));
    }

    /// The same for the child that opens a media header. Its failure is `Malformed` either way.
    void Leading(QuickTimeAtom& child);

    /// A 32-bit count, then that many children. `make` gives a new one to read into.
    template <typename Part, typename Make, typename TransferPart>
    void CountedChildren(std::vector<Part>& parts, Make make, TransferPart transferPart) {
        auto count = static_cast<uint32_t>(parts.size());
        Field(count);
        if (Reading()) parts.clear();
        for (uint32_t i = 0; i < count && ok; ++i) {
            transferPart(Reading() ? parts.emplace_back(make()) : parts[i]);
        }
    }

    // ---- Children that are found by their type ----
    //
    // These come after all fields. They are read from anywhere in the rest of the atom, and written
    // in the order of the calls.

    /// Only while reading.
    bool HasChild(FourCC type);

    /// The first child of its type, which must be there.
    void Required(QuickTimeAtom& child);
    /// The first child of its type. Without one, `child` keeps its values.
    void First(QuickTimeAtom& child);
    /// The last child of its type. Without one, `child` keeps its values.
    void Last(QuickTimeAtom& child);

    /// The first child of its type, read into a copy of `blank`.
    template <typename Atom>
    void First(std::optional<Atom>& child, const Atom& blank = Atom()) {
        Optional(child, blank, Matches::First);
    }

    template <typename Atom>
    void Last(std::optional<Atom>& child) {
        Optional(child, Atom(), Matches::All);
    }

    /// The same, but without one, `child` stays as it is.
    template <typename Atom>
    void LastOrKept(std::optional<Atom>& child) {
        if (!Reading() || HasChild(Atom().Type)) Last(child);
    }

    /// Every child of its type.
    template <typename Atom>
    void Each(std::vector<Atom>& children) {
        if (!Reading()) {
            for (Atom& child : children) Put(child);
            return;
        }
        children.clear();
        Read(Atom().Type, Matches::All, [&]() -> Atom& { return children.emplace_back(); });
    }

    /// The children of the types that no earlier call has dealt with.
    void Others(UnparsedAtoms& children);

private:
    enum class Mode { Read, Write, Measure };
    enum class Matches { First, All };

    AtomStream(Mode mode, ByteCursor* cursor)
        : mode(mode),
          cursor(cursor),
          failure(Reading() ? AtomResult::Malformed : AtomResult::NoRoom) {}

    template <std::integral T>
    void Field(T& value) {
        if (Measuring()) {
            measured += sizeof(T);
        } else if (ok) {
            ok = Reading() ? cursor->Read(value) : cursor->Write(value);
        }
    }

    void Field(double& value);

    template <typename T, size_t kCount>
    void Field(std::array<T, kCount>& values) {
        for (T& value : values) Field(value);
    }

    template <typename Stored, typename T>
    void FieldAs(T& value) {
        auto stored = static_cast<Stored>(value);
        Field(stored);
        if (Reading()) value = stored;
    }

    template <typename Atom>
    void Optional(std::optional<Atom>& child, const Atom& blank, Matches matches) {
        if (Reading()) {
            child.reset();
            Read(blank.Type, matches, [&]() -> Atom& { return child.emplace(blank); });
        } else if (child) {
            Put(*child);
        }
    }

    /// Parses the children of `type` into the atoms that `place` gives.
    void Read(FourCC type, Matches matches, const std::function<QuickTimeAtom&()>& place);
    void Put(QuickTimeAtom& child);
    void PutBytes(std::span<const uint8_t> bytes);
    void MarkKnown(FourCC type);
    bool IsKnown(FourCC type) const;

    Mode mode;
    ByteCursor* cursor;
    AtomResult failure;
    bool ok = true;
    bool longFields = false;
    uint64_t measured = 0;
    std::vector<FourCC> knownTypes;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
