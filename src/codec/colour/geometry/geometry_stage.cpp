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
    const int shift = b > 1080 ? 6 : b > 540 ? 5 : 4;
    return std::abs((a >> shift) - (b >> shift)) <= 1;
}

/// What follows from the shape of the frame.
struct FrameShape {
    int gridWidth, gridHeight;
    LensModel lens;
    double lensScale;
    double yawPerOffset, pitchPerOffset;
};

FrameShape PanoramaShape(const GeoMeshSettings& settings) {
    const int width = settings.width;
    FrameShape shape{49, 25, LensModel::Equirectangular, 1.00623, 4 * pi, 4 * pi};
    if (width >= 1272) shape.gridWidth = 99, shape.gridHeight = 49;
    if (width >= 2496) shape.gridWidth = 199, shape.gridHeight = 99;
    // For a panorama the first two coefficients give the shape of the camera's own frame.
    const double aspect = settings.source[1] != 0 ? settings.source[0] / settings.source[1] : 0;
    if (0.99 * aspect < 4.0 / 3 && 4.0 / 3 < 1.01 * aspect) {
        shape.lensScale =
            std::hypot(width, settings.height) / std::hypot(2 * width / 3, settings.height);
    }
    return shape;
}

FrameShape ShapeOf(const GeoMeshSettings& settings) {
    const int width = settings.width;
    if (AboutEqual(width, 2 * settings.height)) return PanoramaShape(settings);
    FrameShape shape{39, 29, LensModel::Fisheye, 0.8811629, 2 * pi / 3, 1.2217306};
    if (width >= 1920) shape.gridWidth = 79, shape.gridHeight = 59;
    if (width > 2880) shape.gridWidth = 159, shape.gridHeight = 119;
    if (AboutEqual(3 * width, 4 * settings.height))
        shape.lensScale = 1, shape.pitchPerOffset = 1.7104228;
    return shape;
}

void FrameOnSphere(GeoMesh& mesh, const GeoMeshSettings& settings, const FrameShape& shape) {
    if (settings.lensType != LensType::Equirectangular) {
        mesh.Rotate(756.0 * settings.offsetR * std::abs(settings.offsetR));
        mesh.Scale(settings.zoom);
        mesh.WarpFisheye(std::clamp<double>(settings.offsetF, -89.9, 89.9));
    }
    const SphereTurn turn{.pitch = settings.offsetY * shape.pitchPerOffset,
                          .yaw = settings.offsetX * shape.yawPerOffset,
                          .roll = (settings.offsetH - 1) * 8 * pi};
    const auto warp = [&](LensModel taken, LensModel seen) {
        mesh.WarpPolynomial(shape.lensScale, turn, taken, seen);
    };
    switch (settings.lensType) {
        case LensType::Rectilinear: return warp(shape.lens, LensModel::Rectilinear);
        case LensType::Fisheye: return warp(shape.lens, LensModel::Fisheye);
        case LensType::Equirectangular: return warp(shape.lens, LensModel::Equirectangular);
        case LensType::Polynomial:
            mesh.SetPolynomials(settings.source, settings.destination);
            return warp(shape.lens == LensModel::Fisheye ? LensModel::Polynomial : shape.lens,
                        LensModel::Polynomial);
        default: return;
    }
}

void FrameInPlane(GeoMesh& mesh, const GeoMeshSettings& settings, const FrameShape& shape) {
    mesh.Scale(settings.zoom);
    mesh.Translate(settings.width * double{settings.offsetX},
                   -settings.height * double{settings.offsetY});
    mesh.Rotate(std::asin(std::clamp(16.0 / 9 * settings.offsetR, -1.0, 1.0)) * 180 / pi);
    if (settings.lensType == LensType::Rectilinear) mesh.WarpLens(shape.lensScale);
}

GeoMeshCache BuildCache(const GeoMeshSettings& settings, WorkerPool& pool) {
    const FrameShape shape = ShapeOf(settings);
    GeoMesh mesh(shape.gridWidth, shape.gridHeight, settings.width, settings.height);
    (settings.onSphere ? FrameOnSphere : FrameInPlane)(mesh, settings, shape);
    GeoMeshCache cache(settings.width, settings.height, settings.fills);
    pool.RunRanges(settings.height, kLinesPerItem,
                   [&](int first, int end, int) { BuildGeoMeshCache(cache, mesh, first, end); });
    return cache;
}

/// The two bytes that, repeated, make black.
std::array<uint8_t, 2> BlackBytes(CodecPixelFormat format) {
    using enum CodecPixelFormat;
    if (format == CbYCrY8 || format == Avu8) return {128, 16};
    if (format == YCbYCr8 || format == YCrYCb8) return {16, 128};
    return {0, 0};
}

}  // namespace

void ApplyDecoderGeometry(GeometryStage& stage, const ColorParameters& parameters,
                          const FrameView& frame, WorkerPool& pool) {
    if (!parameters.geoMeshActive || !CanWarp(frame.format)) return;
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
    if (!stage.cache || settings != stage.geoMeshSettings) {
        stage.cache = BuildCache(settings, pool);
        stage.geoMeshSettings = settings;
    }

    const size_t rowBytes = RowBytes(frame.format, frame.width);
    stage.geoMeshBuffer.resize(rowBytes * frame.height);
    FrameView source = frame;
    source.data = stage.geoMeshBuffer.data();
    source.pitch = static_cast<ptrdiff_t>(rowBytes);
    for (int y = 0; y < frame.height; ++y) std::memcpy(source.Row(y), frame.Row(y), rowBytes);

    const GeoMeshCache& cache = *stage.cache;
    pool.RunRanges(frame.height, kLinesPerItem, [&](int first, int end, int) {
        ApplyGeoMesh(cache, source, frame, first, end);
    });
    if (!cache.edgeBlend) return;
    pool.RunRanges(frame.width, kLinesPerItem,
                   [&](int first, int end, int) { BlendGeoMeshBorder(cache, frame, first, end); });
}

void ApplyFrameMask(const ColorParameters& parameters, const FrameView& frame) {
    using enum CodecPixelFormat;
    const FrameMask& mask = parameters.meshMask;
    const CodecPixelFormat format = BaseFormat(frame.format);
    const bool unset =
        mask.Left() == 0 && mask.Top() == 0 && mask.Right() == 0 && mask.Bottom() == 0;
    const bool maskable = format != Yu64 && format != YuvRowPlanar16 && !HasSeveralPlanes(format);
    if (!parameters.geoMeshActive || unset || !maskable) return;

    const auto edge = [](float fraction, int size) {
        return TruncateInto(fraction * static_cast<float>(size), 0, size);
    };
    const size_t left = RowBytes(format, edge(mask.Left(), frame.width));
    const size_t right = RowBytes(format, edge(mask.Right(), frame.width));
    const size_t end = RowBytes(format, frame.width);
    const std::array<uint8_t, 2> black = BlackBytes(format);
    for (int y = 0; y < frame.height; ++y) {
        const auto fill = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) frame.Row(y)[i] = black[i % 2];
        };
        const bool visible =
            y >= edge(mask.Top(), frame.height) && y < edge(mask.Bottom(), frame.height);
        fill(0, visible ? left : right);
        fill(right, end);
    }
}

}  // namespace ZARN::Codec
