/*
 * Builds and bends a grid of source positions, then interpolates in it to find where a destination
 * pixel reads. The grid is sized first, then laid out evenly by `InitGeoMesh`, which also stores
 * the frame sizes that later steps divide by. The operations after that rewrite the points in
 * place, so their order matters. A change of lens takes a point to a direction on the sphere,
 * turns it and brings it back to a point, with a numeric search where a polynomial must be
 * inverted. Lookups leave the finished grid unchanged.
 */
#include "codec/colour/geometry/geo_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZARN::Codec {
namespace {

using std::numbers::pi;

constexpr double kDegree = pi / 180;

// From a radius, in half diagonals, to degrees.
constexpr RadialPolynomial kCubicFisheyeLens = {80.56055, 5.3339, -12.047899};
constexpr RadialPolynomial kFisheyeLens = {81.39656, 3.7166235, -17.983822, 7.529798};

// Horner's scheme from the highest coefficient down. The multiplication follows the addition, so
// coefficient i belongs to r^(i+1) and the result at r = 0 is 0. With 2 and 3 as the first two and
// zeros after them, r = 2 gives (3 * 2 + 2) * 2 = 16.
double Evaluate(const RadialPolynomial& polynomial, double r) {
    double sum = 0;
    for (size_t i = polynomial.size(); i-- > 0;) sum = (sum + polynomial[i]) * r;
    return sum;
}

// Five of the six values in `own` are powers of r. The last is a shift that
// `WarpGeoMeshPolynomial` applies, so that place stays 0 here.
RadialPolynomial PolynomialOf(LensModel model, const LensPolynomial& own) {
    if (model == LensModel::Polynomial) return {own[0], own[1], own[2], own[3], own[4]};
    return model == LensModel::CubicFisheye ? kCubicFisheyeLens : kFisheyeLens;
}

/// In degrees. The polynomial holds inside the frame; beyond it the angle levels off.
double FisheyeAngle(double r) {
    // The pieces meet: at r = 1 both give about 74.66 degrees, and at r = 4 the parabola reaches
    // the 175.17264 where the line starts. The parabola would turn down again near r = 4.13; the
    // line climbs on to 179 at r = 8 and stays there.
    if (r <= 1) return Evaluate(kFisheyeLens, r);
    if (r <= 4) return 84.948 * r - 10.28871 * r * r;
    return std::lerp(175.17264, 179, std::min(r / 4 - 1, 1.0));
}

double HalfDiagonal(FrameSize size) {
    return std::hypot(size.width, size.height) / 2;
}

/// `map` takes and gives points relative to the centre of the source.
template <typename Map>
void MapAboutCentre(GeoMesh& mesh, Map map) {
    const MeshPoint centre{mesh.source.width / 2.0, mesh.source.height / 2.0};
    for (MeshPoint& point : mesh.grid) {
        const MeshPoint moved = map(MeshPoint{point.x - centre.x, point.y - centre.y});
        point = {moved.x + centre.x, moved.y + centre.y};
    }
}

// Moves points along their ray from the centre; `map` turns an old radius, in source pixels, into
// a new one.
template <typename Map>
void MapRadius(GeoMesh& mesh, Map map) {
    MapAboutCentre(mesh, [&](MeshPoint p) {
        const double radius = std::hypot(p.x, p.y);
        // At the centre the quotient would be 0 / 0, and a NaN would spread to the neighbouring
        // lookups; a gain of 0 keeps the point where it is.
        const double gain = radius > 0 ? map(radius) / radius : 0;
        return MeshPoint{p.x * gain, p.y * gain};
    });
}

/// Seen from the lens, in radians.
struct Direction {
    // Angle from the axis: 0 is straight ahead, pi straight behind.
    double polar;
    double azimuth;

    double Across() const { return std::cos(azimuth) * std::sin(polar); }
    double Down() const { return std::sin(azimuth) * std::sin(polar); }
    double Ahead() const { return std::cos(polar); }

    // Pitches, then yaws, then rolls. The first two need the direction as a vector; the roll goes
    // about the axis itself, so it is simply added to the azimuth.
    Direction Turned(const SphereTurn& turn) const {
        // Spares an unturned direction the rounding of a trip through sines and arctangents.
        if (turn == SphereTurn{}) return *this;
        const double pitchedDown = Down() * std::cos(turn.pitch) - Ahead() * std::sin(turn.pitch);
        const double pitchedAhead = Ahead() * std::cos(turn.pitch) + Down() * std::sin(turn.pitch);
        const double yawedAhead = pitchedAhead * std::cos(turn.yaw) - Across() * std::sin(turn.yaw);
        const double yawedAcross =
            Across() * std::cos(turn.yaw) + pitchedAhead * std::sin(turn.yaw);
        return {std::atan2(std::hypot(yawedAcross, pitchedDown), yawedAhead),
                std::atan2(pitchedDown, yawedAcross) + turn.roll};
    }
};

// Goes from a point about the centre to a direction through the lens `model`; `PointOf` goes the
// other way.
Direction DirectionOf(const GeoMesh& mesh, MeshPoint p, double scale, LensModel model) {
    if (model == LensModel::Equirectangular) {
        // Half the source size undoes the centring, so u and v run from 0 to 1 over a frame whose
        // source and destination sizes agree.
        const double u = (p.x + mesh.source.width / 2.0) / mesh.destination.width;
        const double v = (p.y + mesh.source.height / 2.0) / mesh.destination.height;
        // A hair away from the poles, where a direction would lose its longitude.
        return {pi * std::clamp(v, 1e-6, 1 - 1e-6), 2 * pi * (1 - u) + pi / 2};
    }
    // In half diagonals, so a corner of the source has r = `scale`.
    const double r = std::hypot(p.x, p.y) / HalfDiagonal(mesh.source) * scale;
    const double azimuth = std::atan2(p.y, p.x);
    switch (model) {
        case LensModel::Rectilinear: return {std::atan(1.65 * r), azimuth};
        case LensModel::Equidistant: return {pi * r, azimuth};
        case LensModel::EarlyFisheye:
        case LensModel::Fisheye: return {FisheyeAngle(r) * kDegree, azimuth};
        default:
            return {Evaluate(PolynomialOf(model, mesh.destinationCoefficients), r) * kDegree,
                    azimuth};
    }
}

MeshPoint PanoramaPointOf(FrameSize size, const Direction& direction) {
    const int quarter = size.width / 4;
    // Measured from the direction across, so straight ahead is pi / 2. That gives x = (0.5 - 0.25)
    // * width + width / 4, the middle of the panorama.
    const double longitude = std::atan2(direction.Ahead(), direction.Across());
    const double latitude =
        std::atan2(direction.Down(), std::hypot(direction.Across(), direction.Ahead()));
    const double x = (0.5 - longitude / (2 * pi)) * size.width + quarter;
    // The quarter added can push x up to 1.25 widths, so taking off one width is enough.
    return {(x > size.width ? x - size.width : x) - size.width / 2.0, size.height * latitude / pi};
}

MeshPoint PointOf(const GeoMesh& mesh, const Direction& direction, double scale, LensModel model) {
    if (model == LensModel::Equirectangular) return PanoramaPointOf(mesh.source, direction);
    // Dividing by `scale` below undoes the multiplication in `DirectionOf`. The search compares
    // degrees, so its tolerance is a thousandth of a degree.
    const double r =
        model == LensModel::Rectilinear || model == LensModel::Equidistant
            ? direction.polar / pi
            : InvertGeoMeshPolynomial(direction.polar / kDegree,
                                      PolynomialOf(model, mesh.sourceCoefficients), 0.001);
    const double radius = r * HalfDiagonal(mesh.source) / scale;
    return {std::cos(direction.azimuth) * radius, std::sin(direction.azimuth) * radius};
}

/// Brings back a column that lies left of the frame. Unless the frame wraps, what falls between
/// its last column and its first takes the nearer.
double Unwrapped(double x, FrameSize size) {
    if (x >= 0) return x;
    // In a frame 100 wide that does not wrap, -3 becomes 97, -0.7 becomes 99 and -0.3 becomes 0.
    if (size.Wraps() || x <= -1) return x + size.width;
    return x < -0.5 ? size.width - 1 : 0;
}

}  // namespace

GeoMesh CreateGeoMesh(int gridWidth, int gridHeight) {
    GeoMesh mesh;
    ReallocGeoMeshGrid(mesh, gridWidth, gridHeight);
    return mesh;
}

// Old points are discarded and the new ones are all zero, so `InitGeoMesh` has to follow before
// the grid is of use.
bool ReallocGeoMeshGrid(GeoMesh& mesh, int gridWidth, int gridHeight) {
    const bool hasCells = gridWidth >= 2 && gridHeight >= 2;
    mesh.gridWidth = hasCells ? gridWidth : 0;
    mesh.gridHeight = hasCells ? gridHeight : 0;
    mesh.grid.assign(static_cast<size_t>(mesh.gridWidth) * mesh.gridHeight, {});
    return hasCells;
}

void InitGeoMesh(GeoMesh& mesh, FrameSize source, FrameSize destination, bool edgeBlend) {
    mesh.source = source;
    mesh.destination = destination;
    mesh.edgeBlend = edgeBlend;
    // The last column lies at `source.width`, not at the last pixel: 39 columns over 1900 pixels
    // stand 50 apart, from 0 to 1900.
    for (int row = 0; row < mesh.gridHeight; ++row) {
        for (int column = 0; column < mesh.gridWidth; ++column) {
            SetGeoMeshPoint(mesh, row, column,
                            {column * source.width / (mesh.gridWidth - 1.0),
                             row * source.height / (mesh.gridHeight - 1.0)});
        }
    }
}

MeshPoint GetGeoMeshPoint(const GeoMesh& mesh, int row, int column) {
    return mesh.grid[row * mesh.gridWidth + column];
}

void SetGeoMeshPoint(GeoMesh& mesh, int row, int column, MeshPoint point) {
    mesh.grid[row * mesh.gridWidth + column] = point;
}

// Has to come before `WarpGeoMeshPolynomial`, which reads these while it moves the points.
void SetGeoMeshPolynomial(GeoMesh& mesh, const LensPolynomial& source,
                          const LensPolynomial& destination) {
    mesh.sourceCoefficients = source;
    mesh.destinationCoefficients = destination;
}

// Moves where the source is read, so a positive `dx` shifts the visible picture to the left.
void TranslateGeoMesh(GeoMesh& mesh, double dx, double dy) {
    for (MeshPoint& point : mesh.grid) point = {point.x + dx, point.y + dy};
}

void RotateGeoMesh(GeoMesh& mesh, double degrees) {
    const double sine = std::sin(degrees * kDegree);
    const double cosine = std::cos(degrees * kDegree);
    MapAboutCentre(mesh, [&](MeshPoint p) {
        return MeshPoint{p.x * cosine - p.y * sine, p.y * cosine + p.x * sine};
    });
}

// Divides because the points are places to read: a zoom of 2 halves their distance from the centre
// and the picture looks twice as large. Neither zoom may be 0.
void ScaleGeoMesh(GeoMesh& mesh, double zoomDown, double zoomAcross) {
    MapAboutCentre(mesh, [&](MeshPoint p) { return MeshPoint{p.x / zoomAcross, p.y / zoomDown}; });
}

void WarpGeoMeshFisheye(GeoMesh& mesh, double degrees) {
    // An angle of 0 would divide by zero below.
    if (degrees == 0) return;
    const double angle = std::abs(degrees) * kDegree;
    // The radius that stays put: at r = `focal` both formulas return `focal`. That is half the
    // height for a positive angle and the corner for a negative one.
    const double focal = degrees > 0 ? mesh.source.height / 2.0 : HalfDiagonal(mesh.source);
    MapRadius(mesh, [&](double r) {
        return focal * (degrees > 0
                            ? std::atan(std::tan(angle) * r / focal) / angle
                            : std::tan(std::min(angle * r / focal, 1.57)) / std::tan(angle));
    });
}

void WarpGeoMeshLens(GeoMesh& mesh, double scale) {
    const double corner = HalfDiagonal(mesh.destination);
    // With a scale of 1 the corner has an angle of about 74.6 degrees, or 1.302 radians; atan(0.75
    // * 1.302) is about 0.773, so it reads from 77% of the way out.
    MapRadius(mesh, [&](double radius) {
        const double r = radius / corner * scale;
        const double angle = (84.878 * r - 10.28871 * r * r) * kDegree;
        return std::atan(0.75 * angle / scale) * corner;
    });
}

void WarpGeoMeshPolynomial(GeoMesh& mesh, double scale, SphereTurn turn, LensModel taken,
                           LensModel seen) {
    if (taken == LensModel::Equirectangular && seen == taken) {
        // Such a picture is read about its poles and written about its centre.
        turn.pitch += pi / 2;
        turn.yaw += pi;
    }
    // The point is an output position at first, so `seen` gives its direction and `taken` finds
    // that direction in the source.
    MapAboutCentre(mesh, [&](MeshPoint p) {
        return PointOf(mesh, DirectionOf(mesh, p, scale, seen).Turned(turn), scale, taken);
    });
    // The shift comes after the lens, so it is a fraction of the source frame and is not bent.
    if (seen == LensModel::Polynomial) {
        TranslateGeoMesh(mesh, mesh.source.width * double{mesh.sourceCoefficients[5]},
                         mesh.source.height * double{mesh.destinationCoefficients[5]});
    }
}

MeshPoint LookupGeoMeshPoint(const GeoMesh& mesh, int row, int column) {
    const double gx =
        std::clamp(1.0 * column / mesh.destination.width, 0.0, 1.0) * (mesh.gridWidth - 1);
    const double gy =
        std::clamp(1.0 * row / mesh.destination.height, 0.0, 1.0) * (mesh.gridHeight - 1);
    // Stopping one short of the last line keeps j + 1 and i + 1 inside the grid; at the far edge
    // the weight simply becomes 1.
    const int j = std::min(static_cast<int>(gx), mesh.gridWidth - 2);
    const int i = std::min(static_cast<int>(gy), mesh.gridHeight - 2);
    const std::array corners = {GetGeoMeshPoint(mesh, i, j), GetGeoMeshPoint(mesh, i, j + 1),
                                GetGeoMeshPoint(mesh, i + 1, j),
                                GetGeoMeshPoint(mesh, i + 1, j + 1)};
    const auto mix = [&](auto value) {
        const double top = value(corners[0]) + (value(corners[1]) - value(corners[0])) * (gx - j);
        const double bottom =
            value(corners[2]) + (value(corners[3]) - value(corners[2])) * (gx - j);
        return top + (bottom - top) * (gy - i);
    };
    const double width = mesh.source.width;
    const double y = mix([](MeshPoint p) { return p.y; });
    const auto [low, high] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    // Corners more than half a width apart are taken to lie on both sides of the seam.
    if (!(high - low > width / 2)) return {mix([](MeshPoint p) { return p.x; }), y};

    // Moves the right half one width to the left before mixing. In a width of 100, corners at 98
    // and 4 become -2 and 4, with 1 halfway instead of 51.
    const double x = mix([&](MeshPoint p) { return p.x >= width / 2 ? p.x - width : p.x; });
    return {Unwrapped(x, mesh.source), y};
}

double InvertGeoMeshPolynomial(double target, const RadialPolynomial& polynomial,
                               double tolerance) {
    constexpr int kSteps = 100;
    constexpr double kTurnBack = -0.75;
    double step = 0.1;
    double r = 0.1;
    // The error at r = 0, since the polynomial has no constant term.
    double previous = -target;
    for (int i = 0; i < kSteps; ++i) {
        const double error = Evaluate(polynomial, r) - target;
        // Accepts an error from below alone, so a target of 0 can end at a slightly negative r,
        // which the final `max` lifts to 0.
        if (error < 0 && error > -tolerance) break;
        const bool crossed = error * previous < 0;
        // A growing error turns the step round and shortens it to three quarters before the move;
        // a change of sign does so after the move.
        if (!crossed && std::abs(error) > std::abs(previous)) step *= kTurnBack;
        r += step;
        if (crossed) step *= kTurnBack;
        previous = error;
    }
    return std::max(r, 0.0);
}

}  // namespace ZARN::Codec
