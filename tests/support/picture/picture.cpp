/*
 * Converts pictures to and from BGRA and NV12, measures how far two of them differ, and compresses
 * them as PNG or JPEG. Both NV12 directions take their coefficients from the same `YCbCr` model,
 * so with equal colour spaces they undo each other except for rounding and the loss of chroma
 * detail. Both encoders write into a buffer sized beforehand and then shrink it to what was used.
 */
#include "support/picture/picture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <png.h>
#include <turbojpeg.h>

namespace ZARN::Testing {
namespace {

// Adding a half before truncation rounds to nearest. The clamp must come before the cast, since
// converting a float outside the byte's range is undefined: 254.7 becomes 255 and -3 becomes 0.
uint8_t ToByte(float value) {
    return static_cast<uint8_t>(std::clamp(value + 0.5F, 0.0F, 255.0F));
}

// The BT.709 weights below stay in place unless the constructor sees one of the two other
// matrices. In video range luma 0 to 255 maps to 16 to 235, and chroma spans 224 steps about 128.
struct YCbCr {
    explicit YCbCr(const ColorSpace& space)
        : black(space.fullRange ? 0 : 16),
          lumaScale(space.fullRange ? 1 : 219 / 255.0F),
          chromaScale(space.fullRange ? 1 : 224 / 255.0F) {
        if (space.matrix == ColorMatrix::Bt601) red = 0.299F, blue = 0.114F;
        if (space.matrix == ColorMatrix::Bt2020) red = 0.2627F, blue = 0.0593F;
    }

    // The weights add up to 1, so a grey keeps its value as luma and has no colour difference.
    float Luma(float r, float g, float b) const { return red * r + Green() * g + blue * b; }
    float Green() const { return 1 - red - blue; }

    float red = 0.2126F;
    float blue = 0.0722F;
    float black;
    float lumaScale;
    float chromaScale;
};

/// The colour on an even column, halfway between two rows.
std::array<float, 3> ColorAtChromaSite(const Picture& picture, uint32_t x, uint32_t y) {
    // Only column `x` is read, because chroma is sited on the even column itself. Row `y + 1` must
    // exist, which an even height ensures.
    std::array<float, 3> sum{};
    for (const uint32_t row : {y, y + 1}) {
        for (size_t channel = 0; channel < 3; ++channel) {
            sum[channel] += static_cast<float>(picture.At(x, row)[channel]) / 2;
        }
    }
    return sum;
}

}  // namespace

Bytes ToBgra(const Picture& picture) {
    Bytes bgra(picture.pixels.size() * 4, 255);
    for (size_t index = 0; index < picture.pixels.size(); ++index) {
        // Reversing R, G, B gives B, G, R, and the fourth byte keeps the 255 of the fill: {10, 20,
        // 30} becomes 30, 20, 10, 255.
        std::ranges::reverse_copy(picture.pixels[index], &bgra[4 * index]);
    }
    return bgra;
}

Picture FromBgra(std::span<const uint8_t> bgra, uint32_t width, uint32_t height) {
    Picture picture(width, height);
    for (size_t index = 0; index < picture.pixels.size(); ++index) {
        // Alpha is dropped. The span must hold four bytes for each pixel, as the indexing is
        // unchecked.
        picture.pixels[index] = {bgra[4 * index + 2], bgra[4 * index + 1], bgra[4 * index]};
    }
    return picture;
}

Bytes ToNv12(const Picture& picture, const ColorSpace& colorSpace) {
    const YCbCr model(colorSpace);
    // One byte of luma for each pixel, then a Cb and Cr pair for each 2x2 block; `out` runs
    // through both planes without a break.
    Bytes nv12(picture.pixels.size() * 3 / 2);
    uint8_t* out = nv12.data();
    for (const Rgb& pixel : picture.pixels) {
        *out++ = ToByte(model.black + model.lumaScale * model.Luma(pixel[0], pixel[1], pixel[2]));
    }
    for (uint32_t y = 0; y < picture.height; y += 2) {
        for (uint32_t x = 0; x < picture.width; x += 2) {
            const auto [r, g, b] = ColorAtChromaSite(picture, x, y);
            // Blue minus luma is at most 255 * (1 - blue), so dividing by twice that weight limits
            // it to 127.5. Pure blue in video range gives 127.5 * 224 / 255 = 112, thus Cb 240.
            const float luma = model.Luma(r, g, b);
            *out++ = ToByte(128 + model.chromaScale * (b - luma) / (2 - 2 * model.blue));
            *out++ = ToByte(128 + model.chromaScale * (r - luma) / (2 - 2 * model.red));
        }
    }
    return nv12;
}

Picture FromNv12(std::span<const uint8_t> nv12, uint32_t width, uint32_t height,
                 const ColorSpace& colorSpace) {
    const YCbCr model(colorSpace);
    Picture picture(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        const auto lumaRow = nv12.subspan(size_t{y} * width, width);
        // Chroma rows are as long as luma rows and follow them: with a height of 4, picture rows 2
        // and 3 use row 5.
        const auto chromaRow = nv12.subspan(size_t{height + y / 2} * width, width);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t left = x & ~1U;
            // An even column has a chroma sample of its own, so both sides coincide. An odd one
            // averages its neighbours: column 3 uses 2 and 4. The last column has no right
            // neighbour and repeats its left one.
            const uint32_t right = std::min((x + 1) & ~1U, width - 2);
            const auto chroma = [&](uint32_t channel) {
                // Subtracting 256 removes the offset of 128 from both samples at once.
                const int sum = chromaRow[left + channel] + chromaRow[right + channel];
                return static_cast<float>(sum - 256) / 2 / model.chromaScale;
            };
            const float luma = (static_cast<float>(lumaRow[x]) - model.black) / model.lumaScale;
            const float b = luma + chroma(0) * (2 - 2 * model.blue);
            const float r = luma + chroma(1) * (2 - 2 * model.red);
            // Red and blue are known by now, so green follows from solving the luma equation for
            // it.
            const float g = (luma - model.red * r - model.blue * b) / model.Green();
            picture.At(x, y) = {ToByte(r), ToByte(g), ToByte(b)};
        }
    }
    return picture;
}

double Psnr(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return 0;
    uint64_t squares = 0;
    for (size_t index = 0; index < a.pixels.size(); ++index) {
        for (size_t channel = 0; channel < 3; ++channel) {
            const int difference = a.pixels[index][channel] - b.pixels[index][channel];
            squares += difference * difference;
        }
    }
    const double mean = static_cast<double>(squares) / static_cast<double>(3 * a.pixels.size());
    // Equal pictures have a mean of 0 and give infinity. If every channel is off by one, the mean
    // is 1 and the result about 48.1 dB.
    return 10 * std::log10(255 * 255 / mean);
}

int LargestDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return 255;
    int largest = 0;
    for (size_t index = 0; index < a.pixels.size(); ++index) {
        for (size_t channel = 0; channel < 3; ++channel) {
            largest =
                std::max(largest, std::abs(a.pixels[index][channel] - b.pixels[index][channel]));
        }
    }
    return largest;
}

Bytes EncodePng(const Picture& picture) {
    png_image image{.version = PNG_IMAGE_VERSION,
                    .width = picture.width,
                    .height = picture.height,
                    .format = PNG_FORMAT_RGB};
    // `size` goes in as the buffer's capacity and comes back as the length of the PNG.
    size_t size = 2 * sizeof(Rgb) * picture.pixels.size() + 1024;
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, picture.pixels.data(), 0,
                                   nullptr)) {
        throw std::runtime_error(image.message);
    }
    png.resize(size);
    return png;
}

Bytes EncodeJpeg(const Picture& picture) {
    constexpr int kQuality = 97;
    const auto width = static_cast<int>(picture.width);
    const auto height = static_cast<int>(picture.height);
    // This is the worst case for these dimensions, which lets `TJFLAG_NOREALLOC` keep the encoder
    // inside the vector's own memory. The picture must not be empty, because `front` is used
    // below.
    unsigned long size = tjBufSize(width, height, TJSAMP_444);
    Bytes jpeg(size);
    uint8_t* buffer = jpeg.data();
    tjhandle encoder = tjInitCompress();
    const int result =
        tjCompress2(encoder, picture.pixels.front().data(), width, 0, height, TJPF_RGB, &buffer,
                    &size, TJSAMP_444, kQuality, TJFLAG_NOREALLOC);
    // The encoder is destroyed before the result is checked, so that the throw does not leak it.
    tjDestroy(encoder);
    if (result != 0) throw std::runtime_error("Cannot encode a JPEG");
    jpeg.resize(size);
    return jpeg;
}

void WritePng(const std::filesystem::path& path, const Picture& picture) {
    WriteFile(path, EncodePng(picture));
}

}  // namespace ZARN::Testing
