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

/// How a picture's radius relates to the angle from its axis.
enum class LensModel { Rectilinear, Fisheye, Polynomial, Equirectangular };

/// A turn of the sphere, in radians.
struct SphereTurn {
    double pitch = 0;
    double yaw = 0;
    double roll = 0;
};

class GeoMesh {
public:
    /// The identity on a frame of `width` by `height` pixels. The grid is at least 2 by 2.
    GeoMesh(int gridWidth, int gridHeight, int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }
    MeshPoint& Point(int row, int column) { return grid[row * gridWidth + column]; }
    const MeshPoint& Point(int row, int column) const { return grid[row * gridWidth + column]; }

    void Translate(double dx, double dy);
    void Rotate(double degrees);
    /// Enlarges the picture by `zoom`.
    void Scale(double zoom);
    /// Bends the picture outwards for a positive angle and inwards for a negative one.
    void WarpFisheye(double degrees);
    /// Makes a rectilinear picture look like one from the fisheye lens.
    void WarpLens(double scale);

    /// The coefficients of `LensModel::Polynomial`, for the lens that took the picture and for the
    /// one that it is to be seen through.
    void SetPolynomials(const LensPolynomial& source, const LensPolynomial& destination);
    /// Shows a picture that was `taken` through one lens as `seen` through another, after a turn.
    void WarpPolynomial(double scale, SphereTurn turn, LensModel taken, LensModel seen);

    /// The source of an output pixel. A cell that crosses the seam of a panorama is unwrapped.
    MeshPoint Lookup(int row, int column) const;

private:
    struct Direction;

    template <typename Map>
    void MapAboutCentre(Map map);
    template <typename Map>
    void MapRadius(Map map);
    double HalfDiagonal() const;
    Direction DirectionOf(MeshPoint fromCentre, double scale, LensModel model) const;
    MeshPoint PointOf(const Direction& direction, double scale, LensModel model) const;

    int gridWidth;
    int gridHeight;
    int width;
    int height;
    std::vector<MeshPoint> grid;
    LensPolynomial sourceCoefficients{};
    LensPolynomial destinationCoefficients{};
};

/// A radius, not negative, at which the radial part of `lens` is just below `target`; or where a
/// hundred steps of the search end.
double InvertGeoMeshPolynomial(double target, const LensPolynomial& lens, double tolerance);

}  // namespace ZARN::Codec
