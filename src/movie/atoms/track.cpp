/*
 * Reads, writes and builds a track with its header, edit, references and media. Each `Transfer`
 * serves both directions: its calls list the fields and children, and `stream.Reading()` guards
 * the steps that belong to one direction. The setters of `TrackAtom` find or create the part they
 * need before they change it, and report through `AtomResult`.
 */
#include "movie/atoms/track.h"

#include <algorithm>
#include <utility>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

void TrackHeaderAtom::Transfer(AtomStream& stream) {
    stream.Fields(TrackID, Reserved1);
    stream.ShortOrLong(Duration);
    stream.Fields(Reserved2, Layer, AlternateGroup, Volume, Reserved3, Matrix, Width, Height);
}

void EditAtom::Transfer(AtomStream& stream) {
    stream.First(EditList);
}

AtomResult EditAtom::SetEditAt(uint64_t trackDuration, uint64_t mediaTime) {
    if (!EditList) EditList.emplace();
    return EditList->AddEntry(trackDuration, static_cast<int64_t>(mediaTime), 1);
}

void TrackReferenceTypeAtom::Transfer(AtomStream& stream) {
    stream.RestAsList(TrackIDs);
}

void TrackReferenceAtom::Transfer(AtomStream& stream) {
    if (!stream.Reading()) return stream.Each(TrackReferenceTypes);
    TrackReferenceTypes.clear();
    // A tail too short for a header ends the loop. A child is appended before it is read, so one
    // that fails stays as the last list.
    while (stream.Ok() && stream.Remaining() >= kShortHeaderLength) {
        stream.Next(TrackReferenceTypes.emplace_back());
    }
}

void TrackReferenceAtom::AddReference(FourCC type, uint32_t trackId) {
    const auto found = std::ranges::find(TrackReferenceTypes, type, &QuickTimeAtom::Type);
    auto& list =
        found != TrackReferenceTypes.end() ? *found : TrackReferenceTypes.emplace_back(type);
    list.TrackIDs.push_back(trackId);
}

std::optional<uint32_t> TrackReferenceAtom::FindReference(FourCC type) const {
    for (const TrackReferenceTypeAtom& list : TrackReferenceTypes) {
        // An empty list does not end the search, as a later list of the same type can still
        // answer.
        if (list.Type == type && !list.TrackIDs.empty()) return list.TrackIDs.front();
    }
    return std::nullopt;
}

AtomResult UUIDAtom::Parse(ByteCursor& cursor) {
    const Answer<AtomHeader> header = PeekAtomHeader(cursor);
    // Only a size that overruns the cursor is handled below, such as 100 with 40 bytes left.
    if (!header || header->size <= cursor.Remaining()) return PayloadAtom::Parse(cursor);
    // Must precede the skip, while the cursor is still at the atom's first byte.
    TakeHeader(*header, cursor.Position());
    Data.clear();
    cursor.Skip(header->length);
    return AtomResult::Malformed;
}

void UUIDAtom::Transfer(AtomStream& stream) {
    PayloadAtom::Transfer(stream);
    if (stream.Reading()) FormatHex();
}

void UUIDAtom::FormatHex() {
    constexpr size_t kIdentifierSize = 16;
    constexpr std::string_view kDigits = "0123456789abcdef";

    // Shorter data leaves `UUIDStr` as it was, not empty.
    if (Data.size() < kIdentifierSize) return;
    UUIDStr.clear();
    for (const uint8_t byte : std::span(Data).first(kIdentifierSize)) {
        // High digit first: 63 gives 3 and 15, so `3f`.
        UUIDStr += {kDigits[byte / 16], kDigits[byte % 16]};
    }
}

void MediaHeaderAtom::Transfer(AtomStream& stream) {
    stream.Fields(TimeScale);
    stream.ShortOrLong(Duration);
    stream.Fields(Language, Quality);
}

void MediaAtom::Transfer(AtomStream& stream) {
    stream.Required(MediaHeader);
    stream.First(HandlerReference);
    if (stream.Reading()) {
        // The handler must be read before this, since its subtype chooses the class. Without a
        // handler or a `minf` the kind is 0.
        const bool present = HandlerReference && stream.HasChild("minf"_cc);
        MediaInformation = MakeMediaInformation(present ? HandlerReference->ComponentSubtype : 0);
    }
    if (MediaInformation) stream.Required(*MediaInformation);
}

void TrackAtom::Transfer(AtomStream& stream) {
    stream.Required(TrackHeader);
    stream.Required(Media);
    stream.First(Edit);
    stream.First(TrackReference);
    stream.First(UUID);
}

TrackAtom TrackAtom::Empty(uint32_t trackId, FourCC mediaKind, DataReferenceKind reference) {
    TrackAtom track(trackId);
    track.Media.HandlerReference.emplace(mediaKind);

    Polymorphic<MediaInformationAtom>& information = track.Media.MediaInformation;
    information = MakeMediaInformation(mediaKind);
    // The dereferences below need an object, whatever the kind.
    if (!information) information = BaseMediaInformationAtom(mediaKind);
    information->DataInformation.emplace().DataReferenceList.AddDataReference(reference);
    information->SampleTable.emplace(mediaKind).TimeToSample.emplace();
    return track;
}

FourCC TrackAtom::MediaKind() const {
    return Media.HandlerReference ? Media.HandlerReference->ComponentSubtype : 0;
}

const SampleTableAtom* TrackAtom::SampleTable() const {
    const MediaInformationAtom* information = Media.MediaInformation.Get();
    return information && information->SampleTable ? &*information->SampleTable : nullptr;
}

SampleTableAtom* TrackAtom::SampleTable() {
    // Without `as_const` this would call itself. The cast is valid because this object is not
    // const.
    return const_cast<SampleTableAtom*>(std::as_const(*this).SampleTable());
}

AtomResult TrackAtom::SetSampleDescriptions(const SampleDescriptionAtom& source) {
    SampleTableAtom* table = SampleTable();
    // A sample table implies media information, so testing it first keeps the dereference off a
    // null pointer.
    if (!table || Failed(Media.MediaInformation->CheckSupported()))
        return AtomResult::NotApplicable;
    table->SampleDescriptions = source;
    return AtomResult::Success;
}

AtomResult TrackAtom::SetEdit(uint64_t trackDuration, uint64_t mediaTime) {
    if (!Edit) Edit.emplace();
    const AtomResult result = Edit->SetEditAt(trackDuration, mediaTime);
    // A refused edit leaves the header's duration alone. The two times differ in scale: at 600 a
    // second in the movie and 30000 in the media, two seconds shown from second one are 1200 and
    // 30000.
    if (!Failed(result)) TrackHeader.Duration = trackDuration;
    return result;
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
