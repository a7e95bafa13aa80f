/*
 * Rebuilds the wavelet pyramid of a sample and offers its frames as sources of rows. Decode fills
 * the bands that the wanted scale needs and inverts level after level, with each result becoming a
 * band of a larger wavelet. The largest wavelets are not inverted there. Frame returns a
 * PlaneSource whose read function inverts them, or copies or combines bands, when rows are asked
 * for. Decode must therefore come first, and the sources stay bound to the pyramid's memory.
 */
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

/// What is added to a lowpass band of 16-bit values.
int LowpassOffset(const SampleHeader& header, int channel, bool oddWidth, CodecPixelFormat output) {
    using enum CodecPixelFormat;
    // A group's lowpass holds the sum of two frames, so the offset grows with it: 32 for a single
    // 8-bit frame, 64 for a group.
    const int frames = header.groupLength == 2 ? 2 : 1;
    const CodecPixelFormat base = BaseFormat(output);
    if (oddWidth) {
        // Indexed by channel. For Bgr8, channel 1 of an 8-bit group gets 2 * 32 + 16 = 80.
        constexpr std::array kFor8BitSamples = {8, 16, 10, 0};
        constexpr std::array kFor10BitSamples = {-8, -4, -4, 0};
        const bool bytes = output == Bgr8 || output == Bgra8;
        if (header.precision == 8) return 32 * frames + (bytes ? kFor8BitSamples[channel] : 0);
        return header.precision == 10 ? 5 * frames + (bytes ? kFor10BitSamples[channel] : 0) : 0;
    }
    if (header.encodedFormat == EncodedFormat::Bayer) return 0;
    if (header.precision == 8) return 32 * frames;
    if (header.precision == 10) {
        // These outputs get 4 for a single 10-bit frame and 14 for a group, the others 24 and 48.
        const bool keepsAllBits = base == V210 || base == Yu64 || base == YuvRowPlanar16;
        return keepsAllBits ? 10 * frames - 6 : 24 * frames;
    }
    if (base == Bgr8 || base == Bgra8) return 8;
    // The range test relies on the order of the pixel formats in the enum.
    return (base >= Rg30 && base <= Ab10) || base == Dpx0 ? 6 : 0;
}

bool IsNeeded(const SubbandPlace& place, PictureScale scale) {
    // A highpass band serves to build a picture larger than itself, so at two halvings those of a
    // place with 2 are left out. Band 0 is itself the picture of that size, so it counts as one
    // halving more and is dropped only from 3 on.
    const bool finer = place.halvings + (place.band == 0 ? 1 : 0) <= scale.halvings;
    // Odd bands hold the highpass along the rows, which the largest wavelet does not need when the
    // picture stays at half width.
    const bool finestColumns = place.halvings == 1 && place.band % 2 == 1;
    return !finer && !(scale.halfWidth && finestColumns);
}

/// Calls `work(channel, row, thread)` for all rows of all channels.
template <typename Work>
void ForEachBandRow(int channels, int rows, WorkerPool& pool, Work work) {
    // Channels and rows are numbered as one range: with 135 rows, item 300 is row 30 of channel 2.
    // Rows of one channel may run on several threads, so `work` must write just what belongs to
    // its own row.
    pool.RunRanges(channels * rows, kRowsPerItem, [&](int first, int end, int thread) {
        for (int i = first; i < end; ++i) work(i / rows, i % rows, thread);
    });
}

}  // namespace

void Pyramid::Decode(const CodedView& view, PictureScale wanted, int channels,
                     CodecPixelFormat outputFormat, const DecoderWorkers& workers) {
    // Set before anything else, because the steps below and later the sources from Frame read
    // these fields.
    header = view.header;
    prescale = view.prescale;
    scale = wanted;
    channelCount = channels;
    InitDecoderTransforms(workers.Allocator());
    RunBandJobs(view, outputFormat, workers.Pool());

    // At an eighth the picture is the smallest lowpass band itself.
    if (scale.halvings == 3) return;
    ReconstructWavelet(SubbandPlaces(header.transformType)[0].slot, workers);
    // The first inversion has already produced what Frame reads at a quarter.
    if (scale.halvings == 2) return;
    if (!IsGroup()) return ReconstructWavelet(1, workers);
    // Both the sum and the difference must be rebuilt before the temporal step can part them into
    // two frames.
    ReconstructWavelet(kSumSlot, workers);
    ReconstructWavelet(kDifferenceSlot, workers);
    InverseTemporalWavelet(workers.Pool());
}

void Pyramid::InitDecoderTransforms(BufferAllocator* allocator) {
    for (int c = 0; c < channelCount; ++c) {
        const int width = ChannelWidth(header.encodedFormat, header.width, c);
        const WaveletImage* largest = transforms[c].wavelets[0].get();
        // Wavelets are reused for the next sample if transform and size match: a channel 1920 wide
        // keeps a largest wavelet of 960. Their old coefficients remain, so a band that
        // RunBandJobs skips must not be read.
        if (largest && transforms[c].transformType == header.transformType &&
            2 * largest->width == width && 2 * largest->height == header.height) {
            continue;
        }
        // The old wavelets are dropped before new ones are requested. Should the allocation throw,
        // the empty slot makes the next call allocate again.
        transforms[c] = {};
        transforms[c] = AllocateChannelWavelets(allocator, header.transformType, width,
                                                header.height, IsGroup() ? 3 : 2);
    }
}

void Pyramid::RunBandJobs(const CodedView& view, CodecPixelFormat outputFormat, WorkerPool& pool) {
    const std::span<const SubbandPlace> places = SubbandPlaces(header.transformType);
    std::vector<BandJob> bandDecodeJobs;
    for (int c = 0; c < channelCount; ++c) {
        // The lowpass band is decoded at every scale. Its size is entered as 0, which sorts it to
        // the end.
        bandDecodeJobs.push_back({c, 0, 0});
        for (size_t subband = 1; subband < places.size(); ++subband) {
            if (!IsNeeded(places[subband], scale)) continue;
            // The view must hold each band that IsNeeded lets through.
            bandDecodeJobs.push_back({c, subband, view.channels[c].bands[subband]->data.size()});
        }
    }
    // The longest first, so that no thread is left with one at the end.
    std::ranges::sort(bandDecodeJobs, std::greater(), &BandJob::bytes);
    // Each job fills a band of its own, so the order does not change the result.
    pool.Run(static_cast<int>(bandDecodeJobs.size()),
             [&](int item, int) { DecodeBandJob(bandDecodeJobs[item], view, outputFormat); });
}

void Pyramid::DecodeBandJob(const BandJob& job, const CodedView& view,
                            CodecPixelFormat outputFormat) {
    const CodedChannel& coded = view.channels[job.channel];
    const SubbandPlace& place = SubbandPlaces(header.transformType)[job.subband];
    const WaveletImage& wavelet = *transforms[job.channel].wavelets[place.slot];
    int16_t* const band = wavelet.bands[place.band];
    if (job.subband > 0) {
        return DecodeHighpassBand(*coded.bands[job.subband], band, wavelet.Stride());
    }
    // What counts is whether the band's own width is odd, not the picture's.
    const int offset = LowpassOffset(header, job.channel, wavelet.width % 2 != 0, outputFormat);
    DecodeLowpassBand(*coded.lowpass, offset, band, wavelet.Stride());
}

bool Pyramid::IsTemporalHighpass(int slot) const {
    return IsGroup() && slot == kDifferenceSlot;
}

// Gives the bits of the values in band 0 of a wavelet. A level adds 2, because its lowpass doubles
// once across and once down, and a temporal sum adds 1. The gain of the inversion is taken off. In
// a single 10-bit frame slot 0 has 12 bits, and slot 1 has 14 without a prescale but 12 with one
// of 2.
int Pyramid::DepthOf(int slot) const {
    const int firstLevel = header.precision + 2;
    if (slot <= (IsGroup() ? 1 : 0)) return firstLevel;
    if (IsGroup() && slot == kTemporalSlot) return firstLevel + 1;
    const auto gainOf = IsTemporalHighpass(slot) ? GainOfTemporalHighpass : GainOfWavelet;
    return DepthOf(SourceOfWavelet(header.transformType, slot).slot) + 2 -
           gainOf(prescale[slot], header.precision);
}

void Pyramid::ReconstructWavelet(int slot, const DecoderWorkers& workers) {
    const WaveletSource target = SourceOfWavelet(header.transformType, slot);
    const auto invert =
        IsTemporalHighpass(slot) ? InverseTransformTemporalHighpass : InverseTransformWavelet;
    // Channels may differ in width but share their height, so channel 0 can speak for the others.
    const int rows = transforms[0].wavelets[slot]->height;
    ForEachBandRow(channelCount, rows, workers.Pool(), [&](int channel, int row, int thread) {
        // Two output rows belong to this item alone, and the spare rows to its thread, so no lock
        // is needed. The neighbouring rows that it reads lie in another wavelet, which is not
        // written meanwhile.
        WaveletImage& out = *transforms[channel].wavelets[target.slot];
        invert({*transforms[channel].wavelets[slot],
                row,
                {out.Row(target.band, 2 * row), out.Row(target.band, 2 * row + 1)},
                workers.Buffer(thread).Spare<int16_t>(0)},
               prescale[slot], header.precision);
    });
}

// The two frames go to band 0 of wavelets 0 and 1, which then serve as the largest wavelet of
// either frame. The temporal wavelet is a separate one, so the input is not overwritten while it
// is still being read.
void Pyramid::InverseTemporalWavelet(WorkerPool& pool) {
    ForEachBandRow(channelCount, header.height / 2, pool, [&](int channel, int row, int) {
        const auto& wavelets = transforms[channel].wavelets;
        const WaveletImage& temporal = *wavelets[kTemporalSlot];
        InverseTemporalRows(temporal.Row(0, row), temporal.Row(1, row),
                            {wavelets[0]->Row(0, row), wavelets[1]->Row(0, row)}, temporal.width,
                            row, header.precision);
    });
}

// Picks the wavelet that Decode left finished for this scale. At an eighth both frames of a group
// share the smallest band and so look alike.
PlaneSource Pyramid::Frame(int frame) const {
    switch (scale.halvings) {
        case 0: return header.progressive ? LastLevel(frame) : FrameLevel(frame);
        case 1: return BandImage(frame);
        case 2: return IsGroup() ? QuarterOfGroup(frame) : BandImage(1);
        default: return BandImage(SubbandPlaces(header.transformType)[0].slot);
    }
}

PlaneSource Pyramid::Source(PlaneOrigin origin, int precision, auto readChannel) const {
    // The read function captures `this` and looks at the wavelets when it is called. The pyramid
    // must outlive the source, and another Decode changes what it yields.
    return {.format = header.encodedFormat,
            .width = scale.WidthOf(header.width),
            .height = scale.HeightOf(header.height),
            .precision = std::clamp(precision, 8, 15),
            .origin = origin,
            .interlaced = !header.progressive,
            .read = [this, readChannel](const RowRequest& request) {
                for (int c = 0; c < request.channels; ++c) {
                    readChannel(transforms[c], {request.rows[0][c], request.rows[1][c]}, request);
                }
            }};
}

PlaneSource Pyramid::LastLevel(int frame) const {
    const auto read = [this, frame](const ChannelTransform& transform, RowPair out,
                                    const RowRequest& request) {
        const WaveletImage& wavelet = *transform.wavelets[frame];
        if (scale.halfWidth) {
            return InverseVerticalRows(wavelet, 0, request.pair, out, request.arithmetic);
        }
        if (request.halfHeight && request.pair > 0 && request.pair < wavelet.height - 1) {
            return InverseSpatialHalfHeight({wavelet, request.pair - 1, out, request.spare});
        }
        const bool exact = request.arithmetic == Arithmetic::Exact;
        const auto invert = exact ? InverseSpatialExact : InverseSpatialSaturating;
        invert({wavelet, request.pair, out, request.spare});
    };
    // At half width the rows are the lowpass halves, which hold twice the sample.
    return Source(PlaneOrigin::LastLevel, header.precision + (scale.halfWidth ? 1 : 0), read);
}

PlaneSource Pyramid::FrameLevel(int frame) const {
    // For 4:2:2 the doubled values from SeparateRows are kept and reported as one more bit of
    // precision. Other formats are halved again and pass for an ordinary last level.
    const bool staysDoubled = header.encodedFormat == EncodedFormat::Yuv422;
    const auto read = [this, frame, staysDoubled](const ChannelTransform& transform, RowPair out,
                                                  const RowRequest& request) {
        const WaveletImage& wavelet = *transform.wavelets[frame];
        // Twice the band's width, or the band's own at half width. Two such rows must fit into the
        // spare memory.
        const int width = scale.WidthOf(2 * wavelet.width);
        // The bands hold the sum and the difference of the two fields.
        const RowPair fields = {request.spare, request.spare + width};
        for (int i = 0; i < 2; ++i) {
            // Bands 0 and 1 make the sum, bands 2 and 3 the difference.
            const int16_t* low = wavelet.Row(2 * i, request.pair);
            const int16_t* high = wavelet.Row(2 * i + 1, request.pair);
            scale.halfWidth ? HalveLowpassRow(low, fields[i], wavelet.width)
                            : InverseHorizontalRow(low, high, fields[i], wavelet.width);
        }
        SeparateRows(fields[0], fields[1], out, width);
        if (staysDoubled) return;
        for (int16_t* row : out) HalveLowpassRow(row, row, width);
    };
    return staysDoubled ? Source(PlaneOrigin::FrameLevel, header.precision + 1, read)
                        : Source(PlaneOrigin::LastLevel, header.precision, read);
}

PlaneSource Pyramid::BandImage(int slot) const {
    const auto read = [slot](const ChannelTransform& transform, RowPair out,
                             const RowRequest& request) {
        const WaveletImage& wavelet = *transform.wavelets[slot];
        // A band of odd height ends in the middle of a pair, and the second row is then left
        // unwritten: with 135 rows, pair 67 copies just row 134.
        for (int y = 2 * request.pair; y < std::min(2 * request.pair + 2, wavelet.height); ++y) {
            std::copy_n(wavelet.Row(0, y), wavelet.width, out[y % 2]);
        }
    };
    return Source(PlaneOrigin::Band, DepthOf(slot), read);
}

PlaneSource Pyramid::QuarterOfGroup(int frame) const {
    constexpr int kDroppedBits = 5;
    // A difference band that is 2 bits deeper than the sum gives 10. One that is no deeper gives
    // 8.
    const int precision = 8 + std::max(DepthOf(kDifferenceSlot) - DepthOf(kSumSlot), 0);
    // The first frame takes the difference and the second the sum, in the same order as in
    // SeparateRows.
    const auto combine = frame == 0 ? CombineBandRowsDifference : CombineBandRowsSum;
    const auto read = [precision, combine](const ChannelTransform& transform, RowPair out,
                                           const RowRequest& request) {
        const WaveletImage& sum = *transform.wavelets[kSumSlot];
        const WaveletImage& difference = *transform.wavelets[kDifferenceSlot];
        for (int y = 2 * request.pair; y < 2 * request.pair + 2; ++y) {
            combine(sum.Row(0, y), difference.Row(0, y), out[y % 2], sum.width, precision);
        }
    };
    // A 10-bit group without prescale has 10 + 3 + 2 = 15 bits in its sum band, so 10 are
    // reported.
    return Source(PlaneOrigin::Band, DepthOf(kSumSlot) - kDroppedBits, read);
}

}  // namespace ZARN::Codec
