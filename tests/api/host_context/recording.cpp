// Writes the short recording that the OpenGL host previews and exports.

#include <cstdlib>
#include <exception>
#include <iostream>

#include "support/recorder/recorder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tests_api_host_context_recording MOVIE\n";
        return EXIT_FAILURE;
    }
    try {
        // Long enough that a preview running late, which skips what it missed, still shows a few.
        ZARN::Testing::Record(argv[1], {.faceEdge = 42, .frames = 60});
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
