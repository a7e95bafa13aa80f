// Stands in for a camera, and for a player, so that the library can be tried without either.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <string_view>

#include "support/playback/playback.h"
#include "support/recorder/recorder.h"

namespace {

using namespace ZARN::Testing;

// Clamps the amount, so callers may pass a plain ramp that leaves the range 0 to 1. The result is
// cut to whole numbers: halfway from 235 to 70 is 152.
Rgb Mix(Rgb from, Rgb to, float amount) {
    Rgb mixed{};
    for (size_t i = 0; i < mixed.size(); ++i) {
        mixed[i] = static_cast<uint8_t>(std::lerp(from[i], to[i], std::clamp(amount, 0.F, 1.F)));
    }
    return mixed;
}

/// A tiled plain under a low sun, with a ring of towers.
Rgb Plain(Direction d) {
    constexpr Rgb kHaze = {235, 225, 205};
    constexpr Rgb kTowers[] = {{200, 70, 60}, {240, 180, 50}, {60, 150, 110}, {70, 90, 170}};
    // The tangent of the elevation, positive above the horizon because y points down. The lower
    // bound avoids a division by zero straight up or down.
    const float height = -d.y / std::max(std::hypot(d.x, d.z), 1e-6F);
    // Maps the full circle to 0 to 8, one unit for each tower.
    const float around = (std::atan2(d.x, d.z) / std::numbers::pi_v<float> + 1) * 4;
    // The remainder folds the angle of exactly 8 back onto tower 0.
    const auto tower = static_cast<int>(around) % 8;
    // A tower fills 0.09 to either side of the middle of its eighth, about 4 degrees each way. Its
    // foot is a little below the horizon, and its top has one of three heights: tower 5 reaches
    // 0.25 + 0.15 * 2 = 0.55 and takes colour 1.
    if (std::abs(around - std::floor(around) - 0.5F) < 0.09F && height > -0.12F &&
        height < 0.25F + 0.15F * static_cast<float>(tower % 3)) {
        return kTowers[tower % 4];
    }
    // Dividing by d.y finds where the ray meets a plane one unit below. Near the horizon that
    // point runs off to infinity, so rays above this bound are drawn as sky.
    if (d.y > 0.01F) {
        // The tile is dark when its two indices have an odd sum. `fmod` keeps the sign, so an odd
        // negative sum gives -1, which the comparison with 0 also accepts.
        const bool dark = std::fmod(std::floor(d.x / d.y) + std::floor(d.z / d.y), 2.F) != 0;
        // Pure haze up to d.y = 0.075 and the full tile colour from 0.325, which hides the finest
        // tiles in the distance.
        return Mix(kHaze, dark ? Rgb{70, 100, 70} : Rgb{150, 170, 110}, 4 * d.y - 0.3F);
    }
    // The sun's direction (0.6, -0.48, 0.64) has length 1, so for a unit `d` this is the cosine of
    // the angle between them. The glow starts at 0.99, about 8 degrees away, and is full from
    // 0.9933.
    const float towardsSun = 0.6F * d.x - 0.48F * d.y + 0.64F * d.z;
    return Mix(Mix(kHaze, {70, 130, 210}, -1.8F * d.y), {255, 250, 220},
               (towardsSun - 0.99F) * 300);
}

/// A camera on a stick, in the hand of someone who runs.
Rotation Running(int frame) {
    // The three swings have periods of about 30, 19 and 48 frames, so they drift against each
    // other instead of repeating together.
    return Rotation::About(kForward, 22 * std::sin(frame * 0.21)) *
           Rotation::About(kRight, 16 * std::sin(frame * 0.33)) *
           Rotation::About(kDown, 12 * std::sin(frame * 0.13)) * Shake(frame);
}

/// Draws `frame` at a quarter of its size.
void Paste(const Picture& frame, Picture& sheet, uint32_t left, uint32_t top) {
    // Whole division leaves out up to three columns and rows that do not fill a block of 4x4.
    for (uint32_t y = 0; y < frame.height / 4; ++y) {
        for (uint32_t x = 0; x < frame.width / 4; ++x) {
            for (size_t channel = 0; channel < 3; ++channel) {
                // Starts at half of the divisor 16, so that the mean is rounded: a total of 24, or
                // 1.5 on average, becomes 32 / 16 = 2.
                int sum = 8;
                for (uint32_t i = 0; i < 16; ++i)
                    sum += frame.At(4 * x + i % 4, 4 * y + i / 4)[channel];
                sheet.At(left + x, top + y)[channel] = static_cast<uint8_t>(sum / 16);
            }
        }
    }
}

/// The same three moments of both movies, one movie above the other.
Picture Compare(const std::vector<Picture>& before, const std::vector<Picture>& after) {
    constexpr uint32_t kGap = 6;
    // The sheet is laid out from the first picture of `before`, so the pictures of `after` must
    // not be larger.
    const uint32_t column = before.at(0).width / 4 + kGap;
    const uint32_t row = before.at(0).height / 4 + kGap;
    Picture sheet(3 * column - kGap, 2 * row - kGap, {255, 255, 255});
    for (uint32_t i = 0; i < 3; ++i) {
        // Moments at 1/8, 3/8 and 5/8 of the first movie: frames 7, 22 and 37 of 60. The second
        // movie must reach the last of them, or `at` throws.
        const size_t frame = before.size() * (2 * i + 1) / 8;
        Paste(before.at(frame), sheet, i * column, 0);
        Paste(after.at(frame), sheet, i * column, row);
    }
    return sheet;
}

}  // namespace

// The handler covers the whole body, so a failed recording or decoding ends with its message and
// status 1, as wrong usage does.
int main(int argc, char** argv) try {
    const std::string_view command = argc > 1 ? argv[1] : "";
    // The number of arguments is checked along with the command, before any of them is read.
    if (command == "record" && argc == 3) {
        Record(argv[2], {.layout = Layout::DualLens,
                         .faceEdge = 504,
                         .frames = 60,
                         .camera = Running,
                         .world = Plain});
    } else if (command == "compare" && argc == 5) {
        WritePng(argv[4], Compare(DecodeMovie(argv[2]), DecodeMovie(argv[3])));
    } else {
        throw std::runtime_error("usage: zarn_demo record MOVIE | compare BEFORE AFTER PICTURE");
    }
} catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
}
