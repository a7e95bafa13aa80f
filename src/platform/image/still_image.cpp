/*
 * Reads JPEG and PNG files into BGRA pixels, or only their format and size. Both public functions
 * go through `Read`, which picks a decoder by the file's first bytes. The decoder parses the
 * header, has `Prepare` check the size and make room, and goes on to the pixels only if they are
 * wanted. Damage that lies beyond the header therefore shows up in `DecodeStill` alone.
 */
#include "platform/image/still_image.h"

#include <memory>

#include <png.h>
#include <turbojpeg.h>

namespace ZARN::Platform {
namespace {

// At four bytes a pixel, this holds the pixel buffer to 1 GiB.
constexpr uint64_t kMostPixels = 1U << 28;

enum class Depth { Header, Pixels };

/// The image that a header announces, with room for its pixels if they are wanted.
std::optional<StillImage> Prepare(StillFormat format, uint32_t width, uint32_t height,
                                  Depth depth) {
    // Widened first: in 32 bits, 65536 by 65536 would wrap to 0.
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels == 0 || pixels > kMostPixels) return std::nullopt;
    return StillImage{format, width, height,
                      std::vector<uint8_t>(depth == Depth::Pixels ? 4 * pixels : 0)};
}

std::optional<StillImage> ReadJpeg(std::span<const uint8_t> file, Depth depth) {
    const std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), tjDestroy);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorSpace = 0;
    if (!decoder || tjDecompressHeader3(decoder.get(), file.data(), file.size(), &width, &height,
                                        &subsampling, &colorSpace) != 0) {
        return std::nullopt;
    }
    std::optional<StillImage> image = Prepare(StillFormat::Jpeg, width, height, depth);
    if (!image || depth == Depth::Header) return image;

    // A file that is cut short only draws a warning.
    const int result =
        tjDecompress2(decoder.get(), file.data(), file.size(), image->bgra.data(), width, 0, height,
                      TJPF_BGRA, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
    // `TJFLAG_STOPONWARNING` makes a warning count as failure here, so a partly decoded picture is
    // dropped.
    if (result != 0) return std::nullopt;
    return image;
}

std::optional<StillImage> ReadPng(std::span<const uint8_t> file, Depth depth) {
    png_image png{.version = PNG_IMAGE_VERSION};
    // Frees libpng's state on the early returns too, where `png_image_finish_read` is not reached.
    const std::unique_ptr<png_image, decltype(&png_image_free)> release(&png, png_image_free);
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return std::nullopt;
    std::optional<StillImage> image = Prepare(StillFormat::Png, png.width, png.height, depth);
    if (!image || depth == Depth::Header) return image;

    png.format = PNG_FORMAT_BGRA;
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // Or 16-bit samples would be taken for linear light.
    // A stride of 0 means rows without padding, which matches the size that `Prepare` allocated.
    if (!png_image_finish_read(&png, nullptr, image->bgra.data(), 0, nullptr)) return std::nullopt;
    return image;
}

std::optional<StillImage> Read(std::span<const uint8_t> file, Depth depth) {
    if (file.empty()) return std::nullopt;
    // Whatever lacks the PNG signature is tried as JPEG, and the header parser there turns other
    // formats away.
    return png_sig_cmp(file.data(), 0, file.size()) == 0 ? ReadPng(file, depth)
                                                         : ReadJpeg(file, depth);
}

}  // namespace

std::optional<StillImage> ReadStillHeader(std::span<const uint8_t> file) {
    return Read(file, Depth::Header);
}

std::optional<StillImage> DecodeStill(std::span<const uint8_t> file) {
    return Read(file, Depth::Pixels);
}

}  // namespace ZARN::Platform
