#pragma once

#include <optional>

#include "movie/atoms/media_information.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

class TrackHeaderAtom final : public QuickTimeAtomStandardToModificationTime {
public:
    // The flags.
    static constexpr uint8_t kEnabled = 1;
    static constexpr uint8_t kInMovie = 2;
    static constexpr uint8_t kInPreview = 4;
    static constexpr uint8_t kInPoster = 8;

    explicit TrackHeaderAtom(uint32_t trackId = 0)
        : QuickTimeAtomStandardToModificationTime("tkhd"_cc,
                                                  kEnabled | kInMovie | kInPreview | kInPoster),
          TrackID(trackId) {}

    uint32_t TrackID;
    uint32_t Reserved1 = 0;
    uint64_t Duration = 0;  ///< In the movie's time scale.
    uint64_t Reserved2 = 0;
    uint16_t Layer = 0;
    uint16_t AlternateGroup = 0;
    uint16_t Volume = kOne8_8;
    uint16_t Reserved3 = 0;
    DisplayMatrix Matrix = kIdentityMatrix;
    uint32_t Width = 0;  ///< 16.16.
    uint32_t Height = 0;

private:
    void Transfer(AtomStream& stream) override;
    bool NeedsVersion1() const override { return HasLongTimes() || Duration > kMax32; }
};

class EditAtom final : public ModelledAtom {
public:
    EditAtom() : ModelledAtom("edts"_cc) {}

    // These add the only edit; `Unavailable` when there is one.
    [[nodiscard]] AtomResult SetEdit(uint64_t trackDuration) { return SetEditAt(trackDuration, 0); }
    [[nodiscard]] AtomResult SetEditAt(uint64_t trackDuration, uint64_t mediaTime);

    std::optional<EditListAtom> EditList;

private:
    void Transfer(AtomStream& stream) override;
};

/// Its type is the kind of reference.
class TrackReferenceTypeAtom final : public ModelledAtom {
public:
    explicit TrackReferenceTypeAtom(FourCC referenceType = 0)
        : ModelledAtom(referenceType, TypeCheck::Any) {}

    std::vector<uint32_t> TrackIDs;

private:
    void Transfer(AtomStream& stream) override;
};

class TrackReferenceAtom final : public ModelledAtom {
public:
    TrackReferenceAtom() : ModelledAtom("tref"_cc) {}

    void AddReference(FourCC type, uint32_t trackId);
    /// The first track that is referred to as `type`.
    std::optional<uint32_t> FindReference(FourCC type) const;

    std::vector<TrackReferenceTypeAtom> TrackReferenceTypes;

private:
    void Transfer(AtomStream& stream) override;
};

/// Its `Data` begins with an identifier of 16 bytes.
class UUIDAtom final : public PayloadAtom {
public:
    explicit UUIDAtom(Bytes data = {}) : PayloadAtom("uuid"_cc, TypeCheck::Any, std::move(data)) {
        FormatHex();
    }

    /// A payload that is cut short leaves no `Data`, and the cursor behind the header.
    AtomResult Parse(ByteCursor& cursor) override;

    /// Sets `UUIDStr`, if `Data` is long enough.
    void FormatHex();

    std::string UUIDStr;  ///< The identifier as 32 lower-case hexadecimal digits.

private:
    void Transfer(AtomStream& stream) override;
};

class MediaHeaderAtom final : public QuickTimeAtomStandardToModificationTime {
public:
    MediaHeaderAtom() : QuickTimeAtomStandardToModificationTime("mdhd"_cc) {}

    uint32_t TimeScale = 0;  ///< Units in a second.
    uint64_t Duration = 0;
    uint16_t Language = 0;
    uint16_t Quality = 0;

private:
    void Transfer(AtomStream& stream) override;
    bool NeedsVersion1() const override { return HasLongTimes() || Duration > kMax32; }
};

class MediaAtom final : public ModelledAtom {
public:
    MediaAtom() : ModelledAtom("mdia"_cc) {}

    MediaHeaderAtom MediaHeader;
    std::optional<HandlerReferenceAtom> HandlerReference;
    /// Of the class that the handler chooses. It is not read for a kind that is not modelled.
    Polymorphic<MediaInformationAtom> MediaInformation;

private:
    void Transfer(AtomStream& stream) override;
};

/// Children of other types than these are dropped.
class TrackAtom final : public ModelledAtom {
public:
    explicit TrackAtom(uint32_t trackId = 0) : ModelledAtom("trak"_cc), TrackHeader(trackId) {}

    /// A track whose samples are in the movie's own file, with no description and no samples yet.
    static TrackAtom Empty(uint32_t trackId, FourCC mediaKind,
                           DataReferenceKind reference = DataReferenceKind::Alias);

    /// 0 without a handler.
    FourCC MediaKind() const;
    // Null when there is none.
    const SampleTableAtom* SampleTable() const;
    SampleTableAtom* SampleTable();

    /// `NotApplicable` unless this is a video or sound track with a sample table.
    [[nodiscard]] AtomResult SetSampleDescriptions(const SampleDescriptionAtom& source);
    /// Adds the track's only edit and sets the header's duration; `Unavailable` when it has one.
    [[nodiscard]] AtomResult SetEdit(uint64_t trackDuration, uint64_t mediaTime);

    TrackHeaderAtom TrackHeader;
    MediaAtom Media;
    std::optional<EditAtom> Edit;
    std::optional<TrackReferenceAtom> TrackReference;
    std::optional<UUIDAtom> UUID;

private:
    void Transfer(AtomStream& stream) override;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
