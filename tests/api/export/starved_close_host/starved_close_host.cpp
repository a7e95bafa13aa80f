// A host that exports "in.mp4" to "out.mp4" in its working directory as HEVC at 4096x2048, with
// the library of starved closes preloaded, and destroys the engine once the export has finished or
// failed, or, given "early", once it has written its first picture: the destroy then stops it
// while the encoder still holds pictures. It prints, one a line:
//   outcome <outcome>    each finished and error callback;
//   closes <n>           the encoders' closes that had returned when the destroy returned;
//   outlasted <n>        those of them that were still under way 12 seconds after they began.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>

#include "api/export/exporter.h"

using namespace ZARN::Testing;

namespace {

/// What the preloaded library counts; 0 without it.
unsigned Count(const char* name) {
    auto* count = reinterpret_cast<unsigned (*)()>(dlsym(RTLD_DEFAULT, name));
    return count ? count() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Exporter<> exporter(ZARN_CODEC_HEVC);
    zarn_engine_set_config_target_resolution(exporter.engine, 4096, 2048);
    std::vector<std::string> outcomes;
    if (argc > 1 && std::string_view(argv[1]) == "early") {
        zarn_engine_start(exporter.engine);
        if (!exporter.steps.WaitFor("progress")) std::printf("no progress\n");
        outcomes = exporter.Stop();
    } else {
        outcomes = exporter.Run();
    }
    for (const std::string& outcome : outcomes) std::printf("outcome %s\n", outcome.c_str());
    std::printf("closes %u\noutlasted %u\n", Count("StarvedClosesReturned"),
                Count("StarvedClosesOutlasted"));
    // A close that was given up may still be under way as the process ends.
    std::fflush(stdout);
    return 0;
}
