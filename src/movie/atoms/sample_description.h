// The formats of a track's samples. Video and sound have files of their own.
#pragma once

#include <optional>

#include "movie/atoms/atom.h"
#include "movie/atoms/polymorphic.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

/// One entry of an `stsd`. Not an atom, but read, written and measured by the same rules.
class SampleDescriptionOD {
public:
    explicit SampleDescriptionOD(FourCC format = "ODHD"_cc) : DataFormat(format) {}
    SampleDescriptionOD(const SampleDescriptionOD&) = default;
    SampleDescriptionOD& operator=(const SampleDescriptionOD&) = default;
    virtual ~SampleDescriptionOD() = default;

    [[nodiscard]] AtomResult Parse(ByteCursor& cursor);
    [[nodiscard]] AtomResult Write(ByteCursor& cursor);
    uint64_t GetSize() const;

    // As for an atom.
    void Print(uint32_t depth = 0) const;
    void Dump(std::string* out, uint32_t depth = 0) const;

    void AssignHeader(const SampleDescriptionOD& other) { *this = other; }

    uint32_t Size = 0;
    FourCC DataFormat;
    std::array<uint8_t, 6> Reserved = {};
    uint16_t DataReferenceIndex = 1;

protected:
    /// Lists what follows the fields above.
    virtual void Transfer(AtomStream&) {}

private:
    void TransferAll(AtomStream& stream);
};

class TextSampleDescription final : public SampleDescriptionOD {
public:
    uint32_t DisplayFlags = 0;
    uint32_t TextJustification = 0;
    Color16 BackgroundColor = {};
    std::array<uint16_t, 4> DefaultTextBox = {};  ///< Top, left, bottom, right.
    uint64_t Reserved0 = 0;
    uint16_t FontNumber = 0;
    uint16_t FontFace = 0;
    uint8_t Reserved1 = 0;
    uint16_t Reserved2 = 0;
    Color16 ForegroundColor = {};
    std::string TextName;

private:
    void Transfer(AtomStream& stream) override;
};

/// The name of a timecode's reel.
class NameAtom final : public ModelledAtom {
public:
    explicit NameAtom(std::string_view name = {});

    /// Keeps the first 65,535 bytes of `name`, and sets `Length`.
    void SetName(std::string_view name);

    uint16_t Length = 0;
    uint16_t Language = 0;
    std::string Name;

private:
    void Transfer(AtomStream& stream) override;
};

class TimeCodeSampleDescription final : public SampleDescriptionOD {
public:
    static constexpr uint32_t kDropFrame = 1;
    static constexpr uint32_t kWrapsAfter24Hours = 2;

    TimeCodeSampleDescription() : SampleDescriptionOD(kTimecodeMedia) {}

    uint32_t Reserved2 = 0;
    uint32_t Flags = kWrapsAfter24Hours;
    uint32_t TimeScale = 0;
    uint32_t FrameDuration = 0;
    uint8_t NumberOfFrames = 0;  ///< In a second.
    uint8_t Reserved3 = 0;
    std::optional<NameAtom> Name;

private:
    void Transfer(AtomStream& stream) override;
};

/// Nothing of it is kept but the common fields.
class KavriMetadataSampleDescription final : public SampleDescriptionOD {
public:
    static constexpr FourCC kTelemetryFormat = "ktmd"_cc;

    using SampleDescriptionOD::SampleDescriptionOD;
};

/// The media kind chooses the class of the entries; an unknown kind does not parse. What follows
/// the entries is dropped, except that a video entry without a `colr` takes an `nclc` one from
/// there.
class SampleDescriptionAtom final : public QuickTimeAtomStandardToFlags {
public:
    explicit SampleDescriptionAtom(FourCC mediaKind = 0)
        : QuickTimeAtomStandardToFlags("stsd"_cc), MediaKind(mediaKind) {}

    uint32_t NumberOfEntries() const { return static_cast<uint32_t>(Entries.size()); }
    void ClearEntries();

    /// Drops the entries, and writes `atom`, a whole `stsd`, byte for byte in their place.
    [[nodiscard]] AtomResult SetVerbatim(std::span<const uint8_t> atom);

    // The first entry, or null when there is none of that class.
    template <typename Description>
    const Description* First() const {
        return Entries.empty() ? nullptr : dynamic_cast<const Description*>(Entries.front().Get());
    }
    template <typename Description>
    Description* First() {
        return Entries.empty() ? nullptr : dynamic_cast<Description*>(Entries.front().Get());
    }

    FourCC MediaKind;
    std::vector<Polymorphic<SampleDescriptionOD>> Entries;  ///< None is empty.

private:
    void Transfer(AtomStream& stream) override;

    std::optional<Bytes> verbatim;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
