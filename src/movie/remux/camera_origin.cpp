#include "movie/remux/camera_origin.h"

#include <algorithm>

namespace ZARN::Movie {
namespace {

constexpr std::string_view kCameraName = "Kavri";
constexpr size_t kSearchedNameLength = 63;

bool HasCodeAt(std::span<const uint8_t> bytes, uint64_t offset, FourCC code) {
    ByteCursor cursor = ByteCursor::ForReading(bytes);
    FourCC found = 0;
    return cursor.Seek(offset) && cursor.Read(found) && found == code;
}

/// Cuts the cursor to the payload of the first of its atoms that has this type.
bool EnterChild(ByteCursor& cursor, FourCC type) {
    for (AtomWalk walk(cursor); walk.Next();) {
        if (walk.Type() != type) continue;
        cursor = walk.Payload();
        return true;
    }
    return false;
}

/// `meta` is that atom's payload: a version and flags, a handler, and then the list of items.
std::optional<std::string> FindEncodingTool(std::span<const uint8_t> meta) {
    constexpr uint64_t kHandlerType = 8;
    constexpr uint64_t kHandlerSubtype = 20;
    constexpr uint64_t kEarliestListType = 32;
    constexpr uint32_t kUtf8 = 1;

    if (!HasCodeAt(meta, kHandlerType, "hdlr"_cc) || !HasCodeAt(meta, kHandlerSubtype, "mdir"_cc)) {
        return std::nullopt;
    }
    // Writers disagree on the handler's length, so the list is searched for.
    uint64_t listType = kEarliestListType;
    while (listType < meta.size() && !HasCodeAt(meta, listType, "ilst"_cc)) ++listType;

    ByteCursor cursor = ByteCursor::ForReading(meta);
    uint32_t valueType = 0;
    uint32_t locale = 0;
    const bool found = cursor.Seek(listType + sizeof(FourCC)) && EnterChild(cursor, "\xA9too"_cc) &&
                       EnterChild(cursor, "data"_cc) && cursor.Read(valueType) &&
                       valueType == kUtf8 && cursor.Read(locale);
    return found ? std::optional(TextOf(cursor.Unread())) : std::nullopt;
}

/// As it was read, or as it will be written.
bool HasPayload(const QuickTimeAtom& atom) {
    return std::max(atom.Size, atom.GetSize()) > kShortHeaderLength;
}

}  // namespace

Answer<bool, MovieResult> IsCameraOrigin(const QuickTimeFile& file) {
    const TrackAtom* video = file.movie.FindTrack(kVideoMedia, 0);
    if (!video) return AsModelError(AtomResult::NotFound);
    const std::string name = video->Media.HandlerReference->ComponentName();
    if (name.empty()) return AsModelError(AtomResult::InvalidState);
    if (name.substr(0, kSearchedNameLength).find(kCameraName) != std::string::npos) return true;

    const std::optional<UserDataAtom>& userData = file.movie.UserData;
    if (!userData) return false;
    if (userData->Firmware && HasPayload(*userData->Firmware)) return true;
    const auto meta = userData->OtherAtoms.find("meta"_cc);
    return meta != userData->OtherAtoms.end() && FindEncodingTool(meta->second.Data) == kCameraName;
}

}  // namespace ZARN::Movie
