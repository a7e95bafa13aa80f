// Pictures in system memory: converting, comparing and saving them. None of this shares code with
// the library, so that the one can check the other.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/gpu/formats.h"
#include "support/files.h"

namespace ZARN::Testing {

using Rgb = std::array<uint8_t, 3>;

struct Picture {
    Picture() = default;
    Picture(uint32_t width, uint32_t height, Rgb fill = {})
        : width(width), height(height), pixels(size_t{width} * height, fill) {}

    Rgb& At(uint32_t x, uint32_t y) { return pixels[size_t{y} * width + x]; }
    const Rgb& At(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }

    bool operator==(const Picture&) const = default;

    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgb> pixels;  ///< From the top left.
};

// Rows and planes are packed without padding. NV12 needs an even width and height.
Bytes ToBgra(const Picture& picture);
Picture FromBgra(std::span<const uint8_t> bgra, uint32_t width, uint32_t height);
Bytes ToNv12(const Picture& picture, const ColorSpace& colorSpace = {});
Picture FromNv12(std::span<const uint8_t> nv12, uint32_t width, uint32_t height,
                 const ColorSpace& colorSpace = {});

/// In decibels, over all three channels; 0 if the sizes differ.
double Psnr(const Picture& a, const Picture& b);
/// The most that any channel of any pixel differs by; 255 if the sizes differ.
int LargestDifference(const Picture& a, const Picture& b);

Bytes EncodePng(const Picture& picture);
Bytes EncodeJpeg(const Picture& picture);
void WritePng(const std::filesystem::path& path, const Picture& picture);

}  // namespace ZARN::Testing
