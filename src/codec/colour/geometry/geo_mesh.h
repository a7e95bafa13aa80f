// A coarse grid that says, for points of the output, where in the source to look. Each operation
// moves the grid's points, so the last one applied is the one nearest the source.
#pragma once

#include <array>
#include <vector>

#include "codec/colour/parameters/color_parameters.h"

namespace ZARN::Codec {

struct MeshPoint {
    double x = 0;
    double y = 0;
};

struct FrameSize {
    int width = 0;
    int height = 0;

    /// A frame twice as wide as high is a panorama, whose left and right edges meet.
    bool Wraps() const { return width == 2 * height; }
    bool operator==(const FrameSize&) const = default;
};

/// How a picture's radius relates to the angle from its axis.
enum class LensModel {
    /// As the lens that took a picture, this one is read as `Equidistant`.
    Rectilinear = 0,
    Equidistant = 1,
    CubicFisheye = 2,
    EarlyFisheye = 3,  ///< Bends like `Fisheye`.
    Fisheye = 4,
    Equirectangular = 32,
    Polynomial = 33,
};

/// A turn of the sphere, in radians.
struct SphereTurn {
    double pitch = 0;
    double yaw = 0;
    double roll = 0;

    bool operator==(const SphereTurn&) const = default;
};

struct GeoMesh {
    FrameSize source;
    FrameSize destination;
    /// What lies outside the source is filled with a smear of its border and is not black.
    bool edgeBlend = false;

    /// Of `LensModel::Polynomial`: the lens that took the picture, and the one it is seen through.
    LensPolynomial sourceCoefficients{};
    LensPolynomial destinationCoefficients{};

    int gridWidth = 0;
    int gridHeight = 0;
    std::vector<MeshPoint> grid;  ///< Row by row.
};

GeoMesh CreateGeoMesh(int gridWidth, int gridHeight);

/// False, leaving no grid, unless it is at least 2 by 2. The functions below need a grid.
bool ReallocGeoMeshGrid(GeoMesh& mesh, int gridWidth, int gridHeight);

/// Makes the mesh show the whole source in the whole destination.
void InitGeoMesh(GeoMesh& mesh, FrameSize source, FrameSize destination, bool edgeBlend);

MeshPoint GetGeoMeshPoint(const GeoMesh& mesh, int row, int column);
void SetGeoMeshPoint(GeoMesh& mesh, int row, int column, MeshPoint point);
void SetGeoMeshPolynomial(GeoMesh& mesh, const LensPolynomial& source,
                          const LensPolynomial& destination);

void TranslateGeoMesh(GeoMesh& mesh, double dx, double dy);
void RotateGeoMesh(GeoMesh& mesh, double degrees);
/// Enlarges the picture about its centre.
void ScaleGeoMesh(GeoMesh& mesh, double zoomDown, double zoomAcross);
/// Bends the picture outwards for a positive angle and inwards for a negative one; below 90 both.
void WarpGeoMeshFisheye(GeoMesh& mesh, double degrees);
/// Makes a rectilinear picture look like one from the fisheye lens.
void WarpGeoMeshLens(GeoMesh& mesh, double scale);
/// Shows a picture that was `taken` through one lens as `seen` through another, after a turn.
void WarpGeoMeshPolynomial(GeoMesh& mesh, double scale, SphereTurn turn, LensModel taken,
                           LensModel seen);

/// The source of a destination pixel. A cell that crosses the seam of a panorama is unwrapped.
MeshPoint LookupGeoMeshPoint(const GeoMesh& mesh, int row, int column);

/// The coefficients of r to r^6.
using RadialPolynomial = std::array<double, 6>;

/// A radius, not negative, at which `polynomial` is just below `target`; or where a hundred steps
/// of the search end.
double InvertGeoMeshPolynomial(double target, const RadialPolynomial& polynomial, double tolerance);

}  // namespace ZARN::Codec
