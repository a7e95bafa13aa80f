/*
 * Starts an Xvfb process, connects to it through DISPLAY and maps a row of windows whose pixels
 * tests can read back. The server must come up before the connection is made, and the member order
 * in the class ensures that. Requests that change a window go through Await, which turns a refusal
 * into an exception.
 */
#include "support/display/display.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace ZARN::Testing {
namespace {

/// The server picks a free display and writes its number once it is ready. It ends by itself when
/// its last client has gone, should the test crash.
pid_t StartServer() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("No pipe");
    const std::string descriptor = std::to_string(ends[1]);
    const char* arguments[] = {"Xvfb",       "-displayfd",  descriptor.c_str(), "-screen",
                               "0",          "1024x768x24", "-nolisten",        "tcp",
                               "-terminate", nullptr};
    pid_t server = 0;
    posix_spawnp(&server, arguments[0], nullptr, nullptr, const_cast<char**>(arguments), environ);
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the pipe when the server exits without writing a number.
    close(ends[1]);

    std::string name = ":";
    // Reads up to the newline, so "99\n" gives ":99". A name that is still ":" means that the pipe
    // ended first.
    for (char digit = 0; read(ends[0], &digit, 1) == 1 && digit != '\n';) name += digit;
    close(ends[0]);
    if (name == ":") throw std::runtime_error("Xvfb did not start");
    setenv("DISPLAY", name.c_str(), 1);
    return server;
}

// Checking a request waits for the server's answer, so the change has taken effect once this
// returns.
void Await(xcb_connection_t* connection, xcb_void_cookie_t request) {
    if (xcb_generic_error_t* error = xcb_request_check(connection, request)) {
        std::free(error);
        throw std::runtime_error("The X server refused a request");
    }
}

}  // namespace

VirtualDisplay::VirtualDisplay(uint32_t width, uint32_t height, int windows)
    : server(StartServer()),
      connection(xcb_connect(nullptr, nullptr)),
      width(width),
      height(height) {
    if (xcb_connection_has_error(connection) != 0) throw std::runtime_error("No X connection");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (int index = 0; index < windows; ++index) {
        // Side by side, since the server keeps no pixels of a window where another covers it.
        const auto left = static_cast<int16_t>(index * width);
        const uint32_t window = this->windows.emplace_back(xcb_generate_id(connection));
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, left, 0, width,
                          height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        // The creation above is unchecked, but mapping a window that was not created fails, so
        // this check covers both.
        Await(connection, xcb_map_window_checked(connection, window));
    }
}

VirtualDisplay::~VirtualDisplay() {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    xcb_disconnect(connection);
}

Picture VirtualDisplay::Capture(int index) const {
    const xcb_get_image_cookie_t request = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                         Window(index), 0, 0, width, height, ~0U);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, request, nullptr);
    if (!reply) throw std::runtime_error("The window cannot be read");
    // Four bytes a pixel without row padding: 64x48 gives 12288 bytes. The span points into the
    // reply, which therefore has to outlive the conversion.
    Picture picture =
        FromBgra({xcb_get_image_data(reply), size_t{4} * width * height}, width, height);
    std::free(reply);
    return picture;
}

void VirtualDisplay::Resize(uint32_t newWidth, uint32_t newHeight) {
    // Also updates the members, from which Capture takes its size. The values must follow the
    // order of the mask's bits, width before height.
    const uint32_t size[] = {width = newWidth, height = newHeight};
    constexpr uint16_t kFields = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    Await(connection, xcb_configure_window_checked(connection, Window(), kFields, size));
}

// The id stays in the list, so Window() still returns it, and a second call throws.
void VirtualDisplay::DestroyWindow() {
    Await(connection, xcb_destroy_window_checked(connection, Window()));
}

}  // namespace ZARN::Testing
