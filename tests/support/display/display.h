#pragma once

#include <cstdint>
#include <vector>

#include <sys/types.h>

#include "support/picture/picture.h"

struct xcb_connection_t;

namespace ZARN::Testing {

/// An X server of the test's own, named in DISPLAY, with windows of one size side by side. Make it
/// before any thread is started. Throws `std::runtime_error`.
class VirtualDisplay {
public:
    VirtualDisplay(uint32_t width, uint32_t height, int windows = 1);
    ~VirtualDisplay();

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    uint32_t Window(int index = 0) const { return windows.at(index); }
    /// A window's pixels, as the server has them.
    Picture Capture(int index = 0) const;
    /// The first window.
    void Resize(uint32_t newWidth, uint32_t newHeight);
    void DestroyWindow();

private:
    pid_t server = 0;
    xcb_connection_t* connection = nullptr;
    std::vector<uint32_t> windows;
    uint32_t width;
    uint32_t height;
};

}  // namespace ZARN::Testing
