#include "codec/decoder/transform/pyramid.h"

#include <algorithm>
#include <vector>

#include "codec/decoder/sample/band_decoder.h"
#include "codec/decoder/transform/inverse_wavelet.h"
#include "codec/pixel/row_operations.h"

namespace ZARN::Codec {
namespace {

constexpr int kTemporalSlot = ChannelTransform::kTemporalSlot;
constexpr int kDifferenceSlot = ChannelTransform::kDifferenceSlot;
constexpr int kSumSlot = ChannelTransform::kSumSlot;
constexpr int kRowsPerItem = 16;

int LowpassOffset(const SampleHeader& header, int channel, bool oddWidth, CodecPixelFormat output) {
    using enum CodecPixelFormat;
    const int frames = header.groupLength == 2 ? 2 : 1;
    const CodecPixelFormat base = BaseFormat(output);
    if (oddWidth) {
        constexpr std::array kFor8BitSamples = {8, 16, 10, 0};
        constexpr std::array kFor10BitSamples = {-8, -4, -4, 0};
        const bool bytes = output == Bgr8 || output == Bgra8;
        if (header.precision == 8) return 32 * frames + (bytes ? kFor8BitSamples[channel] : 0);
        return header.precision == 10 ? 5 * frames + (bytes ? kFor10BitSamples[channel] : 0) : 0;
    }
    if (header.encodedFormat == EncodedFormat::Bayer) return 0;
    if (header.precision == 8) return 32 * frames;
    if (header.precision == 10) {
        const bool keepsAllBits = base == V210 || base == Yu64 || base == YuvRowPlanar16;
        return keepsAllBits ? 10 * frames - 6 : 24 * frames;
    }
    if (base == Bgr8 || base == Bgra8) return 8;
    return (base >= Rg30 && base <= Ab10) || base == Dpx0 ? 6 : 0;
}

/// The two rows that band row `row` stands for. `spare` holds four band rows.
void InverseSpatialRows(const WaveletImage& wavelet, int row, RowPair out, int16_t* spare,
                        Arithmetic arithmetic, int gain = 0) {
    const int width = wavelet.width;
    const RowPair low = {spare, spare + width};
    const RowPair high = {spare + 2 * width, spare + 3 * width};
    InverseVerticalRows(wavelet, 0, row, low, arithmetic);
    InverseVerticalRows(wavelet, 1, row, high, arithmetic);
    for (int i = 0; i < 2; ++i)
        InverseHorizontalRow(low[i], high[i], out[i], width, arithmetic, gain);
}

/// The same for an interlaced frame, whose bands hold the sum and the difference of its fields.
void InverseFrameRows(const WaveletImage& wavelet, int row, RowPair out, int16_t* spare) {
    const int width = wavelet.width;
    const RowPair fields = {spare, spare + 2 * width};
    for (int i = 0; i < 2; ++i) {
        InverseHorizontalRow(wavelet.Row(2 * i, row), wavelet.Row(2 * i + 1, row), fields[i], width,
                             Arithmetic::Narrow);
    }
    InverseTemporalRows(fields[0], fields[1], out, 2 * width);
}

/// Calls `work(channel, row, thread)` for all rows of all channels.
template <typename Work>
void ForEachBandRow(int channels, int rows, WorkerPool& pool, Work work) {
    pool.RunRanges(channels * rows, kRowsPerItem, [&](int first, int end, int thread) {
        for (int i = first; i < end; ++i) work(i / rows, i % rows, thread);
    });
}

}  // namespace

void Pyramid::Decode(const CodedView& view, PictureScale wanted, int channels,
                     CodecPixelFormat outputFormat, BufferAllocator* allocator, WorkerPool& pool) {
    header = view.header;
    prescale = view.prescale;
    scale = wanted;
    channelCount = channels;
    AllocateWavelets(allocator);
    DecodeBands(view, outputFormat, pool);

    if (scale.halvings < 3) ReconstructWavelet(SubbandPlaces(header.transformType)[0].slot, pool);
    if (scale.halvings >= 2) return;
    if (!IsGroup()) return ReconstructWavelet(1, pool);
    ReconstructWavelet(kSumSlot, pool);
    ReconstructWavelet(kDifferenceSlot, pool);
    InverseTemporalWavelet(pool);
}

void Pyramid::AllocateWavelets(BufferAllocator* allocator) {
    for (int c = 0; c < channelCount; ++c) {
        const int width = ChannelWidth(header.encodedFormat, header.width, c);
        const WaveletImage* largest = transforms[c].wavelets[0].get();
        if (largest && transforms[c].transformType == header.transformType &&
            2 * largest->width == width && 2 * largest->height == header.height) {
            continue;
        }
        transforms[c] = {};
        transforms[c] = AllocateChannelWavelets(allocator, header.transformType, width,
                                                header.height, IsGroup() ? 3 : 2);
    }
}

void Pyramid::DecodeBands(const CodedView& view, CodecPixelFormat outputFormat, WorkerPool& pool) {
    struct BandJob {
        int channel;
        size_t subband;
        size_t bytes;
    };
    const std::span<const SubbandPlace> places = SubbandPlaces(header.transformType);
    std::vector<BandJob> jobs;
    for (int c = 0; c < channelCount; ++c) {
        jobs.push_back({c, 0, 0});
        for (size_t subband = 1; subband < places.size(); ++subband) {
            const SubbandPlace& place = places[subband];
            const bool finer = place.halvings + (place.band == 0 ? 1 : 0) <= scale.halvings;
            const bool acrossRows = place.halvings == 1 && place.band % 2 == 1;
            if (finer || (scale.halfWidth && acrossRows)) continue;
            jobs.push_back({c, subband, view.channels[c].bands[subband]->data.size()});
        }
    }
    // The longest first, so that no thread is left with one at the end.
    std::ranges::sort(jobs, std::greater(), &BandJob::bytes);

    pool.Run(static_cast<int>(jobs.size()), [&](int item, int) {
        const BandJob& job = jobs[item];
        const CodedChannel& coded = view.channels[job.channel];
        const SubbandPlace& place = places[job.subband];
        WaveletImage& wavelet = *transforms[job.channel].wavelets[place.slot];
        if (job.subband == 0) {
            const int offset =
                LowpassOffset(header, job.channel, wavelet.width % 2 != 0, outputFormat);
            DecodeLowpassBand(*coded.lowpass, offset, wavelet.bands[0], wavelet.Stride());
        } else {
            DecodeHighpassBand(*coded.bands[job.subband], wavelet.bands[place.band],
                               wavelet.Stride());
        }
    });
}

int Pyramid::GainOf(int slot) const {
    const int shift = prescale[slot];
    if (slot == kDifferenceSlot && IsGroup()) {
        return header.precision < 10 ? 0 : shift == 3 ? 1 : shift;
    }
    return std::min(shift, header.precision < 10 ? 1 : 2);
}

int Pyramid::DepthOf(int slot) const {
    const int firstLevel = header.precision + 2;
    if (slot <= (IsGroup() ? 1 : 0)) return firstLevel;
    if (IsGroup() && slot == kTemporalSlot) return firstLevel + 1;
    return DepthOf(SourceOfWavelet(header.transformType, slot).slot) + 2 - GainOf(slot);
}

void Pyramid::ReconstructWavelet(int slot, WorkerPool& pool) {
    const WaveletSource target = SourceOfWavelet(header.transformType, slot);
    const WaveletImage& widest = *transforms[0].wavelets[slot];
    const size_t spareSize = RoundUp(4 * widest.width, AlignedBuffer::kAlignment);
    std::vector<int16_t> spare(spareSize * pool.ThreadCount());
    ForEachBandRow(channelCount, widest.height, pool, [&](int channel, int row, int thread) {
        WaveletImage& out = *transforms[channel].wavelets[target.slot];
        InverseSpatialRows(*transforms[channel].wavelets[slot], row,
                           {out.Row(target.band, 2 * row), out.Row(target.band, 2 * row + 1)},
                           &spare[spareSize * thread], Arithmetic::Wide, GainOf(slot));
    });
}

void Pyramid::InverseTemporalWavelet(WorkerPool& pool) {
    ForEachBandRow(channelCount, header.height / 2, pool, [&](int channel, int row, int) {
        const auto& wavelets = transforms[channel].wavelets;
        const WaveletImage& temporal = *wavelets[kTemporalSlot];
        InverseTemporalRows(temporal.Row(0, row), temporal.Row(1, row),
                            {wavelets[0]->Row(0, row), wavelets[1]->Row(0, row)}, temporal.width,
                            header.precision == 8 ? row : -1);
    });
}

PlaneSource Pyramid::Frame(int frame) const {
    switch (scale.halvings) {
        case 0: return LastLevel(frame);
        case 1: return BandImage(frame);
        case 2: return IsGroup() ? QuarterOfGroup(frame) : BandImage(1);
        default: return BandImage(SubbandPlaces(header.transformType)[0].slot);
    }
}

PlaneSource Pyramid::Describe(int precision) const {
    return {.format = header.encodedFormat,
            .width = scale.WidthOf(header.width),
            .height = scale.HeightOf(header.height),
            .precision = std::clamp(precision, 8, 15)};
}

PlaneSource Pyramid::LastLevel(int frame) const {
    // At half width the rows are the lowpass halves, which hold twice the sample.
    PlaneSource source = Describe(header.precision + (scale.halfWidth ? 1 : 0));
    source.fullDetail = true;
    source.read = [this, frame](int pair, int channels, const auto& rows,
                                std::span<int16_t> spare) {
        for (int c = 0; c < channels; ++c) {
            const WaveletImage& wavelet = *transforms[c].wavelets[frame];
            const RowPair out = {rows[0][c], rows[1][c]};
            if (scale.halfWidth && header.progressive) {
                InverseVerticalRows(wavelet, 0, pair, out, Arithmetic::Narrow);
            } else if (scale.halfWidth) {
                InverseTemporalRows(wavelet.Row(0, pair), wavelet.Row(2, pair), out, wavelet.width);
            } else if (header.progressive) {
                InverseSpatialRows(wavelet, pair, out, spare.data(), Arithmetic::Narrow);
            } else {
                InverseFrameRows(wavelet, pair, out, spare.data());
            }
        }
    };
    return source;
}

PlaneSource Pyramid::BandImage(int slot) const {
    PlaneSource source = Describe(DepthOf(slot));
    source.read = [this, slot](int pair, int channels, const auto& rows, std::span<int16_t>) {
        for (int c = 0; c < channels; ++c) {
            const WaveletImage& wavelet = *transforms[c].wavelets[slot];
            for (int y = 2 * pair; y < std::min(2 * pair + 2, wavelet.height); ++y) {
                std::copy_n(wavelet.Row(0, y), wavelet.width, rows[y % 2][c]);
            }
        }
    };
    return source;
}

PlaneSource Pyramid::QuarterOfGroup(int frame) const {
    constexpr int kDroppedBits = 5;
    PlaneSource source = Describe(DepthOf(kSumSlot) - kDroppedBits);
    const int precision = 8 + std::max(DepthOf(kDifferenceSlot) - DepthOf(kSumSlot), 0);
    const auto combine = frame == 0 ? CombineBandRowsDifference : CombineBandRowsSum;
    source.read = [this, precision, combine](int pair, int channels, const auto& rows,
                                             std::span<int16_t>) {
        for (int c = 0; c < channels; ++c) {
            const WaveletImage& sum = *transforms[c].wavelets[kSumSlot];
            const WaveletImage& difference = *transforms[c].wavelets[kDifferenceSlot];
            for (int y = 2 * pair; y < 2 * pair + 2; ++y) {
                combine(sum.Row(0, y), difference.Row(0, y), rows[y % 2][c], sum.width, precision);
            }
        }
    };
    return source;
}

}  // namespace ZARN::Codec
