/*
 * Builds small Bayer mosaics from four planes or straight from a formula, runs the row functions
 * on them and compares single pixels with values that can be worked out by hand. The cases cover
 * flat colour, detail, the borders, outliers and sharpening.
 */
#include "codec/colour/demosaic/demosaic.h"

#include <gmock/gmock.h>

namespace ZARN::Codec {
namespace {

// The view refers to sites, so sites must be declared first, and a copy of the struct would still
// look at the vector of the one it was copied from.
struct Mosaic {
    std::vector<uint16_t> sites = std::vector<uint16_t>(20 * 16);
    BayerMosaic view;

    Mosaic(MosaicPhase phase, std::array<uint16_t, 4> levels) : view{sites, 20, 16, phase} {
        std::array<std::vector<uint16_t>, 4> planes;
        for (int i = 0; i < 4; ++i) planes[i].assign(10, levels[i]);
        // Eight rows of ten samples in four planes fill the 320 sites, so each call rebuilds two
        // rows of the mosaic.
        for (int row = 0; row < 8; ++row) {
            RebuildBayerRow({planes[0], planes[1], planes[2], planes[3]}, view, row);
        }
    }
};

TEST(Demosaic, AFlatMosaicGivesItsColourEverywhere) {
    for (int i = 0; i < 4 * 5 * 3; ++i) {
        // The planes hold green, then red and blue as half their distance from green around 32768,
        // then a green difference. Red is 20000 + 2 x 8000 = 36000 and blue is 20000 - 2 x 4000 =
        // 12000.
        const Mosaic mosaic(static_cast<MosaicPhase>(i % 4),
                            {20000, 32768 + 8000, 32768 - 4000, 32768});
        const auto filter = static_cast<DemosaicFilter>(i / 4 % 5 - 1);
        // The count runs through 4 phases, 5 filters from -1 to 3, and 3 methods, of which the
        // bilinear one fills just ten pixels.
        const int method = i / 20;
        std::vector<uint16_t> rgb(method == 2 ? 30 : 60);
        for (int y = 0; y < 16; ++y) {
            method == 2 ? DemosaicRowBilinear(mosaic.view, y, rgb, filter)
                        : DemosaicRowAdaptive(mosaic.view, y, rgb, method == 1, filter);
            for (size_t x = 0; x < rgb.size(); x += 3) {
                ASSERT_THAT(std::span(rgb).subspan(x, 3), testing::ElementsAre(36000, 20000, 12000))
                    << i;
            }
        }
    }
}

TEST(Demosaic, TheAdaptiveWayCarriesDetailIntoTheOtherColours) {
    const Mosaic mosaic(MosaicPhase::Rggb, {10000, 32768, 32768, 32768});
    // Raises one red site. Red beside it becomes the mean of 10800 and 10000, which is 10400.
    mosaic.view.Row(8)[8] = 10800;
    std::vector<uint16_t> rgb(60);
    DemosaicRowAdaptive(mosaic.view, 8, rgb, true, DemosaicFilter::None);
    EXPECT_THAT(std::span(rgb).subspan(24, 6),
                testing::ElementsAre(10800, 10400, 10600, 10400, 10000, 10000));
}

TEST(Demosaic, BordersTakeGreenFromTheNeighboursThatTheyHave) {
    using enum MosaicPhase;
    // At 0, 0 the adaptive way averages the sites to the right and below, (100 + 1) / 2 rounded to
    // 51, while the bilinear way takes the 100 on the right alone.
    struct Case {
        MosaicPhase phase;
        int x, y, green;
        bool bilinear = false;
    };
    // A site's level is 100 x^2 + y^2, so that each choice of neighbours has its own mean.
    for (const Case& c :
         {Case{Rggb, 0, 0, 51}, Case{Rggb, 0, 0, 100, true}, Case{Rggb, 0, 4, 17},
          Case{Rggb, 4, 0, 1700}, Case{Rggb, 19, 5, 36126}, Case{Grbg, 19, 4, 32416},
          Case{Rggb, 19, 15, 32625}, Case{Grbg, 0, 15, 261}, Case{Gbrg, 0, 15, 196}}) {
        const Mosaic mosaic(c.phase, {});
        for (int i = 0; i < 20 * 16; ++i) {
            mosaic.view.sites[i] = 100 * (i % 20) * (i % 20) + (i / 20) * (i / 20);
        }
        std::vector<uint16_t> rgb(60);
        c.bilinear ? DemosaicRowBilinear(mosaic.view, c.y, rgb, DemosaicFilter::None)
                   : DemosaicRowAdaptive(mosaic.view, c.y, rgb, true, DemosaicFilter::None);
        EXPECT_EQ(rgb[3 * c.x + 1], c.green) << c.x << ", " << c.y;
    }
}

TEST(Demosaic, OnlyASmallOutlierIsPulledBack) {
    // An excess of 500 is nearly removed, while one of 3000 is kept as detail.
    for (const auto& [level, expected] : {std::pair(10500, 10029), std::pair(13000, 13000)}) {
        const Mosaic mosaic(MosaicPhase::Rggb, {10000, 32768, 32768, 32768});
        mosaic.view.Row(7)[8] = level;
        for (int row = 0; row < 8; ++row) ClampBayerRowOutliers(mosaic.view, row);
        EXPECT_EQ(mosaic.view.Row(7)[8], expected);
    }
}

TEST(Demosaic, RowsAndColumnsAreSharpenedAlike) {
    const std::array<uint16_t, 5> levels = {1600, 1600, 8000, 8000, 8000};
    for (const auto& [filter, expected] :
         {std::pair(DemosaicFilter::Strong, 6800), std::pair(DemosaicFilter::Medium, 7200),
          std::pair(DemosaicFilter::Mild, 8000)}) {
        std::vector<uint16_t> row;
        for (const uint16_t level : levels) row.insert(row.end(), 3, level);
        std::array<uint16_t, 1> column{};
        SharpenRowTriplesVertical({&levels[0], &levels[1], &levels[2], &levels[3], &levels[4]},
                                  column, filter);
        SharpenRgbRow(row, filter);
        // Sample 6 begins the third of five pixels, the first one after the edge, and so matches
        // the middle row of the vertical call.
        EXPECT_EQ(row[6], expected);
        EXPECT_EQ(column[0], expected);
    }
}

}  // namespace
}  // namespace ZARN::Codec
