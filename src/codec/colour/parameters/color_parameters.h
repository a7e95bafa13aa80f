// Everything the image stage knows about how the current clip and frame are to be rendered. Members
// in capitals are named after the metadata tag that sets them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "codec/pixel/color_space.h"

namespace ZARN::Codec {

/// Rows R, G, B of three coefficients and an offset.
using GradeMatrix = std::array<float, 12>;
inline constexpr GradeMatrix kIdentityGradeMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

/// Five radial coefficients, of r to r^5, and a shift of the centre as a fraction of the frame.
using LensPolynomial = std::array<float, 6>;

/// Bits of `ColorParameters::processingFlags`.
namespace ProcessingFlags {
inline constexpr uint32_t kActive = 0x1;
inline constexpr uint32_t kMatrix = 0x2;  ///< Also saturation, gains, exposure and sharpening.
inline constexpr uint32_t kWhiteBalance = 0x4;
inline constexpr uint32_t kLook = 0x8;
inline constexpr uint32_t kGamma = 0x20;      ///< Also contrast.
inline constexpr uint32_t kExplicit = 0x100;  ///< Stages that the word does not list are off.
inline constexpr uint32_t kEyeFraming = 0x200;
inline constexpr uint32_t kOverlays = 0x400;
inline constexpr uint32_t kFraming = 0x800;
inline constexpr uint32_t kFlips = 0x1000;
inline constexpr uint32_t kBasicGrade = kActive | kMatrix | kWhiteBalance;
/// The stages that follow the grade.
inline constexpr uint32_t kPictureStages = kEyeFraming | kOverlays | kFraming | kFlips;
}  // namespace ProcessingFlags

/// Bits of `ColorParameters::frameFlags`.
namespace FrameFlags {
inline constexpr uint32_t kAutoZoom = 0x1;
inline constexpr uint32_t kSwapEyes = 0x2;
}  // namespace FrameFlags

/// Bits of `ColorParameters::displayFlags`.
namespace DisplayFlags {
inline constexpr uint32_t kOverlays = 0x1;
inline constexpr uint32_t kTools = 0x2;
}  // namespace DisplayFlags

/// Bits of `ColorParameters::overlayTools`.
namespace OverlayToolFlags {
inline constexpr uint32_t kHistogram = 2;
inline constexpr uint32_t kWaveform = 4;
inline constexpr uint32_t kVectorscope = 8;
inline constexpr uint32_t kGrid = 16;
}  // namespace OverlayToolFlags

/// What the sample was encoded from.
enum class InputKind : uint32_t { Unknown = 0, Bayer = 1, Rgb = 2, Rgba = 3 };

enum class MatrixSelect : uint32_t { Base = 1, Graded = 2 };

enum class LensType : int32_t {
    None = -1,
    Rectilinear = 0,
    Fisheye = 1,
    Equirectangular = 2,
    Polynomial = 4,
};

/// A rectangle as its four corners, clockwise from the top left: x, y in fractions of the frame.
struct FrameMask {
    std::array<float, 8> corners{};

    float Left() const { return corners[0]; }
    float Top() const { return corners[1]; }
    float Right() const { return corners[2]; }
    float Bottom() const { return corners[7]; }
    bool IsSet() const { return corners != std::array<float, 8>{}; }
};

/// The grade and framing of one eye, or what both have in common. The defaults change nothing.
struct EyeParameters {
    // Stored as the tag's value minus one.
    float contrast = 0;
    float saturation = 0;
    float highlightSaturation = 0;
    float highlightPoint = 0;
    float vignetteStart = 0;
    float vignetteEnd = 0;
    float exposure = 0;
    float ascSaturation = 0;

    float vignetteGain = 0;
    std::array<float, 3> offsets = {0, 0, 0};
    std::array<float, 3> gammas = {1, 1, 1};
    std::array<float, 3> gains = {1, 1, 1};
    std::array<float, 3> whiteBalance = {1, 1, 1};
    float blurSharpen = 0;  ///< Blurs below zero, sharpens above.

    float zoom = 1;
    float eyeZoom = 1;
    float frameZoom = 1;  ///< Derived: the zoom that hides the borders which framing uncovers.
    float horizontalOffset = 0;
    float verticalOffset = 0;
    float rotationOffset = 0;
    float keystone = 0;
    float maskLeft = 0;
    float maskRight = 0;
    float tilt = 0;
    FrameMask frameMask;
};

/// What a reset leaves alone: it describes the clip or the caller's wishes, not a grade.
struct ClipParameters {
    InputKind inputKind = InputKind::Unknown;
    uint32_t inputSubKind = 0;
    std::string timecode;
    std::string lookName;
    std::array<uint8_t, 16> clipGuid{};

    std::string lutExportPath;
    bool lutExportRequest = false;  ///< Cleared once the grade has been exported.

    bool CCRV = false;  ///< Gains, gamma and contrast follow the output curve.
    uint32_t processingFlags = 0;
    uint32_t defaultColorSpace = 0;  ///< From the settings; masks `processingFlags` unless 0.
    uint32_t channelMixValueHigh = 0;
    uint32_t FORC = 0;  ///< Settings and files are read again for every sample.
    uint32_t displayFlags = 0;
    uint32_t TIMB = 0;  ///< The frame rate of `timecode`.

    // Set by the caller and by no tag.
    uint32_t channelWordOverride = 0;  ///< Takes the place of `channelWord` unless 0.
    uint32_t demosaicWord = 0;  ///< Quality in bits 16-19, and for deep formats in bits 20-23.

    // The framing, while the lens warp applies it.
    float meshZoom = 0;
    float meshOffsetX = 0;
    float meshOffsetY = 0;
    float meshOffsetH = 0;
    float meshOffsetR = 0;
    float meshOffsetF = 0;
    FrameMask meshMask;

    uint32_t LSTL = 0;  ///< The lens preset last given.
    LensPolynomial LSRC{};
    LensPolynomial LDST{};
};

struct ColorParameters : ClipParameters {
    /// Above 1 the colour matrix is used, above 4 the white balance as well.
    uint32_t processingLevel = 7;
    GradeMatrix colorMatrix = kIdentityGradeMatrix;
    GradeMatrix baseColorMatrix = kIdentityGradeMatrix;  ///< Without what overrides changed.
    MatrixSelect matrixSelect = MatrixSelect::Graded;

    uint32_t LCRC = 0;         ///< The checksum that names the look; 0 for none.
    uint32_t encodeCurve = 0;  ///< A curve word; 0 for the default of `inputKind`.
    uint32_t decodeCurve = 0;  ///< A curve word; 0 for the same as `encodeCurve`.
    uint32_t presentationCurve = 0;
    ColorSpaceFlags colorSpaceFlags{};
    uint8_t bayerFormat = 0;  ///< The Bayer phase.
    uint32_t DEMO = 0;        ///< Takes the place of the quality in `demosaicWord` unless 0.

    /// Bits 0-7 the eyes wanted, 8-15 the `ChannelMixMode`, 16-31 the stereo flags.
    uint32_t channelWord = 0;
    uint32_t CHFP = 0;  ///< Two bits an eye: mirrored, upside down.

    uint32_t threadLimit = 0;
    uint32_t affinityMask = 0;
    uint32_t IGNR = 0;  ///< The colour files are not read again.
    uint32_t UPLT = 1;  ///< The last decoded frame is published in the settings.
    uint32_t CALI = 0;
    bool databaseReloadPending = true;

    // The framing of the whole picture, in fractions of the frame.
    float OFFX = 0;     ///< Leftwards: the tag's value negated.
    float OFFY = 0;     ///< Downwards.
    float OFFR = 0;     ///< Rotation, anticlockwise.
    float OFFF = 0;     ///< Fisheye angle, in degrees.
    float OFFH = 1;     ///< Horizontal zoom.
    float OFFD = 1;     ///< Stretch of the centre zone against the sides.
    float OFFC = 0.5F;  ///< Middle of the centre zone.
    float OFFW = 0;     ///< Width of the centre zone, in quarters of the frame.
    float SPLT = 0;     ///< Pixels to the left of this are not graded.

    std::array<EyeParameters, 3> eyes;  ///< Common, first eye, second eye.
    uint32_t frameFlags = 0;
    uint32_t overlayTools = 0;

    LensType lensType = LensType::Fisheye;
    uint32_t lensSphere = 0;  ///< 1: the picture is moved on the sphere.
    uint32_t lensFill = 0;    ///< What lies outside the frame is filled from its border.
    bool geoMeshActive = false;

    EyeParameters& Common() { return eyes[0]; }
    const EyeParameters& Common() const { return eyes[0]; }
    /// `eye` is 0 for the first eye and 1 for the second.
    const EyeParameters& Eye(int eye) const { return eyes[1 + eye]; }
    bool Runs(uint32_t stage) const { return (processingFlags & stage) != 0; }
};

/// Returns the grade and the framing to neutral, and keeps the `ClipParameters`.
void ResetColorParameters(ColorParameters& parameters, ColorSpaceFlags colorSpaceFlags);

}  // namespace ZARN::Codec
