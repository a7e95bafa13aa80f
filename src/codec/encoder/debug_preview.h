// A small colour picture of the lowpass bands of 4:2:2 channels, for looking into the encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "codec/wavelet/wavelet_image.h"

namespace ZARN::Codec {

struct PreviewSource {
    const WaveletImage& luma;
    const WaveletImage& cr;
    const WaveletImage& cb;
    int shift;  ///< Brings the samples to 8 bits.
};

/// Fills `target` with rows of B, G, R without gaps, from the top: as many whole rows as fit.
void WriteDebugPreview(const PreviewSource& source, std::span<uint8_t> target);

/// Writes "Preview<width>x<height>.ppm" into `folder`, or silently nothing if it cannot.
void WriteDebugPreview(const PreviewSource& source, const std::filesystem::path& folder);

}  // namespace ZARN::Codec
