/*
 * Transfers the movie's user data: each camera atom goes to its own member and the remaining
 * children to `OtherAtoms`.
 */
#include "movie/atoms/user_data.h"

#include <algorithm>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

void KavriFirmwareAtom::Transfer(AtomStream& stream) {
    stream.RestAsText(FirmwareVersion);
}

std::span<const uint32_t> KavriKeymarkTagAtom::TagsInUse() const {
    // `Count` is public and may exceed the slots, which `first` must not.
    return std::span(Tags).first(std::min(Count, kSlots));
}

void KavriKeymarkTagAtom::Transfer(AtomStream& stream) {
    stream.Fields(Count);
    if (!stream.Reading()) return stream.Fields(Tags);

    Count = std::min(Count, kSlots);
    Tags = {};
    const uint64_t present = std::min<uint64_t>(stream.Remaining() / sizeof(uint32_t), kSlots);
    // The count is cut to 100 before this test. A count of 3 fails with two words left; with five,
    // all five are read and the other slots stay 0.
    stream.Require(Count <= present);
    for (uint32_t& tag : std::span(Tags).first(present)) stream.Fields(tag);
}

void UserDataAtom::Transfer(AtomStream& stream) {
    stream.Last(Firmware);
    stream.Last(KTLM);
    stream.Last(CameraID);
    stream.Last(CameraSettings);
    stream.Last(CameraLens);
    stream.Last(CameraLens2);
    stream.Last(CameraFOV);
    stream.Last(CameraQRID);
    stream.Last(CameraQSID);
    stream.Last(KeymarkTags);
    stream.Last(MediaUniqueId);
    stream.Others(OtherAtoms);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
