#pragma once

#include <cstdint>

#include <sys/types.h>

#include "support/picture/picture.h"

struct xcb_connection_t;

namespace ZARN::Testing {

/// An X server of the test's own, named in DISPLAY, with one window. Make it before any thread is
/// started. Throws `std::runtime_error`.
class VirtualDisplay {
public:
    VirtualDisplay(uint32_t width, uint32_t height);
    ~VirtualDisplay();

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    uint32_t Window() const { return window; }
    /// The window's pixels, as the server has them.
    Picture Capture() const;
    void Resize(uint32_t newWidth, uint32_t newHeight);
    void DestroyWindow();

private:
    pid_t server = 0;
    xcb_connection_t* connection = nullptr;
    uint32_t window = 0;
    uint32_t width;
    uint32_t height;
};

}  // namespace ZARN::Testing
