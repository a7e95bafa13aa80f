#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/format/sample_header.h"
#include "codec/wavelet/memory.h"

namespace ZARN::Codec {

inline constexpr int kMaxBands = 4;
using PerBand = std::array<int, kMaxBands>;

/// The bands of one wavelet, or the single band of an image: planes of signed 16-bit samples, all
/// of one size, in one block. Rows begin at multiples of 16 bytes. New bands are not initialised.
///
/// The functions that make one throw `std::bad_alloc`, and take sizes that are not negative.
struct WaveletImage {
    int width = 0;
    int height = 0;
    int pitch = 0;  ///< Bytes from row to row. Runs of zeros count the padding too.
    int bandCount = 0;
    int level = 0;  ///< 1 for the largest wavelets.
    WaveletType waveletType = WaveletType::Image;
    std::array<int16_t*, kMaxBands> bands{};

    PerBand bandScale = {1, 1, 1, 1};       ///< The gain of the filters that led to each band.
    PerBand requestedQuant = {1, 1, 1, 1};  ///< What the next forward transform divides by.
    PerBand bandQuant = {1, 1, 1, 1};       ///< What the stored bands were divided by.

    AlignedBuffer block;

    /// Samples from row to row.
    ptrdiff_t Stride() const { return pitch / static_cast<int>(sizeof(int16_t)); }
    int16_t* Row(int band, int row) { return bands[band] + row * Stride(); }
    const int16_t* Row(int band, int row) const { return bands[band] + row * Stride(); }
};

/// An image, whose rows begin at cache lines unless they are shorter than one.
WaveletImage CreateWaveletImage(BufferAllocator* allocator, int width, int height);

/// A wavelet with the pitch that samples assume: the row rounded up to 16 bytes. Each band begins
/// at a cache line.
WaveletImage CreateWavelet(BufferAllocator* allocator, int width, int height, int level,
                           WaveletType type);

/// A spatial wavelet whose bands are the four quadrants of one image.
WaveletImage CreateSpatialWavelet(BufferAllocator* allocator, int width, int height, int level);

/// Keeps `wavelet`, contents and all, if it has this width and level, and at least this height and
/// the bands of `type`; a frame wavelet that is asked to be spatial becomes so. Otherwise replaces
/// it.
WaveletImage& ReuseOrCreateWavelet(BufferAllocator* allocator,
                                   std::unique_ptr<WaveletImage>& wavelet, int width, int height,
                                   int level, WaveletType type);

}  // namespace ZARN::Codec
