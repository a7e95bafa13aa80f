/*
 * Reads and lays out the movie atom, and answers questions that first need a track to be chosen. A
 * track is named by its media kind and by `n`, which counts from 0 among the tracks of that kind.
 * To find a sample, `FindTrack` turns that pair into a track, and `Locate` then calls the given
 * method on its media information.
 */
#include "movie/atoms/movie_atom.h"

#include <algorithm>
#include <utility>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

/// A search by name looks no further into a handler's name.
constexpr size_t kSearchedNameLength = 511;

Answer<SampleLocation> Locate(const TrackAtom* track,
                              Answer<SampleLocation> (MediaInformationAtom::*locate)(uint64_t)
                                  const,
                              uint64_t sample) {
    // A missing track and a track without media information give different errors, so a caller can
    // tell them apart.
    if (!track) return AtomResult::NotFound;
    if (!track->Media.MediaInformation) return AtomResult::NotApplicable;
    return (*track->Media.MediaInformation.*locate)(sample);
}

}  // namespace

void MovieHeaderAtom::Transfer(AtomStream& stream) {
    stream.Fields(TimeScale);
    stream.ShortOrLong(Duration);
    stream.Fields(PreferredRate, PreferredVolume, Reserved, Matrix, PreviewTime, PreviewDuration,
                  PosterTime, SelectionTime, SelectionDuration, CurrentTime, NextTrackNumber);
}

void MovieAtom::Transfer(AtomStream& stream) {
    stream.Last(MovieHeader);
    stream.Each(Tracks);
    stream.LastOrKept(UserData);
    stream.Others(OtherAtoms);
}

AtomResult MovieAtom::Parse(ByteCursor& cursor) {
    AtomWalk self(cursor);
    const AtomResult result = ModelledAtom::Parse(cursor);
    // A movie that parses but has no tracks is still refused, as `Malformed`.
    if (Failed(result) || !Tracks.empty()) return result;

    self.Next();
    AtomWalk children(self.Payload());
    while (children.Next()) continue;
    // Leaves the cursor where the walk over the children stopped.
    cursor.Seek(children.Position());
    return AtomResult::Malformed;
}

Answer<uint32_t> MovieAtom::FindTrackIndex(FourCC mediaKind, uint32_t n) const {
    for (uint32_t index = 0; index < Tracks.size(); ++index) {
        // `n` goes down only on a track of the right kind, because `&&` skips the rest otherwise.
        // With video, sound, sound and `n` = 1, index 1 lowers `n` to 0 and index 2 is returned.
        if (Tracks[index].MediaKind() == mediaKind && n-- == 0) return index;
    }
    return AtomResult::NotFound;
}

Answer<uint32_t> MovieAtom::FindMetadataTrack(uint32_t n) const {
    return FindTrackIndex(kMetadataMedia, n);
}

const TrackAtom* MovieAtom::FindTrack(FourCC mediaKind, uint32_t n) const {
    const Answer<uint32_t> index = FindTrackIndex(mediaKind, n);
    return index ? &Tracks[*index] : nullptr;
}

TrackAtom* MovieAtom::FindTrack(FourCC mediaKind, uint32_t n) {
    return const_cast<TrackAtom*>(std::as_const(*this).FindTrack(mediaKind, n));
}

uint32_t MovieAtom::CountTracks(FourCC mediaKind) const {
    return static_cast<uint32_t>(std::ranges::count(Tracks, mediaKind, &TrackAtom::MediaKind));
}

// The numbers returned count metadata tracks only, so they suit `FindTrack(kMetadataMedia, n)` and
// are not indices into `Tracks`.
std::vector<uint32_t> MovieAtom::FindMetadataTracksByName(std::string_view name) const {
    std::vector<uint32_t> found;
    uint32_t n = 0;
    for (const TrackAtom& track : Tracks) {
        if (track.MediaKind() != kMetadataMedia) continue;
        const std::string handlerName = track.Media.HandlerReference->ComponentName();
        // The whole match must lie within the part searched. An empty `name` matches every
        // metadata track.
        if (handlerName.substr(0, kSearchedNameLength).find(name) != std::string::npos) {
            found.push_back(n);
        }
        ++n;
    }
    return found;
}

Answer<uint32_t> MovieAtom::FindTimecodeTrack() const {
    const TrackAtom* video = FindTrack(kVideoMedia, 0);
    if (!video || !video->TrackReference) return AtomResult::NotApplicable;
    // Only the first video track is asked. Without a timecode reference `id` is empty and equals
    // no track's ID, so the loop finds nothing.
    const std::optional<uint32_t> id = video->TrackReference->FindReference(kTimecodeMedia);
    for (uint32_t index = 0; index < Tracks.size(); ++index) {
        if (Tracks[index].TrackHeader.TrackID == id) return index;
    }
    return AtomResult::NotApplicable;
}

Answer<SampleLocation> MovieAtom::LocateVideoSample(uint32_t n, uint64_t sample) const {
    return Locate(FindTrack(kVideoMedia, n), &MediaInformationAtom::LocateSample, sample);
}

Answer<SampleLocation> MovieAtom::LocateSoundSample(uint32_t n, uint64_t sample) const {
    return Locate(FindTrack(kSoundMedia, n), &MediaInformationAtom::LocateSoundSample, sample);
}

Answer<SampleLocation> MovieAtom::LocateMetadataSample(uint32_t n, uint64_t sample) const {
    const TrackAtom* track = FindTrack(kMetadataMedia, n);
    // Keeps `Locate` from answering `NotFound`, as it does for a missing video or sound track.
    if (!track) return AtomResult::NotApplicable;
    return Locate(track, &MediaInformationAtom::LocateMetadataSample, sample);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
