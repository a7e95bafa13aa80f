#include "codec/colour/geometry/geo_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZARN::Codec {
namespace {

using std::numbers::pi;

constexpr double kDegree = pi / 180;
constexpr LensPolynomial kFisheyeLens = {81.39656F, 3.7166235F, -17.983822F, 7.529798F};

/// In degrees.
double RadialAngle(const LensPolynomial& lens, double r) {
    return r * (lens[0] + r * (lens[1] + r * (lens[2] + r * (lens[3] + r * lens[4]))));
}

/// In degrees. The polynomial holds inside the frame; beyond it the angle levels off.
double FisheyeAngle(double r) {
    if (r <= 1) return RadialAngle(kFisheyeLens, r);
    if (r <= 4) return 84.948 * r - 10.28871 * r * r;
    return std::lerp(175.17264, 179, std::min(r / 4 - 1, 1.0));
}

}  // namespace

struct GeoMesh::Direction {
    double polar;
    double azimuth;

    Direction Turned(const SphereTurn& turn) const {
        const double across = std::cos(azimuth) * std::sin(polar);
        const double down = std::sin(azimuth) * std::sin(polar);
        const double ahead = std::cos(polar);
        const double pitchedDown = down * std::cos(turn.pitch) - ahead * std::sin(turn.pitch);
        const double pitchedAhead = ahead * std::cos(turn.pitch) + down * std::sin(turn.pitch);
        const double yawedAhead = pitchedAhead * std::cos(turn.yaw) - across * std::sin(turn.yaw);
        const double yawedAcross = across * std::cos(turn.yaw) + pitchedAhead * std::sin(turn.yaw);
        return {std::atan2(std::hypot(yawedAcross, pitchedDown), yawedAhead),
                std::atan2(pitchedDown, yawedAcross) + turn.roll};
    }
};

GeoMesh::GeoMesh(int gridWidth, int gridHeight, int width, int height)
    : gridWidth(gridWidth), gridHeight(gridHeight), width(width), height(height) {
    for (int row = 0; row < gridHeight; ++row) {
        for (int column = 0; column < gridWidth; ++column) {
            grid.push_back({column * width / (gridWidth - 1.0), row * height / (gridHeight - 1.0)});
        }
    }
}

template <typename Map>
void GeoMesh::MapAboutCentre(Map map) {
    for (MeshPoint& point : grid) {
        const MeshPoint moved = map(MeshPoint{point.x - width / 2.0, point.y - height / 2.0});
        point = {moved.x + width / 2.0, moved.y + height / 2.0};
    }
}

template <typename Map>
void GeoMesh::MapRadius(Map map) {
    MapAboutCentre([&](MeshPoint p) {
        const double radius = std::hypot(p.x, p.y);
        const double gain = radius > 0 ? map(radius) / radius : 0;
        return MeshPoint{p.x * gain, p.y * gain};
    });
}

double GeoMesh::HalfDiagonal() const {
    return std::hypot(width, height) / 2;
}

void GeoMesh::Translate(double dx, double dy) {
    MapAboutCentre([&](MeshPoint p) { return MeshPoint{p.x + dx, p.y + dy}; });
}

void GeoMesh::Rotate(double degrees) {
    const double sine = std::sin(degrees * kDegree);
    const double cosine = std::cos(degrees * kDegree);
    MapAboutCentre([&](MeshPoint p) {
        return MeshPoint{p.x * cosine - p.y * sine, p.y * cosine + p.x * sine};
    });
}

void GeoMesh::Scale(double zoom) {
    MapAboutCentre([&](MeshPoint p) { return MeshPoint{p.x / zoom, p.y / zoom}; });
}

void GeoMesh::WarpFisheye(double degrees) {
    if (degrees == 0) return;
    const double angle = std::abs(degrees) * kDegree;
    const double focal = degrees > 0 ? height / 2.0 : HalfDiagonal();
    MapRadius([&](double r) {
        return focal * (degrees > 0
                            ? std::atan(std::tan(angle) * r / focal) / angle
                            : std::tan(std::min(angle * r / focal, 1.57)) / std::tan(angle));
    });
}

void GeoMesh::WarpLens(double scale) {
    MapRadius([&](double radius) {
        const double r = radius / HalfDiagonal() * scale;
        const double angle = (84.878 * r - 10.28871 * r * r) * kDegree;
        return std::atan(0.75 * angle / scale) * HalfDiagonal();
    });
}

void GeoMesh::SetPolynomials(const LensPolynomial& source, const LensPolynomial& destination) {
    sourceCoefficients = source;
    destinationCoefficients = destination;
}

GeoMesh::Direction GeoMesh::DirectionOf(MeshPoint p, double scale, LensModel model) const {
    if (model == LensModel::Equirectangular) {
        // A hair away from the poles, where a direction would lose its longitude.
        return {pi * std::clamp(p.y / height + 0.5, 1e-6, 1 - 1e-6),
                2 * pi * (0.5 - p.x / width) + pi / 2};
    }
    const double r = std::hypot(p.x, p.y) / HalfDiagonal() * scale;
    const double azimuth = std::atan2(p.y, p.x);
    if (model == LensModel::Rectilinear) return {std::atan(1.65 * r), azimuth};
    const double degrees =
        model == LensModel::Fisheye ? FisheyeAngle(r) : RadialAngle(destinationCoefficients, r);
    return {degrees * kDegree, azimuth};
}

MeshPoint GeoMesh::PointOf(const Direction& direction, double scale, LensModel model) const {
    if (model == LensModel::Equirectangular) {
        const double across = std::cos(direction.azimuth) * std::sin(direction.polar);
        const double down = std::sin(direction.azimuth) * std::sin(direction.polar);
        const double ahead = std::cos(direction.polar);
        const double x = (0.5 - std::atan2(ahead, across) / (2 * pi)) * width + width / 4;
        return {(x > width ? x - width : x) - width / 2.0,
                height * std::atan2(down, std::hypot(across, ahead)) / pi};
    }
    const LensPolynomial& lens = model == LensModel::Polynomial ? sourceCoefficients : kFisheyeLens;
    const double r = model == LensModel::Rectilinear
                         ? direction.polar / pi
                         : InvertGeoMeshPolynomial(direction.polar / kDegree, lens, 0.001);
    const double radius = r * HalfDiagonal() / scale;
    return {std::cos(direction.azimuth) * radius, std::sin(direction.azimuth) * radius};
}

void GeoMesh::WarpPolynomial(double scale, SphereTurn turn, LensModel taken, LensModel seen) {
    if (taken == LensModel::Equirectangular && seen == taken) {
        // Such a picture is read about its poles and written about its centre.
        turn.pitch += pi / 2;
        turn.yaw += pi;
    }
    MapAboutCentre([&](MeshPoint p) {
        return PointOf(DirectionOf(p, scale, seen).Turned(turn), scale, taken);
    });
    if (seen == LensModel::Polynomial) {
        Translate(width * double{sourceCoefficients[5]},
                  height * double{destinationCoefficients[5]});
    }
}

MeshPoint GeoMesh::Lookup(int row, int column) const {
    const double gx = std::clamp(1.0 * column / width, 0.0, 1.0) * (gridWidth - 1);
    const double gy = std::clamp(1.0 * row / height, 0.0, 1.0) * (gridHeight - 1);
    const int j = std::min(static_cast<int>(gx), gridWidth - 2);
    const int i = std::min(static_cast<int>(gy), gridHeight - 2);
    const std::array corners = {Point(i, j), Point(i, j + 1), Point(i + 1, j), Point(i + 1, j + 1)};
    const auto mix = [&](auto value) {
        const double top = value(corners[0]) + (value(corners[1]) - value(corners[0])) * (gx - j);
        const double bottom =
            value(corners[2]) + (value(corners[3]) - value(corners[2])) * (gx - j);
        return top + (bottom - top) * (gy - i);
    };
    const double y = mix([](MeshPoint p) { return p.y; });
    const auto [low, high] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    if (!(high - low > width / 2.0)) return {mix([](MeshPoint p) { return p.x; }), y};

    const double x = mix([&](MeshPoint p) { return p.x >= width / 2.0 ? p.x - width : p.x; });
    return {x >= 0 ? x : x + width, y};
}

double InvertGeoMeshPolynomial(double target, const LensPolynomial& lens, double tolerance) {
    constexpr int kSteps = 100;
    constexpr double kTurnBack = -0.75;
    double step = 0.1;
    double r = 0.1;
    double previous = -target;
    for (int i = 0; i < kSteps; ++i) {
        const double error = RadialAngle(lens, r) - target;
        if (error < 0 && error > -tolerance) break;
        const bool crossed = error * previous < 0;
        if (!crossed && std::abs(error) > std::abs(previous)) step *= kTurnBack;
        r += step;
        if (crossed) step *= kTurnBack;
        previous = error;
    }
    return std::max(r, 0.0);
}

}  // namespace ZARN::Codec
