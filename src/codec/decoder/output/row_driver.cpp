#include "codec/decoder/output/row_driver.h"

#include <algorithm>

#include "codec/pixel/samples.h"
#include "codec/wavelet/memory.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

constexpr int kPairsPerItem = 8;

/// The memory of one thread.
class RowBuffers {
public:
    RowBuffers(int width, int channels)
        : stride(RoundUp(width + 1, AlignedBuffer::kAlignment)),
          samples(nullptr, sizeof(int16_t) * stride * 4 * kMaxChannels) {
        for (int i = 0; i < 2; ++i) {
            for (int c = 0; c < channels; ++c) rows[i][c] = Part<int16_t>(i).data() + c * stride;
        }
    }

    const std::array<PlaneRow, 2>& Rows() const { return rows; }

    template <typename Sample>
    std::span<Sample> Spare(int index) const {
        return Part<Sample>(2 + index);
    }

private:
    template <typename Sample>
    std::span<Sample> Part(int index) const {
        return samples.As<Sample>().subspan(index * kMaxChannels * stride, kMaxChannels * stride);
    }

    size_t stride;
    AlignedBuffer samples;
    std::array<PlaneRow, 2> rows{};
};

/// At 8 bits.
int BlackOf(EncodedFormat format, int channel) {
    if (format == EncodedFormat::Yuv422) return channel == 0 ? 16 : 128;
    return format == EncodedFormat::Bayer && channel > 0 ? 128 : 0;
}

void FillBlack(const PlaneSource& source, const PlaneRow& row, int from, int to) {
    for (int c = 0; c < kMaxChannels && row[c]; ++c) {
        // A last odd pixel has chroma of its own.
        std::fill(row[c] + ChannelWidth(source.format, from, c),
                  row[c] + ChannelWidth(source.format, to + 1, c),
                  static_cast<int16_t>(BlackOf(source.format, c) << (source.precision - 8)));
    }
}

}  // namespace

void ReconstructOutputRows(const PlaneSource& source, int channels, int width, int height,
                           WorkerPool& pool, const RowSink& sink) {
    std::vector<RowBuffers> buffers;
    for (int i = 0; i < pool.ThreadCount(); ++i) buffers.emplace_back(width, channels);

    pool.RunRanges((height + 1) / 2, kPairsPerItem, [&](int first, int end, int thread) {
        const RowBuffers& own = buffers[thread];
        for (int pair = first; pair < end; ++pair) {
            if (2 * pair < source.height)
                source.read(pair, channels, own.Rows(), own.Spare<int16_t>(0));
            for (int y = 2 * pair; y < std::min(2 * pair + 2, height); ++y) {
                const PlaneRow& row = own.Rows()[y % 2];
                FillBlack(source, row, y < source.height ? source.width : 0, width);
                sink({row,
                      y,
                      width,
                      source.precision,
                      {own.Spare<uint16_t>(0).data(), own.Spare<uint16_t>(1).data()}});
            }
        }
    });
}

ZARN_HOT_ROW void WidenSamples(const int16_t* samples, uint16_t* target, int count, int precision) {
    const auto white = static_cast<int16_t>((1 << precision) - 1);
    const auto gain = static_cast<uint16_t>(1 << (16 - precision));
    ZARN_INDEPENDENT_ITERATIONS
    for (int i = 0; i < count; ++i) {
        target[i] = static_cast<uint16_t>(std::clamp<int16_t>(samples[i], 0, white) * gain);
    }
}

}  // namespace ZARN::Codec
