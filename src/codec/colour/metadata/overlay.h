// What metadata asks to have drawn over the picture. The codec only stores it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/format/metadata.h"

namespace ZARN::Codec {

struct OverlayStyle {
    uint32_t overlayTag = 0;  ///< The tag whose value is shown, unless `overlayText` is.
    std::string overlayText;
    std::string overlayFont = "Courier New Bold";
    float overlayFontSize = 0.04F;
    uint32_t overlayJustify = 0;
    std::array<float, 4> overlayFontColor = {1, 1, 1, 1};
    std::array<float, 4> overlayBackColor = {0, 0, 0, 1};
    std::array<float, 4> overlayStrokeColor = {0, 0, 0, 1};
    float overlayStrokeWidth = 0;
    /// Pairs of x and y, of which tags set the first.
    std::vector<float> overlayPositions = std::vector<float>(32, -1);
    std::string overlayFormat;  ///< Untrusted: never a format string for printf.
    std::string overlayImage;   ///< Untrusted: never a path to open.
    std::array<float, 2> overlayImageSize{};
    float overlayParallax = 0;
};

struct OverlaySettings {
    OverlayStyle style;
    OverlayStyle snapshot;  ///< `style` when the last display text was added.
    std::array<float, 2> actionSafe = {0.01875F, 0.025F};
    std::array<float, 2> titleSafe = {0.0375F, 0.05F};
    std::array<float, 2> overlaySafe = {0.0375F, 0.05F};
    std::vector<std::string> displayTexts;  ///< Of the present sample: 64 at most, all different.
};

/// The text of a display block, cut to 63 characters.
std::string FormatOverlayText(std::span<const uint8_t> block);

/// Adds the text of a display block to the list, and returns the `OverlayToolFlags` that it names.
uint32_t AddDisplayText(OverlaySettings& settings, std::span<const uint8_t> block);

/// Does nothing for a tag that is not about overlays.
void ApplyOverlayTuple(OverlaySettings& settings, const MetadataTuple& tuple);

/// Copies as many floats as both have, except those that are not finite.
void ReadFloats(const MetadataTuple& tuple, std::span<float> values);

}  // namespace ZARN::Codec
