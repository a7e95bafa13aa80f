/*
 * Reads, measures and writes atoms from a single field list per type: TransferHeader and then
 * Transfer run over an AtomStream that reads, writes or counts. The order of calls in them is
 * therefore the layout in the file, and what measuring counts must match what writing puts out.
 * Parse checks the header before it streams the payload; Write takes Size from GetSize, then
 * writes the header and the same fields.
 */
#include "movie/atoms/atom.h"

#include <algorithm>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

constexpr FourCC kQuickTimeBrand = "qt  "_cc;

// The header is chosen by the size that the short one would give. A payload of 100 bytes makes
// 108; one of 4294967288 would make 4294967296, too much for 32 bits, so it takes the 16-byte
// header and makes 4294967304.
uint64_t AtomSizeFor(uint64_t payloadSize) {
    return payloadSize + HeaderLength(payloadSize + kShortHeaderLength);
}

}  // namespace

void QuickTimeAtom::TakeHeader(const AtomHeader& header, uint64_t position) {
    Size = header.size;
    Type = header.type;
    Position = static_cast<uint32_t>(position);
}

AtomResult QuickTimeAtom::ReadHeader(ByteCursor& cursor, FourCC expectedType) {
    const Answer<AtomHeader> header = PeekAtomHeader(cursor);
    if (!header) return header.Error();
    TakeHeader(*header, cursor.Position());
    if (Type != expectedType) return AtomResult::WrongType;
    cursor.Skip(header->length);
    return AtomResult::Success;
}

AtomResult QuickTimeAtom::Parse(ByteCursor& cursor) {
    const Answer<AtomHeader> header = PeekAtomHeader(cursor);
    if (!header) return header.Error();
    return header->HasZeroSize() ? AtomResult::ZeroSize : ReadHeader(cursor, header->type);
}

AtomResult QuickTimeAtom::WriteSizeAndType(ByteCursor& cursor) const {
    // A size beyond 32 bits is written as 1, with the real one in 64 bits after the type.
    const bool isLong = Size > kMax32;
    const bool written = cursor.Write(static_cast<uint32_t>(isLong ? 1 : Size)) &&
                         cursor.Write(Type) && (!isLong || cursor.Write(Size));
    return written ? AtomResult::Success : AtomResult::NoRoom;
}

AtomResult QuickTimeAtom::Write(ByteCursor& cursor) {
    Size = GetSize();
    if (const AtomResult result = WriteSizeAndType(cursor); Failed(result)) return result;

    AtomStream stream = AtomStream::ToWrite(cursor);
    TransferHeader(stream);
    Transfer(stream);
    return stream.Result();
}

uint64_t QuickTimeAtom::GetSize() const {
    AtomStream stream = AtomStream::ToMeasure();
    auto& self = const_cast<QuickTimeAtom&>(*this);  // measuring changes nothing
    self.TransferHeader(stream);
    self.Transfer(stream);

    // Just below 4 GiB either header would do, and an atom keeps the one that it has.
    const uint64_t longSize = stream.Measured() + kLongHeaderLength;
    // Size still holds the earlier value here. A long atom that has shrunk well below the limit
    // goes back to a short header.
    return Size > kMax32 && longSize > kMax32 ? longSize : AtomSizeFor(stream.Measured());
}

AtomResult ModelledAtom::Accept(const AtomHeader& header) const {
    return check == TypeCheck::Any || header.type == Type ? AtomResult::Success
                                                          : AtomResult::Malformed;
}

AtomResult ModelledAtom::Parse(ByteCursor& cursor) {
    const Answer<AtomHeader> header = PeekAtomHeader(cursor);
    if (!header) return header.Error();
    if (const AtomResult result = Accept(*header); Failed(result)) return result;
    if (!header->FitsIn(cursor.Remaining())) return AtomResult::Malformed;
    TakeHeader(*header, cursor.Position());

    // The limit keeps a field from being read out of the next atom, and skipping the whole Size
    // afterwards passes over bytes that Transfer left.
    ByteCursor payload = cursor.Limit(Size);
    payload.Skip(header->length);
    AtomStream stream = AtomStream::ToRead(payload);
    TransferHeader(stream);
    Transfer(stream);
    if (stream.Ok()) cursor.Skip(Size);
    return stream.Result();
}

AtomResult QuickTimeAtomStandardToFlags::ReadHeader(ByteCursor& cursor, FourCC expectedType) {
    // A cursor of its own, so that on failure the caller's stays where it was.
    ByteCursor header = cursor.Limit(cursor.Remaining());
    AtomStream stream = AtomStream::ToRead(header);
    stream.Require(!Failed(QuickTimeAtom::ReadHeader(header, expectedType)));
    TransferHeader(stream);
    if (stream.Ok()) cursor.Seek(header.Position());
    return stream.Result();
}

void QuickTimeAtomStandardToFlags::TransferHeader(AtomStream& stream) {
    // Values that need version 1 raise it, but nothing lowers it again. Measuring leaves Version
    // alone, as GetSize is const. The width of the time fields follows from the version, so it
    // must be settled before them.
    uint8_t version = !stream.Reading() && NeedsVersion1() ? 1 : Version;
    stream.Fields(version, Flags);
    if (!stream.Measuring()) Version = version;
    stream.UseLongFields(version == 1);
}

void QuickTimeAtomStandardToModificationTime::TransferHeader(AtomStream& stream) {
    QuickTimeAtomStandardToFlags::TransferHeader(stream);
    stream.ShortOrLong(CreationTime);
    stream.ShortOrLong(ModificationTime);
}

void PayloadAtom::Transfer(AtomStream& stream) {
    stream.Rest(Data);
}

// An empty span only asks for the size; one that is too small gets nothing copied.
Answer<uint64_t> PayloadAtom::CopyPayload(std::span<uint8_t> out) const {
    if (out.empty()) return Data.size();
    if (out.size() < Data.size()) return AtomResult::NotFound;
    std::ranges::copy(Data, out.begin());
    return Data.size();
}

AtomResult UnparsedAtom::Accept(const AtomHeader& header) const {
    return header.HasZeroSize() ? AtomResult::ZeroSize : AtomResult::Success;
}

FreeAtom::FreeAtom(uint64_t totalSize) : QuickTimeAtom("free"_cc) {
    Size = totalSize;
    // The minimum stops the subtraction from wrapping: 100 bytes leave 92, and 4 leave 0.
    PayloadSize = totalSize - std::min<uint64_t>(totalSize, HeaderLength(totalSize));
}

void FreeAtom::Transfer(AtomStream& stream) {
    constexpr uint64_t kBlockSize = 256;
    if (stream.Measuring()) return stream.Zeros(PayloadSize);
    for (uint64_t done = 0; done < PayloadSize && stream.Ok(); done += kBlockSize) {
        stream.Zeros(std::min(PayloadSize - done, kBlockSize));
    }
}

AtomResult MdatAtomPrefix::Write(ByteCursor& cursor) {
    // Only the header is written, so Size must have been set before, header included.
    return Size == 0 ? AtomResult::CountMismatch : WriteSizeAndType(cursor);
}

uint64_t MdatAtomPrefix::SizeFor(uint64_t payloadSize) {
    return AtomSizeFor(payloadSize);
}

AtomResult FtypAtom::Write(ByteCursor& cursor) {
    if (MajorBrand == 0) MajorBrand = kQuickTimeBrand;
    if (CompatibleBrands.empty()) CompatibleBrands.push_back(kQuickTimeBrand);
    return ModelledAtom::Write(cursor);
}

void FtypAtom::Transfer(AtomStream& stream) {
    stream.Fields(MajorBrand, MinorVersion);
    stream.RestAsList(CompatibleBrands);
    // Write adds a brand to an empty list, but measuring may not, so its four bytes are counted
    // here to keep the two equal.
    if (stream.Measuring() && CompatibleBrands.empty()) stream.Zeros(sizeof kQuickTimeBrand);
}

Bytes Serialize(QuickTimeAtom& atom) {
    Bytes bytes(atom.GetSize());
    ByteCursor cursor = ByteCursor::ForWriting(bytes);
    if (Failed(atom.Write(cursor))) bytes.clear();
    return bytes;
}

std::string TextOf(std::span<const uint8_t> bytes) {
    // Stops at the first zero byte, or at the end when there is none.
    return {bytes.begin(), std::ranges::find(bytes, 0)};
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
