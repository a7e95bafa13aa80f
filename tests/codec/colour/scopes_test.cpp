/*
 * Packs one flat colour into each output format, collects scope data from that row on several
 * threads at once, and checks the counts around the expected levels. As the threads share a
 * buffer, a lost increment would show as a total that is too low.
 */
#include "codec/colour/scopes/scopes.h"

#include <memory>
#include <numeric>

#include <gtest/gtest.h>

#include "codec/pixel/output_packer.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {
namespace {

TEST(Scopes, EveryFormatCountsItsPixelsAtTheirColour) {
    using enum CodecPixelFormat;
    constexpr int kRows = 16;
    constexpr std::array kColour = {200, 100, 50};
    WorkerPool pool(4);
    // The second number is how many pixels of a row are sampled. At width 1002 every fourth pixel
    // from 0 to 1000 makes 251, one more than the column count of 1002 / 4 = 250.
    for (const auto& [width, columns] :
         {std::pair(96, 96), std::pair(1002, 251), std::pair(1442, 360), std::pair(1920, 240)}) {
        std::vector<uint16_t> rgb(3 * width);
        for (int i = 0; i < 3 * width; ++i) rgb[i] = kColour[i % 3] << 8;
        for (const CodecPixelFormat format :
             {CbYCrY8, YCbYCr8, Bgr8, Bgra8, V210, Yu64, Argb16, Avu8, Rgb16, Rgba16, Rg30, R210,
              Ar10, Ab10, Rgb13, Dpx0, Rgba13}) {
            std::vector<uint8_t> row(RowBytes(format, width));
            PackRowsToOutputFormat({}, {.samples = rgb.data(), .width = width}, {row.data()},
                                   format);
            const auto scopes = std::make_unique<ScopeBuffer>();
            pool.Run(kRows, [&, width = width](int, int) {
                CollectScopeData(*scopes, row.data(), width, format);
            });

            SCOPED_TRACE(static_cast<int>(format));
            EXPECT_EQ(scopes->columnCount, static_cast<uint32_t>(width == 1002 ? 250 : columns));
            // Sums seven levels, three to each side, because packing to fewer bits or to YCbCr
            // shifts a level slightly.
            const auto around = [](const auto& counts, int level) {
                return std::accumulate(&counts[level - 3], &counts[level + 4], int64_t{0});
            };
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(around(scopes->histograms[c], kColour[c]), kRows * columns);
                EXPECT_EQ(around(scopes->waveform[c][columns - 1], kColour[c]), kRows);
            }
            int64_t inVectorscope = 0;
            // In video-range BT.709 the colour lies near Cb 96 and Cr 174.
            for (int cb = 93; cb < 100; ++cb) inVectorscope += around(scopes->vectorscope[cb], 174);
            EXPECT_EQ(inVectorscope, kRows * columns);
        }
    }
}

}  // namespace
}  // namespace ZARN::Codec
