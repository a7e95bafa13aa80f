/*
 * Reads, writes and measures the entries that describe a track's samples. Each class lists its
 * fields once in `Transfer`, and the stream decides which of the three happens, so sizes and
 * layouts cannot drift apart. The media kind of the enclosing atom selects the class of its
 * entries. That atom can instead hold its content as raw bytes, which then take the place of the
 * entries when it is written.
 */
#include "movie/atoms/sample_description.h"

#include <limits>

#include "movie/atoms/atom_stream.h"
#include "movie/atoms/sound_description.h"
#include "movie/atoms/video_description.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

Polymorphic<SampleDescriptionOD> MakeDescription(FourCC mediaKind) {
    switch (mediaKind) {
        case kVideoMedia: return VideoSampleDescription();
        case kSoundMedia: return SoundSampleDescription();
        case kTextMedia: return TextSampleDescription();
        case kTimecodeMedia: return TimeCodeSampleDescription();
        case kMetadataMedia: return KavriMetadataSampleDescription();
        // The empty result marks a kind without a description class;
        // `SampleDescriptionAtom::Transfer` refuses to read such an atom.
        default: return {};
    }
}

/// ODHD movies have their colour indices behind the entry that they belong to.
std::optional<ColorAtom> FindStrayColor(const Bytes& behindEntries) {
    ByteCursor cursor = ByteCursor::ForReading(behindEntries);
    ColorAtom color;
    // Bytes that are no colour atom are not an error, as anything may follow the entries.
    if (Failed(color.Parse(cursor)) || color.ColorParamType != ColorAtom::kIndices) {
        return std::nullopt;
    }
    return color;
}

}  // namespace

void SampleDescriptionOD::TransferAll(AtomStream& stream) {
    stream.Fields(Size, DataFormat, Reserved, DataReferenceIndex);
    Transfer(stream);
}

AtomResult SampleDescriptionOD::Parse(ByteCursor& cursor) {
    uint32_t size = 0;
    // The size is read through a limited copy, so `cursor` stays at the start of the entry, where
    // `TransferAll` reads the size again. It moves only on success, and then by the whole entry,
    // even if some of its bytes were not read.
    if (!cursor.Limit(sizeof size).Read(size) || size > cursor.Remaining()) {
        return AtomResult::Malformed;
    }
    ByteCursor entry = cursor.Limit(size);
    AtomStream stream = AtomStream::ToRead(entry);
    TransferAll(stream);
    if (stream.Ok()) cursor.Skip(size);
    return stream.Result();
}

AtomResult SampleDescriptionOD::Write(ByteCursor& cursor) {
    // Has to come first, because the size is the first field written.
    Size = static_cast<uint32_t>(GetSize());
    AtomStream stream = AtomStream::ToWrite(cursor);
    TransferAll(stream);
    return stream.Result();
}

uint64_t SampleDescriptionOD::GetSize() const {
    AtomStream stream = AtomStream::ToMeasure();
    const_cast<SampleDescriptionOD&>(*this).TransferAll(stream);  // measuring changes nothing
    return stream.Measured();
}

void TextSampleDescription::Transfer(AtomStream& stream) {
    stream.Fields(DisplayFlags, TextJustification, BackgroundColor, DefaultTextBox, Reserved0,
                  FontNumber, FontFace, Reserved1, Reserved2, ForegroundColor);
    stream.RestAsText(TextName);
}

NameAtom::NameAtom(std::string_view name) : ModelledAtom("name"_cc, TypeCheck::Any) {
    SetName(name);
}

void NameAtom::SetName(std::string_view name) {
    Name = std::string(name.substr(0, std::numeric_limits<uint16_t>::max()));
    Length = static_cast<uint16_t>(Name.size());
}

void NameAtom::Transfer(AtomStream& stream) {
    stream.Fields(Length, Language);
    stream.RestAsText(Name);
}

void TimeCodeSampleDescription::Transfer(AtomStream& stream) {
    stream.Fields(Reserved2, Flags, TimeScale, FrameDuration, NumberOfFrames, Reserved3);
    stream.First(Name);
    // The stored length may count zero bytes behind the name, which are not kept.
    if (stream.Reading() && Name) Name->SetName(Name->Name);
}

void SampleDescriptionAtom::ClearEntries() {
    Entries.clear();
    verbatim.reset();
}

AtomResult SampleDescriptionAtom::SetVerbatim(std::span<const uint8_t> atom) {
    ByteCursor cursor = ByteCursor::ForReading(atom);
    // A separate atom takes the header, so malformed input leaves this one unchanged.
    SampleDescriptionAtom header(MediaKind);
    if (Failed(header.ReadHeader(cursor, Type)) || header.Size != atom.size()) {
        return AtomResult::Malformed;
    }
    *this = header;
    // Must follow the assignment, which replaces all members, this one included.
    verbatim.emplace(cursor.Unread().begin(), cursor.Unread().end());
    return AtomResult::Success;
}

void SampleDescriptionAtom::Transfer(AtomStream& stream) {
    if (stream.Reading()) {
        ClearEntries();
        stream.Require(static_cast<bool>(MakeDescription(MediaKind)));
    }
    // Reading has just cleared the raw bytes, so this is reached with them only when writing or
    // measuring.
    if (verbatim) return stream.Rest(*verbatim);
    stream.CountedChildren(
        Entries, [&] { return MakeDescription(MediaKind); },
        [&](Polymorphic<SampleDescriptionOD>& entry) { stream.Next(*entry); });
    if (!stream.Reading() || !stream.Ok() || Entries.empty()) return;

    if (auto* video = dynamic_cast<VideoSampleDescription*>(Entries.back().Get())) {
        Bytes behind;
        stream.Rest(behind);
        // Colour found behind the entries goes to the last one, and never replaces a colour of its
        // own.
        if (!video->Color) video->Color = FindStrayColor(behind);
    }
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
