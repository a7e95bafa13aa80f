#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct xcb_connection_t;

namespace ZARN::Platform {

struct WindowSize {
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const WindowSize&) const = default;
};

/// Shows pictures in somebody else's X11 window, over a connection of its own to the display that
/// DISPLAY names.
///
/// A window that does not exist, is not of 24-bit colour or is destroyed later shows nothing. That
/// is why this uses XCB: Xlib would end the process, unless the host's error handler were replaced.
class WindowSurface {
public:
    explicit WindowSurface(uint64_t window);

    /// The window's present size; nothing when pictures cannot be shown in it.
    std::optional<WindowSize> GetSize() const;

    /// Returns when the server has the picture, which is BGRA without padding.
    void Present(std::span<const uint8_t> bgra, WindowSize size) const;

private:
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection;
    uint32_t window = 0;
    uint32_t context = 0;  ///< 0 when the window is unusable.
    uint8_t depth = 0;
};

}  // namespace ZARN::Platform
