// A world that is known in every direction, and a camera that films it. Written from the
// definitions in docs/layouts.md, with nothing taken from the shaders or the library's maths.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/picture/picture.h"

namespace ZARN::Testing {

/// x right, y down, z forward.
struct Direction {
    float x = 0;
    float y = 0;
    float z = 0;
};

/// A unit quaternion.
struct Rotation {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;

    static Rotation About(Direction unitAxis, double degrees);
    Rotation Inverse() const { return {-x, -y, -z, w}; }
    /// `first`, then this.
    Rotation operator*(const Rotation& first) const;
    Direction operator()(Direction direction) const;
};

inline constexpr Direction kRight = {1, 0, 0};
inline constexpr Direction kDown = {0, 1, 0};
inline constexpr Direction kForward = {0, 0, 1};

/// The colour in a direction of unit length.
using World = std::function<Rgb(Direction)>;

/// Without any symmetry, and steep enough that a turn of two degrees costs more than 40 dB allow.
Rgb SmoothWorld(Direction direction);

/// `camera` turns the world's directions into the picture's.
Picture Equirectangular(uint32_t width, uint32_t height, const Rotation& camera = {},
                        const World& world = SmoothWorld);

enum class Layout {
    Standard,  ///< An ordinary 16:9 picture, twice the face edge high.
    Combo,
    Split,
    DualLens,  ///< Recognised as such for face edges that are multiples of 42.
};

class Camera360 {
public:
    Camera360(Layout layout, uint32_t faceEdge);

    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }
    size_t TrackCount() const { return tracks.size(); }

    /// One picture for each video track, in the file's order. `camera` turns the world's
    /// directions into the camera's. `backLensGain` applies to the dual-lens layout.
    std::vector<Picture> Film(const Rotation& camera = {}, const World& world = SmoothWorld,
                              float backLensGain = 1) const;

private:
    struct Ray {
        Direction direction;
        bool throughBackLens = false;
    };

    static Ray RayOf(Layout layout, bool frontStrip, double x, double y, double width, double edge);

    uint32_t width;
    uint32_t height;
    std::vector<std::vector<Ray>> tracks;
};

}  // namespace ZARN::Testing
