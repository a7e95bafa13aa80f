/*
 * Turns the colour parameters into a mesh, keeps the lookup table made from it between frames, and
 * warps the frame with that table. The frame's shape picks the grid density and the lens
 * constants, then the mesh is framed either on the sphere or in the plane. The table is rebuilt
 * when a setting differs from the last frame's or there is no table yet. Pixels are read from a
 * copy, because the result overwrites the frame, and a second pass smears the border if the mesh
 * asks for it.
 */
#include "codec/colour/geometry/geometry_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

using std::numbers::pi;

constexpr int kLinesPerItem = 16;

/// Whether two lengths agree within a few per cent.
bool AboutEqual(int a, int b) {
    // Compares in blocks of 64, 32 or 16, depending on `b`, and lets them differ by one. Against
    // 1920, which is block 30, a length of 2000 is block 31 and agrees, while 2048 is block 32 and
    // does not.
    const int shift = b > 1080 ? 6 : b > 540 ? 5 : 4;
    return std::abs((a >> shift) - (b >> shift)) <= 1;
}

/// What follows from the shape of the frame.
struct FrameShape {
    // Counted in points, so there is one cell fewer each way.
    int gridWidth, gridHeight;
    LensModel lens;
    double lensScale;
    // Radians of turn for an offset of 1.
    double yawPerOffset, pitchPerOffset;
};

FrameShape PanoramaShape(const GeoMeshSettings& settings) {
    const int width = settings.width;
    FrameShape shape{49, 25, LensModel::Equirectangular, 1.00623, 4 * pi, 4 * pi};
    if (width >= 1272) shape.gridWidth = 99, shape.gridHeight = 49;
    if (width >= 2496) shape.gridWidth = 199, shape.gridHeight = 99;
    // For a panorama the first two coefficients give the shape of the camera's own frame.
    const double aspect = settings.source[1] != 0 ? settings.source[0] / settings.source[1] : 0;
    // Within one per cent of 4:3. An aspect of 0, from a missing second coefficient, fails the
    // test and keeps the default scale.
    if (0.99 * aspect < 4.0 / 3 && 4.0 / 3 < 1.01 * aspect) {
        // For 3840 by 1920 this is 4293.3 / 3200, about 1.34: the diagonal of the panorama over
        // that of a 4:3 frame of the same height.
        shape.lensScale =
            std::hypot(width, settings.height) / std::hypot(2 * width / 3, settings.height);
    }
    return shape;
}

FrameShape ShapeOf(const GeoMeshSettings& settings) {
    const int width = settings.width;
    // Looser than `FrameSize::Wraps`: 2000 by 1020 gets the panorama's shape here, yet its edges
    // are not joined.
    if (AboutEqual(width, 2 * settings.height)) return PanoramaShape(settings);
    FrameShape shape{39, 29, LensModel::Fisheye, 0.8811629, 2 * pi / 3, 1.2217306};
    if (width >= 1920) shape.gridWidth = 79, shape.gridHeight = 59;
    if (width > 2880) shape.gridWidth = 159, shape.gridHeight = 119;
    if (AboutEqual(3 * width, 4 * settings.height)) {
        shape.lensScale = 1, shape.pitchPerOffset = 1.7104228;
    }
    return shape;
}

void FrameOnSphere(GeoMesh& mesh, const GeoMeshSettings& settings, const FrameShape& shape) {
    // A panorama as output skips these three, so zoom, `offsetR` and `offsetF` do not affect it.
    if (settings.lensType != LensType::Equirectangular) {
        // The square keeps its sign, which makes small offsets finer: 0.1 turns by 7.56 degrees
        // and -0.1 by -7.56.
        RotateGeoMesh(mesh, 756.0 * settings.offsetR * std::abs(settings.offsetR));
        ScaleGeoMesh(mesh, settings.zoom, settings.zoom);
        // The clamp keeps the angle under the 90 degrees at which the tangent has no value.
        WarpGeoMeshFisheye(mesh, std::clamp<double>(settings.offsetF, -89.9, 89.9));
    }
    // `offsetH` is neutral at 1, the other two at 0.
    const SphereTurn turn{.pitch = settings.offsetY * shape.pitchPerOffset,
                          .yaw = settings.offsetX * shape.yawPerOffset,
                          .roll = (settings.offsetH - 1) * 8 * pi};
    const auto warp = [&](LensModel taken, LensModel seen) {
        WarpGeoMeshPolynomial(mesh, shape.lensScale, turn, taken, seen);
    };
    switch (settings.lensType) {
        case LensType::Rectilinear: return warp(shape.lens, LensModel::Rectilinear);
        case LensType::Fisheye: return warp(shape.lens, LensModel::Fisheye);
        case LensType::Equirectangular: return warp(shape.lens, LensModel::Equirectangular);
        case LensType::Polynomial:
            SetGeoMeshPolynomial(mesh, settings.source, settings.destination);
            // A panorama stays equirectangular as the lens that took it, since its first
            // coefficients hold an aspect and not a lens.
            return warp(shape.lens == LensModel::Fisheye ? LensModel::Polynomial : shape.lens,
                        LensModel::Polynomial);
        // Other lens types keep the rotation, zoom and bend from above and get no change of lens.
        default: return;
    }
}

void FrameInPlane(GeoMesh& mesh, const GeoMeshSettings& settings, const FrameShape& shape) {
    ScaleGeoMesh(mesh, settings.zoom, settings.zoom);
    // Follows the zoom, so the shift is in source pixels whatever the zoom: an `offsetX` of 0.1 at
    // a width of 1920 is 192. The minus makes a positive `offsetY` move the picture down.
    TranslateGeoMesh(mesh, settings.width * double{settings.offsetX},
                     -settings.height * double{settings.offsetY});
    // An offset of 0.28125 gives asin(0.5), or 30 degrees. The clamp keeps larger offsets from
    // becoming NaN.
    RotateGeoMesh(mesh, std::asin(std::clamp(16.0 / 9 * settings.offsetR, -1.0, 1.0)) * 180 / pi);
    if (settings.lensType == LensType::Rectilinear) WarpGeoMeshLens(mesh, shape.lensScale);
}

std::optional<GeoMeshCache> BuildCache(const GeoMeshSettings& settings, WorkerPool& pool) {
    const FrameShape shape = ShapeOf(settings);
    const FrameSize size{settings.width, settings.height};
    GeoMesh mesh = CreateGeoMesh(shape.gridWidth, shape.gridHeight);
    InitGeoMesh(mesh, size, size, settings.fills);
    (settings.onSphere ? FrameOnSphere : FrameInPlane)(mesh, settings, shape);

    std::optional<GeoMeshCache> cache = AllocGeoMeshCache(mesh);
    // Without a cache the range is empty, so the empty optional is not dereferenced. The ranges
    // fill separate rows and only read the mesh.
    pool.RunRanges(cache ? size.height : 0, kLinesPerItem,
                   [&](int first, int end, int) { BuildGeoMeshCache(*cache, mesh, first, end); });
    return cache;
}

}  // namespace

void ApplyDecoderGeometry(GeometryStage& stage, const ColorParameters& parameters,
                          const FrameView& frame, WorkerPool& pool) {
    const bool handled =
        CanWarp(frame.format) && BaseFormat(frame.format) != CodecPixelFormat::CbYCrY8;
    if (!parameters.geoMeshActive || !handled) return;
    const GeoMeshSettings settings{.width = frame.width,
                                   .height = frame.height,
                                   .zoom = UsableScale(parameters.meshZoom),
                                   .offsetX = parameters.meshOffsetX,
                                   .offsetY = parameters.meshOffsetY,
                                   .offsetH = parameters.meshOffsetH,
                                   .offsetR = parameters.meshOffsetR,
                                   .offsetF = parameters.meshOffsetF,
                                   .lensType = parameters.lensType,
                                   .onSphere = parameters.lensSphere == 1,
                                   .fills = parameters.lensFill != 0,
                                   .source = parameters.LSRC,
                                   .destination = parameters.LDST};
    // A failed build leaves the cache empty, so the frame stays as it is and the next one tries
    // again.
    if (!stage.cache || settings != stage.geoMeshSettings) {
        stage.cache = BuildCache(settings, pool);
        stage.geoMeshSettings = settings;
    }
    if (!stage.cache) return;

    const size_t rowBytes = RowBytes(frame.format, frame.width);
    // The buffer grows when needed and is not shrunk for a smaller frame.
    if (const size_t bytes = rowBytes * frame.height; stage.geoMeshBuffer.size() < bytes) {
        stage.geoMeshBuffer = BufferVector<uint8_t>(bytes, stage.allocator);
    }
    FrameView source = frame;
    source.data = stage.geoMeshBuffer.data();
    source.pitch = static_cast<ptrdiff_t>(rowBytes);
    // Packs the rows without the frame's padding. The copy has to be complete before the warp
    // starts, since any output row may read from distant source rows.
    for (int y = 0; y < frame.height; ++y) std::memcpy(source.Row(y), frame.Row(y), rowBytes);

    const GeoMeshCache& cache = *stage.cache;
    pool.RunRanges(frame.height, kLinesPerItem, [&](int first, int end, int) {
        ApplyGeoMesh(cache, source, frame, first, end);
    });
    if (!cache.edgeBlend) return;
    // Divided by columns, because the blend runs from row to row. It needs the warped pixels in
    // place first.
    pool.RunRanges(frame.width, kLinesPerItem,
                   [&](int first, int end, int) { BlendGeoMeshBorder(cache, frame, first, end); });
}

}  // namespace ZARN::Codec
