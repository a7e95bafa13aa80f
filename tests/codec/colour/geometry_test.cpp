/*
 * Warps small frames through the geometry stage or through a mesh of their own and checks where a
 * marked point lands and what fills the space outside the picture. The frame mask is tested as
 * well, alone and after a warp. Lens gives neutral settings that a test then changes in one or two
 * places, and Warp runs them on a copy of the frame with a new stage unless it is given one.
 */
#include <gmock/gmock.h>

#include "codec/colour/geometry/geometry_stage.h"
#include "codec/pixel/output_packer.h"
#include "frames.h"

namespace ZARN::Codec {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;

Frame Warp(Frame frame, ColorParameters parameters, GeometryStage stage = {}) {
    WorkerPool pool(3);
    // Switched on here, so that callers need to set only what they test.
    parameters.geoMeshActive = true;
    ApplyDecoderGeometry(stage, parameters, frame.View(), pool);
    return frame;
}

ColorParameters Lens(LensType type, uint32_t sphere) {
    ColorParameters parameters;
    parameters.lensType = type;
    parameters.lensSphere = sphere;
    // Zoom and horizontal scale are factors, so 1 is their neutral value and a 0 would not be.
    parameters.meshZoom = parameters.meshOffsetH = 1;
    return parameters;
}

TEST(Warp, TheIdentityKeepsEveryPixel) {
    Frame frame(50, 31);
    // Braced values are evaluated from left to right, so the second sees the raised i: the first
    // pixel is 1, -1, 7. As no two pixels are equal, a shift of even one would show.
    for (int16_t i = 0; Pixel & pixel : frame.pixels) pixel = {++i, static_cast<int16_t>(-i), 7};
    EXPECT_EQ(Warp(frame, Lens(LensType::None, 0)).pixels, frame.pixels);
}

TEST(Warp, WhatLiesOutsideIsBlackOrFilled) {
    Frame frame(320, 180, {0, 1000, 0});
    frame.Mark(180, 80);
    for (const uint32_t sphere : {0, 1}) {
        ColorParameters parameters = Lens(LensType::Fisheye, sphere);
        // Half the zoom halves the distance from the centre at 160, 90: the mark at 180, 80 moves
        // to 170, 85. The picture then ends well short of 3, 3, which is black or, with the fill
        // on, takes the green of the picture.
        parameters.meshZoom = 0.5F;
        Frame small = Warp(frame, parameters);
        EXPECT_THAT(small.MarkedPoint(), ElementsAre(DoubleNear(170, 0.6), DoubleNear(85, 0.6)));
        EXPECT_EQ(small.At(3, 3), Pixel{});
        parameters.lensFill = 1;
        EXPECT_EQ(Warp(frame, parameters).At(3, 3), (Pixel{0, 1000, 0}));
    }
}

TEST(Warp, ARotationInThePlaneStopsAtAQuarterTurn) {
    Frame frame(320, 180);
    frame.Mark(180, 90);
    ColorParameters parameters = Lens(LensType::None, 0);
    // Asks for more than the limit. The mark 20 to the right of the centre ends 20 above it, which
    // is a quarter turn.
    parameters.meshOffsetR = 2;
    EXPECT_THAT(Warp(frame, parameters).MarkedPoint(),
                ElementsAre(DoubleNear(160, 0.6), DoubleNear(70, 0.6)));
}

TEST(Warp, OneStageServesFramesOfAnySizeAndLayout) {
    WorkerPool pool(2);
    GeometryStage stage;
    ColorParameters parameters = Lens(LensType::None, 0);
    parameters.geoMeshActive = true;
    parameters.meshOffsetX = 0.25F;
    parameters.meshMask.corners = {0.25F, 0, 1, 0, 0, 0, 0, 1};
    // The same stage serves both heights, so whatever it keeps from the first frame must not be
    // used for the second.
    for (const int height : {1, 40}) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y) {
            bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        }
        const FrameView frame{bytes.data(), 16, 8, height, CodecPixelFormat::YCbYCr8};
        ApplyDecoderGeometry(stage, parameters, frame, pool);
        ApplyFrameMask(parameters, frame);
        // The warp moves the row two pixels to the left, so bytes 9 to 16 land in the middle. What
        // it lets in on the right has a luma of 0, while the mask covers the first two pixels with
        // a luma of 16.
        EXPECT_THAT(std::span(bytes).last(16),
                    ElementsAre(16, 128, 16, 128, 9, 10, 11, 12, 13, 14, 15, 16, 0, 128, 0, 128));
    }
}

TEST(Warp, SixteenBitPixelsAreBlendedWholeAndAreOpaqueOutside) {
    WorkerPool pool(2);
    for (const uint32_t fill : {0, 1}) {
        // Neighbours differ in both bytes, so that a blend of bytes lands far from either.
        std::vector<std::array<uint16_t, 4>> pixels(20 * 8);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Rows alternate between 0x00FF and 0x0100.
            pixels[i] = {65535, static_cast<uint16_t>(255 + i / 20 % 2), 0, 0};
        }
        ColorParameters parameters = Lens(LensType::None, 0);
        parameters.geoMeshActive = true;
        parameters.meshOffsetX = 0.5F;
        parameters.lensFill = fill;
        GeometryStage stage;
        ApplyDecoderGeometry(
            stage, parameters,
            {reinterpret_cast<uint8_t*>(pixels.data()), 160, 20, 8, CodecPixelFormat::Argb16},
            pool);
        for (int y = 0; y < 8; ++y) {
            // Column 15 would come from column 25 of 20, so it lies outside: alpha must be full in
            // either case, and the next channel is 0 or, with the fill on, the level of the edge.
            EXPECT_EQ(pixels[20 * y + 15][0], 65535);
            EXPECT_NEAR(pixels[20 * y + 15][1], 255 * fill, 1);
        }
    }
}

TEST(Warp, TheFramesMayDifferInSizeButNotInFormat) {
    GeoMesh mesh = CreateGeoMesh(3, 3);
    // A width of 0 leaves nothing to map, so no cache is given.
    InitGeoMesh(mesh, {30, 20}, {0, 40}, false);
    EXPECT_FALSE(AllocGeoMeshCache(mesh));
    InitGeoMesh(mesh, {30, 20}, {60, 40}, false);
    GeoMeshCache cache = AllocGeoMeshCache(mesh).value();
    // The cache has to be built for the rows that are drawn before the mesh is applied.
    BuildGeoMeshCache(cache, mesh, 0, 40);

    Frame small(30, 20), large(60, 40);
    small.Mark(10, 5);
    FrameView other = large.View();
    other.format = CodecPixelFormat::Rgb16;
    EXPECT_EQ(ApplyGeoMesh(cache, small.View(), other, 0, 40), WarpStatus::FormatsDiffer);
    EXPECT_EQ(ApplyGeoMesh(cache, small.View(), large.View(), 0, 40), WarpStatus::Done);
    // The target is twice the size of the source, so 10, 5 becomes 20, 10.
    EXPECT_THAT(large.MarkedPoint(), ElementsAre(20, 10));
}

TEST(Mesh, EachLensBendsItsOwnWay) {
    using enum LensModel;
    struct Case {
        LensModel taken, seen;
        double radius;  ///< In the source, of a point half a half diagonal from the centre.
    };
    for (const Case& c :
         {Case{Equidistant, Rectilinear, 0.21957}, Case{Equidistant, CubicFisheye, 0.22282},
          Case{Rectilinear, Fisheye, 0.22139}, Case{Equidistant, Polynomial, 0.25},
          Case{CubicFisheye, CubicFisheye, 0.5}, Case{EarlyFisheye, Fisheye, 0.5},
          Case{Polynomial, Polynomial, 0.75}, Case{Equidistant, Equidistant, 0.5}}) {
        GeoMesh mesh = CreateGeoMesh(2, 2);
        InitGeoMesh(mesh, {1600, 1200}, {1600, 1200}, false);
        SetGeoMeshPolynomial(mesh, {60}, {80, 20});
        // The half diagonal of 1600 x 1200 is 1000, so a point 500 to the right of the centre has
        // a radius of 0.5. The expected radius gives its new x as 800 + 1000 x radius.
        SetGeoMeshPoint(mesh, 0, 0, {800 + 500, 600});
        WarpGeoMeshPolynomial(mesh, 1, {}, c.taken, c.seen);
        EXPECT_NEAR(GetGeoMeshPoint(mesh, 0, 0).x, 800 + 1000 * c.radius, 0.2)
            << static_cast<int>(c.seen);
    }
    // The coefficients begin with the first power: the sixth alone stands for x to the sixth, and
    // 2 to the sixth is 64.
    EXPECT_NEAR(InvertGeoMeshPolynomial(64, {0, 0, 0, 0, 0, 1}, 0.01), 2, 0.001);
    // A straight line would give 99, but the answer goes no further than 10.1. A negative value
    // gives 0.
    EXPECT_NEAR(InvertGeoMeshPolynomial(99, {1}, 0.001), 10.1, 1e-6);
    EXPECT_EQ(InvertGeoMeshPolynomial(-1, {1}, 0.001), 0);
}

TEST(FrameMask, LooksLikeAPictureWithBlackMargins) {
    using enum CodecPixelFormat;
    constexpr int kWidth = 48, kHeight = 8;
    ColorParameters parameters;
    parameters.geoMeshActive = true;
    // On 48 x 8 pixels the edges fall at 12.48 and 36.48, which leaves columns 12 to 35, and at
    // rows 2 and 6. The picture with margins below is lit in just this area.
    parameters.meshMask.corners = {0.26F, 0.25F, 0.76F, 0, 0, 0, 0, 0.75F};
    const auto packed = [](CodecPixelFormat format, bool margins) {
        const bool yuv = IsYuvFormat(format);
        // Neutral chroma is 0x8000, and black has a luma of 0x1000 in YUV but 0 in RGB.
        std::vector<uint16_t> samples(3 * kWidth * kHeight, yuv ? 0x8000 : 0);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const int x = i % kWidth, y = i / kWidth;
            const bool lit = !margins || (x >= 12 && x < 36 && y >= 2 && y < 6);
            samples[3 * i] = lit ? 0x9000 : yuv ? 0x1000 : 0;
        }
        const auto pitch = static_cast<ptrdiff_t>(RowBytes(format, kWidth));
        // Twice the size of the first plane, which leaves room for the chroma planes of planar
        // formats.
        std::vector<uint8_t> bytes(2 * pitch * kHeight);
        EXPECT_TRUE(
            PackRowsToOutputFormat({},
                                   {.samples = samples.data(),
                                    .width = kWidth,
                                    .rows = kHeight,
                                    .layout = yuv ? RowLayoutFlags::Yuv : RowLayoutFlags::None},
                                   {bytes.data(), pitch}, format));
        return bytes;
    };
    for (const CodecPixelFormat format :
         {CbYCrY8, YCbYCr8, Bgr8, V210, YuvRowPlanar16, Yuv420SemiPlanar8, Yuv420Planar8, Avu8,
          Av16, Av28, Rgb16, R210}) {
        std::vector<uint8_t> bytes = packed(format, false);
        ApplyFrameMask(parameters, {bytes.data(), static_cast<ptrdiff_t>(RowBytes(format, kWidth)),
                                    kWidth, kHeight, format});
        // Packing may dither, so two pictures of the same levels can differ by one in a byte.
        const auto withinDither = [](int a, int b) { return std::abs(a - b) <= 1; };
        EXPECT_TRUE(std::ranges::equal(bytes, packed(format, true), withinDither))
            << static_cast<int>(format);
    }

    std::vector<uint16_t> mosaic(8 * 4, 9);
    ApplyFrameMask(parameters, {reinterpret_cast<uint8_t*>(mosaic.data()), 16, 8, 4, Byr4});
    // The span starts at the last site of row 0, which is masked whole, and goes on through row 1,
    // where columns 2 to 5 keep their 9.
    EXPECT_THAT(std::span(mosaic).subspan(7, 9), ElementsAre(0, 0, 0, 9, 9, 9, 9, 0, 0));
}

}  // namespace
}  // namespace ZARN::Codec
