#include "codec/wavelet/wavelet_image.h"

namespace ZARN::Codec {
namespace {

constexpr size_t kRowAlignment = 16;

int BandCountOf(WaveletType type) {
    return type == WaveletType::Image ? 1 : type == WaveletType::Temporal ? 2 : kMaxBands;
}

WaveletImage CreateStacked(BufferAllocator* allocator, int width, int height, WaveletType type,
                           size_t rowAlignment) {
    const size_t pitch = RoundUp(width * sizeof(int16_t), rowAlignment);
    const size_t bandSize = RoundUp(pitch * height, AlignedBuffer::kAlignment);
    WaveletImage image{.width = width,
                       .height = height,
                       .pitch = static_cast<int>(pitch),
                       .bandCount = BandCountOf(type),
                       .waveletType = type};
    image.block = AlignedBuffer(allocator, bandSize * image.bandCount);
    for (int band = 0; band < image.bandCount; ++band) {
        image.bands[band] = image.block.As<int16_t>().data() + band * bandSize / sizeof(int16_t);
    }
    return image;
}

}  // namespace

WaveletImage CreateWaveletImage(BufferAllocator* allocator, int width, int height) {
    const bool isNarrow = width * sizeof(int16_t) < AlignedBuffer::kAlignment;
    return CreateStacked(allocator, width, height, WaveletType::Image,
                         isNarrow ? kRowAlignment : AlignedBuffer::kAlignment);
}

WaveletImage CreateWavelet(BufferAllocator* allocator, int width, int height, int level,
                           WaveletType type) {
    WaveletImage wavelet = CreateStacked(allocator, width, height, type, kRowAlignment);
    wavelet.level = level;
    return wavelet;
}

WaveletImage CreateSpatialWavelet(BufferAllocator* allocator, int width, int height, int level) {
    const int halfRow = static_cast<int>(RoundUp(width, 16));
    WaveletImage wavelet = CreateWaveletImage(allocator, 2 * halfRow, 2 * height);
    int16_t* const top = wavelet.Row(0, 0);
    int16_t* const bottom = wavelet.Row(0, height);
    wavelet.bands = {top, top + halfRow, bottom, bottom + halfRow};
    wavelet.width = width;
    wavelet.height = height;
    wavelet.bandCount = kMaxBands;
    wavelet.level = level;
    wavelet.waveletType = WaveletType::Spatial;
    return wavelet;
}

WaveletImage& ReuseOrCreateWavelet(BufferAllocator* allocator,
                                   std::unique_ptr<WaveletImage>& wavelet, int width, int height,
                                   int level, WaveletType type) {
    const bool suits = wavelet && wavelet->width == width && wavelet->height >= height &&
                       wavelet->level == level && wavelet->bands[BandCountOf(type) - 1];
    if (!suits) {
        wavelet.reset();
        wavelet =
            std::make_unique<WaveletImage>(CreateWavelet(allocator, width, height, level, type));
    } else if (wavelet->waveletType == WaveletType::Frame && type == WaveletType::Spatial) {
        wavelet->waveletType = type;
    }
    return *wavelet;
}

}  // namespace ZARN::Codec
