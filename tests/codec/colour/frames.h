// Frames of 13-bit RGB.
#pragma once

#include <array>
#include <vector>

#include "codec/colour/parameters/frame_view.h"

namespace ZARN::Codec {

using Pixel = std::array<int16_t, 3>;

struct Frame {
    int width, height;
    std::vector<Pixel> pixels;

    Frame(int width, int height, Pixel fill = {})
        : width(width), height(height), pixels(width * height, fill) {}

    Pixel& At(int x, int y) { return pixels[y * width + x]; }
    // The pitch is 6 bytes a pixel, three 16-bit channels. The view points into pixels and must
    // not outlive the frame.
    FrameView View() {
        return {reinterpret_cast<uint8_t*>(pixels.data()), 6 * width, width, height,
                CodecPixelFormat::Rgb13};
    }

    // Paints a square of 3 x 3, so the point must lie at least one pixel inside the frame, as At
    // checks nothing.
    void Mark(int x, int y) {
        for (int i = 0; i < 9; ++i) At(x - 1 + i % 3, y - 1 + i / 3) = {8000, 0, 0};
    }
    /// The centre of the red.
    std::array<double, 2> MarkedPoint() const {
        // Weighs each position by its red, so green and blue do not count. Without any red the
        // result is 0 / 0, not a point.
        double x = 0, y = 0, sum = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const int red = pixels[row * width + column][0];
                x += column * red, y += row * red, sum += red;
            }
        }
        return {x / sum, y / sum};
    }
};

}  // namespace ZARN::Codec
