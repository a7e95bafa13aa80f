// Many exports of one codec in one process, one engine after another: what each leaves behind shows
// as resident memory that keeps rising. Each codec has a process of its own, so that neither
// inherits the other's heap.

#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "api/export/exporter.h"
#include "harness/benchmark.h"
#include "support/recorder/recorder.h"

namespace ZARN::Bench {
namespace {

constexpr int kFewer = 10;
constexpr int kMore = 40;

/// Exports the whole of "in.mp4" at 4096x2048 with a new engine, and destroys it.
void Export(uint32_t codec) {
    Testing::Exporter host(codec);
    zarn_engine_set_config_target_resolution(host.engine, 4096, 2048);
    if (host.Run() != Testing::kFinished) throw std::runtime_error("the export failed");
}

double ResidentMebibytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

struct Resident {
    double fewer = 0;  ///< In MiB, after `kFewer` exports.
    double more = 0;   ///< After `kMore`.
};

Resident MeasureInChild(uint32_t codec) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        Resident resident;
        try {
            for (int run = 0; run < kFewer; ++run) Export(codec);
            resident.fewer = ResidentMebibytes();
            for (int run = kFewer; run < kMore; ++run) Export(codec);
            resident.more = ResidentMebibytes();
        } catch (const std::exception&) {
            resident = {};
        }
        const bool written = write(pipeEnds[1], &resident, sizeof resident) == sizeof resident;
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    Resident resident;
    const bool read = ::read(pipeEnds[0], &resident, sizeof resident) == sizeof resident;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    if (!read || resident.fewer == 0) throw std::runtime_error("the exports failed");
    return resident;
}

}  // namespace

void Run() {
    Testing::Record("in.mp4", {.faceEdge = 168, .frames = 4, .aac = false, .telemetry = false});
    for (const auto& [codec, name] :
         {std::pair{ZARN_CODEC_H264, "H.264"}, std::pair{ZARN_CODEC_HEVC, "HEVC"}}) {
        const auto [fewer, more] = MeasureInChild(codec);
        ReportFigure(std::string("Repeated ") + name + " exports at 4096x2048: resident after 10",
                     fewer, "MiB");
        ReportAtMost(
            std::string("Repeated ") + name + " exports at 4096x2048: resident after 40 / after 10",
            more / fewer, 1.1);
    }
}

}  // namespace ZARN::Bench
