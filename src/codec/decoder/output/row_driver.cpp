/*
 * Cuts the picture into pairs of rows, which worker threads reconstruct and hand on one row at a
 * time. A pair is read at once into planes of the thread's own buffer, what the source does not
 * cover is blackened, and only then does the sink see the row. Planes and spares are used again
 * for later pairs, so a sink has to be done with a row when it returns.
 */
#include "codec/decoder/output/row_driver.h"

#include <algorithm>

namespace ZARN::Codec {
namespace {

constexpr int kPairsPerItem = 8;

/// At 8 bits.
int BlackOf(const PlaneSource& source, int channel) {
    if (source.format == EncodedFormat::Yuv422) return channel == 0 ? 16 : 128;
    // Differences lie around a middle value, so 128 stands for none. Green and plain sites are
    // black at 0.
    const bool differences =
        source.format == EncodedFormat::Bayer && source.origin != PlaneOrigin::Sites;
    return differences && channel > 0 ? 128 : 0;
}

void FillBlack(const PlaneSource& source, const DecodedRow& row) {
    for (int c = 0; c < row.Channels(); ++c) {
        // At 10 bits luma is filled with 16 << 2 = 64. At 16 bits 128 << 8 is too large for a
        // signed sample, and the cast keeps its bits.
        std::fill(row.planes[c] + ChannelWidth(row.format, row.covered, c),
                  row.planes[c] + row.SampleCount(c),
                  static_cast<int16_t>(BlackOf(source, c) << (row.precision - 8)));
    }
}

}  // namespace

int ChannelsNeeded(EncodedFormat encoded, CodecPixelFormat output) {
    const bool dropsAlpha = encoded == EncodedFormat::Rgba4444 && !CarriesAlpha(output);
    return dropsAlpha ? 3 : ChannelCountOf(encoded);
}

void ReconstructOutputRows(const DecoderJob& job, int width, int height, const RowSink& sink,
                           Arithmetic arithmetic) {
    const PlaneSource& source = job.source;
    const int channels = ChannelsNeeded(source.format, job.picture.format);
    const auto doPair = [&](int pair, const ThreadBuffer& buffer) {
        const std::array rows = {buffer.Planes(0, channels), buffer.Planes(1, channels)};
        // Pairs wholly below the source are not read; their rows have nothing covered and turn
        // black.
        if (2 * pair < source.height) {
            source.read({pair, channels, rows, buffer.Spare<int16_t>(0), arithmetic,
                         job.picture.SqueezesRows()});
        }
        // An odd height leaves the last pair with one row.
        for (int y = 2 * pair; y < std::min(2 * pair + 2, height); ++y) {
            DecodedRow row{.format = source.format,
                           .planes = rows[y % 2],
                           .y = y,
                           .width = width,
                           .covered = y < source.height ? source.width : 0,
                           .precision = source.precision,
                           .spare = {buffer.Spare<uint16_t>(0), buffer.Spare<uint16_t>(1)}};
            FillBlack(source, row);
            sink(row);
        }
    };
    job.workers.Pool().RunRanges((height + 1) / 2, kPairsPerItem,
                                 [&](int first, int end, int thread) {
                                     for (int pair = first; pair < end; ++pair)
                                         doPair(pair, job.workers.Buffer(thread));
                                 });
}

void RunFinishRowsJob(const DecoderJob& job, FinishRowsRoutine finish, Arithmetic arithmetic) {
    const OutputPicture& picture = job.picture;
    ReconstructOutputRows(
        job, picture.width, picture.height, [&](DecodedRow& row) { finish(row, picture); },
        arithmetic);
}

}  // namespace ZARN::Codec
