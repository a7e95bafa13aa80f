/*
 * Places all the bands of a wavelet in a single block, in one of two ways. Stacked bands follow
 * one another, each with its own run of rows, while the quadrants of a spatial wavelet are cut
 * from one image and share its pitch. Either way a band is reached through its pointer and the
 * common pitch, so other code need not know which layout it has.
 */
#include "codec/wavelet/wavelet_image.h"

namespace ZARN::Codec {
namespace {

constexpr size_t kRowAlignment = 16;       ///< In bytes.
constexpr size_t kQuadrantAlignment = 16;  ///< In samples.

int BandCountOf(WaveletType type) {
    return type == WaveletType::Image ? 1 : type == WaveletType::Temporal ? 2 : kMaxBands;
}

void StackBands(BufferAllocator* allocator, WaveletImage& image, size_t rowAlignment) {
    // A width of 100 takes 200 bytes, which become a pitch of 208 at an alignment of 16, or 256 at
    // 64.
    const size_t pitch = RoundUp(image.width * sizeof(int16_t), rowAlignment);
    // Rounded again so that the next band begins at a cache line: 3 rows of 208 bytes are 624,
    // which become 640.
    const size_t bandSize = RoundUp(pitch * image.height, AlignedBuffer::kAlignment);
    image.pitch = static_cast<int>(pitch);
    image.bandCount = BandCountOf(image.waveletType);
    image.block = AlignedBuffer(allocator, bandSize * image.bandCount);
    for (int band = 0; band < image.bandCount; ++band) {
        image.bands[band] = image.block.As<int16_t>().data() + band * bandSize / sizeof(int16_t);
    }
}

void InitWaveletImage(BufferAllocator* allocator, WaveletImage& image, int width, int height) {
    // True below 32 samples, where padding each row to a cache line could more than double it.
    const bool isNarrow = width * sizeof(int16_t) < AlignedBuffer::kAlignment;
    image = {.width = width, .height = height};
    StackBands(allocator, image, isNarrow ? kRowAlignment : AlignedBuffer::kAlignment);
}

void InitWavelet(BufferAllocator* allocator, WaveletImage& wavelet, int width, int height,
                 int level, WaveletType type) {
    wavelet = {.width = width, .height = height, .level = level, .waveletType = type};
    StackBands(allocator, wavelet, kRowAlignment);
}

/// Divides an image into the four quadrants of a spatial wavelet.
void InitWaveletBands(WaveletImage& image, int width, int height, int level) {
    // Half the width of the whole image, so it must be read before `width` is overwritten below.
    // The pitch stays that of the whole image, so the rows of bands 0 and 1 alternate in memory.
    const int halfRow = image.width / 2;
    int16_t* const top = image.Row(0, 0);
    int16_t* const bottom = image.Row(0, height);
    image.bands = {top, top + halfRow, bottom, bottom + halfRow};
    image.width = width;
    image.height = height;
    image.bandCount = kMaxBands;
    image.level = level;
    image.waveletType = WaveletType::Spatial;
}

}  // namespace

WaveletImage CreateWaveletImage(BufferAllocator* allocator, int width, int height) {
    WaveletImage image;
    InitWaveletImage(allocator, image, width, height);
    return image;
}

WaveletImage CreateWavelet(BufferAllocator* allocator, int width, int height, int level,
                           WaveletType type) {
    WaveletImage wavelet;
    InitWavelet(allocator, wavelet, width, height, level, type);
    return wavelet;
}

WaveletImage CreateSpatialWavelet(BufferAllocator* allocator, int width, int height, int level) {
    // A width of 100 becomes 112, so the right quadrants begin 224 bytes into a row, which keeps
    // them at a multiple of 16 bytes.
    const int halfRow = static_cast<int>(RoundUp(width, kQuadrantAlignment));
    WaveletImage wavelet = CreateWaveletImage(allocator, 2 * halfRow, 2 * height);
    InitWaveletBands(wavelet, width, height, level);
    return wavelet;
}

WaveletImage& ReuseOrCreateWavelet(BufferAllocator* allocator,
                                   std::unique_ptr<WaveletImage>& wavelet, int width, int height,
                                   int level, WaveletType type) {
    // The last band that `type` needs stands for all of them, so a wavelet with more bands suits
    // as well.
    const bool suits = wavelet && wavelet->width == width && wavelet->height >= height &&
                       wavelet->level == level && wavelet->bands[BandCountOf(type) - 1];
    if (!suits) {
        // Frees the old block before the new one is allocated, so the two never exist together. If
        // the allocation throws, the caller's pointer is left empty.
        wavelet.reset();
        wavelet =
            std::make_unique<WaveletImage>(CreateWavelet(allocator, width, height, level, type));
    } else if (wavelet->waveletType == WaveletType::Frame && type == WaveletType::Spatial) {
        wavelet->waveletType = type;
    }
    return *wavelet;
}

}  // namespace ZARN::Codec
