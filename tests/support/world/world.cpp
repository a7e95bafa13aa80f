/*
 * Computes reference pictures by asking a world function for the colour in the direction of each
 * pixel. The camera works out its rays once, in its own axes, when it is constructed; filming then
 * only turns them into the world and looks up colours. A camera rotation leads from world to
 * picture, so both picture makers use its inverse. The layouts differ only in picture size, track
 * count and the mapping from pixel to ray.
 */
#include "support/world/world.h"

#include <cmath>
#include <numbers>

namespace ZARN::Testing {
namespace {

using std::numbers::pi;

// The three values must not all be zero, as the division would then give NaN.
Direction Unit(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length),
            static_cast<float>(z / length)};
}

float Dot(Direction a, Direction b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

/// A rotation as a matrix, which is quicker for a whole picture.
class Turn {
public:
    // The x of a turned direction is its dot product with kRight turned back, and likewise for y
    // and z. These three vectors are therefore the matrix rows.
    explicit Turn(const Rotation& rotation)
        : x(rotation.Inverse()(kRight)),
          y(rotation.Inverse()(kDown)),
          z(rotation.Inverse()(kForward)) {}

    Direction operator()(Direction d) const { return {Dot(x, d), Dot(y, d), Dot(z, d)}; }

private:
    Direction x, y, z;
};

/// `s` and `t` run from -1 to 1, rightwards and downwards.
Direction OnFace(bool frontStrip, int face, double s, double t) {
    // Equal steps of `s` are equal angles, not equal distances on the face: 0.5 is 22.5 degrees,
    // at 0.414 from the centre.
    const double a = std::tan(pi * s / 4);
    const double b = std::tan(pi * t / 4);
    // The front strip shows left, front and right; the other shows down, back and up, lying on its
    // side. Neighbours share their edge: `s` = 1 on the down face and -1 on the back face both
    // give (-b, 1, -1).
    if (frontStrip) return face == 0 ? Unit(-1, b, a) : face == 1 ? Unit(a, b, 1) : Unit(1, b, -a);
    return face == 0 ? Unit(-b, 1, -a) : face == 1 ? Unit(-b, -a, -1) : Unit(-b, -1, a);
}

uint32_t WidthOf(Layout layout, uint32_t faceEdge) {
    // An edge of 1080 gives 3840 for the ordinary picture, and one of 1344 gives 4096 for the
    // dual-lens one.
    if (layout == Layout::Standard) return faceEdge * 16 / 9 * 2;
    return layout == Layout::DualLens ? faceEdge * 64 / 21 : 3 * faceEdge;
}

}  // namespace

Rotation Rotation::About(Direction unitAxis, double degrees) {
    // A quaternion holds half the angle, hence 360: a turn of 90 degrees takes the sine and cosine
    // of 45.
    const double sine = std::sin(degrees * pi / 360);
    return {unitAxis.x * sine, unitAxis.y * sine, unitAxis.z * sine, std::cos(degrees * pi / 360)};
}

Rotation Rotation::operator*(const Rotation& first) const {
    return {w * first.x + x * first.w + y * first.z - z * first.y,
            w * first.y + y * first.w + z * first.x - x * first.z,
            w * first.z + z * first.w + x * first.y - y * first.x,
            w * first.w - x * first.x - y * first.y - z * first.z};
}

Direction Rotation::operator()(Direction direction) const {
    const Rotation turned = *this * Rotation{direction.x, direction.y, direction.z, 0} * Inverse();
    return Unit(turned.x, turned.y, turned.z);
}

Rgb SmoothWorld(Direction direction) {
    const auto channel = [direction](Direction slope, Direction waves) {
        const float u = Dot(direction, waves);
        // This polynomial equals cos(5 acos u), so it stays within -1 and 1 for unit vectors. A
        // channel thus lies between 28 and 228 and the cast cannot overflow.
        const float fiveWaves = ((16 * u * u - 20) * u * u + 5) * u;
        return static_cast<uint8_t>(128 + 55 * Dot(direction, slope) + 45 * fiveWaves);
    };
    return {channel({0.8F, 0, 0.6F}, {0.36F, 0.8F, -0.48F}),
            channel({0, -0.96F, 0.28F}, {0.8F, -0.36F, 0.48F}),
            channel({-0.6F, 0.48F, -0.64F}, {-0.48F, 0.6F, 0.64F})};
}

Picture Equirectangular(uint32_t width, uint32_t height, const Rotation& camera,
                        const World& world) {
    const Turn toWorld(camera.Inverse());
    Picture picture(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // Sampling at pixel centres keeps the latitude off the poles, where the tangent grows
        // without bound. It is negative in the upper rows, since y points down.
        const double latitude = pi * ((y + 0.5) / height - 0.5);
        for (uint32_t x = 0; x < width; ++x) {
            const double longitude = 2 * pi * ((x + 0.5) / width - 0.5);
            picture.At(x, y) =
                world(toWorld(Unit(std::sin(longitude), std::tan(latitude), std::cos(longitude))));
        }
    }
    return picture;
}

Camera360::Camera360(Layout layout, uint32_t faceEdge)
    : width(WidthOf(layout, faceEdge)),
      height(layout == Layout::Standard || layout == Layout::Combo ? 2 * faceEdge : faceEdge),
      tracks(height == faceEdge ? 2 : 1) {
    // With one track, `front` and `back` are the same vector, so the second strip lands below the
    // first. With two, each strip fills its own.
    for (uint32_t y = 0; y < 2 * faceEdge; ++y) {
        const bool frontStrip = y < faceEdge;
        std::vector<Ray>& rays = frontStrip ? tracks.front() : tracks.back();
        for (uint32_t x = 0; x < width; ++x) {
            rays.push_back(RayOf(layout, frontStrip, x + 0.5, y % faceEdge + 0.5, width, faceEdge));
        }
    }
}

Camera360::Ray Camera360::RayOf(Layout layout, bool frontStrip, double x, double y, double width,
                                double edge) {
    if (layout == Layout::Standard) {
        // `y` counts within the strip, so it already is the distance below the centre in the lower
        // half. The image plane lies one picture height away, which gives a vertical view of about
        // 53 degrees.
        return {Unit(x - width / 2, frontStrip ? y - edge : y, 2 * edge)};
    }

    // A side face is two halves, each measured from its own edge of the face.
    const double half = (width - edge) / 4;
    const int face = x < 2 * half ? 0 : x < 2 * half + edge ? 1 : 2;
    const double start = face == 0 ? 0 : face == 1 ? 2 * half : 2 * half + edge;
    const bool secondHalf = face != 1 && x - start >= half;
    const double s =
        secondHalf ? 1 - 2 * (start + 2 * half - x) / edge : 2 * (x - start) / edge - 1;
    // The middle of the half decides the lens, so columns that overlap beyond the middle of the
    // face stay with their own half.
    const double insideHalf = secondHalf ? 0.5 : -0.5;
    return {OnFace(frontStrip, face, s, 2 * y / edge - 1),
            layout == Layout::DualLens && OnFace(frontStrip, face, insideHalf, 0).z < 0};
}

std::vector<Picture> Camera360::Film(const Rotation& camera, const World& world,
                                     float backLensGain) const {
    const Turn toWorld(camera.Inverse());
    std::vector<Picture> pictures;
    for (const std::vector<Ray>& rays : tracks) {
        Picture& picture = pictures.emplace_back(width, height);
        for (size_t index = 0; index < rays.size(); ++index) {
            Rgb& pixel = picture.pixels[index] = world(toWorld(rays[index].direction));
            if (backLensGain == 1 || !rays[index].throughBackLens) continue;
            for (uint8_t& channel : pixel) {
                // The product has to fit in a byte. `SmoothWorld` peaks at 228, so a gain of 1.1
                // reaches 251 at most.
                channel = static_cast<uint8_t>(std::lround(backLensGain * channel));
            }
        }
    }
    return pictures;
}

}  // namespace ZARN::Testing
