#pragma once

#include <optional>
#include <string_view>

#include "movie/atoms/sample_description.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

// The configuration records of H.264 and HEVC.
using AVCCAtom = PayloadAtomOf<"avcC"_cc, TypeCheck::Any>;
using HVCCAtom = PayloadAtomOf<"hvcC"_cc, TypeCheck::Any>;

class PixelAspectAtom final : public ModelledAtom {
public:
    PixelAspectAtom() : ModelledAtom("pasp"_cc) {}

    uint32_t HorizontalSpacing = 1;
    uint32_t VerticalSpacing = 1;

private:
    void Transfer(AtomStream& stream) override;
};

class GammaAtom final : public ModelledAtom {
public:
    GammaAtom() : ModelledAtom("gama"_cc) {}

    uint32_t Gamma = 0x00023333;  ///< 16.16; starts as 2.2.

private:
    void Transfer(AtomStream& stream) override;
};

/// The code points of ITU-T H.273; 1 is BT.709 for all three.
struct ColorParameters {
    uint16_t primaries = 1;
    uint16_t transferFunction = 1;
    uint16_t matrix = 1;

    bool operator==(const ColorParameters&) const = default;
};

class ColorAtom final : public ModelledAtom {
public:
    static constexpr FourCC kIndices = "nclc"_cc;
    static constexpr FourCC kIndicesAndRange = "nclx"_cc;
    static constexpr uint8_t kFullRange = 0x80;

    ColorAtom() : ModelledAtom("colr"_cc) {}

    bool HasIndices() const {
        return ColorParamType == kIndices || ColorParamType == kIndicesAndRange;
    }

    FourCC ColorParamType = kIndices;
    ColorParameters Indices;
    uint8_t RangeFlags = 0;  ///< Only `nclx` has it.
    Bytes Profile;           ///< What the types without indices hold.

private:
    void Transfer(AtomStream& stream) override;
};

class FieldsAtom final : public ModelledAtom {
public:
    FieldsAtom() : ModelledAtom("fiel"_cc) {}

    uint8_t Fields = 1;
    uint8_t Detail = 0;

private:
    void Transfer(AtomStream& stream) override;
};

class ClearApertureAtom final : public ModelledAtom {
public:
    /// Numerator, denominator.
    using Fraction = std::array<uint32_t, 2>;

    ClearApertureAtom() : ModelledAtom("clap"_cc) {}

    Fraction Width = {0, 1};
    Fraction Height = {0, 1};
    Fraction HorizontalOffset = {0, 1};
    Fraction VerticalOffset = {0, 1};

private:
    void Transfer(AtomStream& stream) override;
};

class VideoSampleDescription final : public SampleDescriptionOD {
public:
    VideoSampleDescription() { SetCompressorName("Ondaline HD"); }

    /// Keeps the first 31 characters.
    void SetCompressorName(std::string_view name);
    std::string GetCompressorName() const;

    uint16_t Version = 1;
    uint16_t RevisionLevel = 0;
    FourCC Vendor = "ondl"_cc;
    uint32_t TemporalQuality = 0;
    uint32_t SpatialQuality = 1023;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint32_t HorizontalResolution = 72 * kOne16_16;  ///< Dots an inch.
    uint32_t VerticalResolution = 72 * kOne16_16;
    uint32_t DataSize = 0;
    uint16_t FrameCount = 1;
    std::array<uint8_t, 32> CompressorName = {};  ///< A count byte, then the characters.
    uint16_t Depth = 24;
    int16_t ColorTableID = -1;

    std::optional<ColorAtom> Color;
    // These two are not written beside a `Color` of another type than `nclc`.
    std::optional<PixelAspectAtom> PixelAspect;
    std::optional<FieldsAtom> Fields;
    std::optional<GammaAtom> Gamma;
    std::optional<ClearApertureAtom> ClearAperture;
    // A parse puts these two among the other atoms. Set here, they are written in place of those.
    std::optional<AVCCAtom> AVCC;
    std::optional<HVCCAtom> HVCC;
    UnparsedAtoms OtherAtoms;

private:
    void Transfer(AtomStream& stream) override;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
