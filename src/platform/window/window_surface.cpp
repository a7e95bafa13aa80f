#include "platform/window/window_surface.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <xcb/xcb.h>

namespace ZARN::Platform {
namespace {

struct Free {
    void operator()(void* block) const { std::free(block); }
};

template <typename Reply>
using Owned = std::unique_ptr<Reply, Free>;

/// The X client libraries name the authority file in a buffer of their own, which every connection
/// that is being opened writes, so the library opens its connections one at a time.
xcb_connection_t* Connect() {
    static std::mutex opening;
    const std::lock_guard lock(opening);
    return xcb_connect(nullptr, nullptr);
}

/// Null when there is no such window or no connection.
Owned<xcb_get_geometry_reply_t> Geometry(xcb_connection_t* connection, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    Owned<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error));
    std::free(error);
    return reply;
}

bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t request) {
    return !Owned<xcb_generic_error_t>(xcb_request_check(connection, request));
}

}  // namespace

WindowSurface::WindowSurface(uint64_t handle)
    : connection(Connect(), xcb_disconnect), window(static_cast<uint32_t>(handle)) {
    if (window != handle) return;
    const auto geometry = Geometry(connection.get(), window);
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return;

    depth = geometry->depth;
    const xcb_gcontext_t id = xcb_generate_id(connection.get());
    const xcb_void_cookie_t request =
        xcb_create_gc_checked(connection.get(), id, window, 0, nullptr);
    if (Succeeded(connection.get(), request)) context = id;
}

std::optional<WindowSize> WindowSurface::GetSize() const {
    if (context == 0) return std::nullopt;
    const auto geometry = Geometry(connection.get(), window);
    if (!geometry) return std::nullopt;
    return WindowSize{geometry->width, geometry->height};
}

void WindowSurface::Present(std::span<const uint8_t> bgra, WindowSize size) const {
    if (context == 0) return;

    // A large picture goes in bands, since a request's length is limited.
    constexpr size_t kHeaderRoom = 64;
    const size_t rowBytes = 4 * size_t{size.width};
    const size_t requestBytes = 4 * size_t{xcb_get_maximum_request_length(connection.get())};
    if (requestBytes < kHeaderRoom + rowBytes) return;
    const size_t bandRows = (requestBytes - kHeaderRoom) / rowBytes;

    for (size_t top = 0; top < size.height; top += bandRows) {
        const size_t rows = std::min(bandRows, size.height - top);
        const std::span<const uint8_t> band = bgra.subspan(top * rowBytes, rows * rowBytes);
        const xcb_void_cookie_t request = xcb_put_image_checked(
            connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, context,
            static_cast<uint16_t>(size.width), static_cast<uint16_t>(rows), 0,
            static_cast<int16_t>(top), 0, depth, static_cast<uint32_t>(band.size()), band.data());
        if (!Succeeded(connection.get(), request)) return;
    }
}

}  // namespace ZARN::Platform
