// A host that exports "in.mp4" to "out.mp4" in its working directory with one of its start's
// thread creations refused, and then exports to the same target with a second engine.
//
//     tests_api_export_start_host CODEC AUDIO FAULT start|create
//
// CODEC and AUDIO are the C interface's numbers, or CODEC is "preview" for a first engine that
// previews without a window, and a second that exports H.264; the library of failing calls is armed
// with FAULT from the first engine's start, or with "create" from before it is made, until its
// first finished or error callback. It prints, one a line:
//   created <n>          the thread creations that making the engine took while armed;
//   first no engine      after which it ends, when the engine could not be made;
//   refused <call>       when a call was made to fail;
//   first <outcome>      the first engine's first finished or error callback;
//   beside <name>...     the files in the folder other than "in.mp4" and "out.mp4" just then;
//   target <bytes>       the size of "out.mp4" just then;
//   second <outcome>     each of the second engine's, which runs while the first is kept after a
//                        failure, and after its destroy otherwise (its movie then moved to
//                        "first.mp4");
//   later <outcome>      each callback of the first engine after its first;
//   threads <n>          the thread creations while the library was armed.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/export/exporter.h"
#include "support/failing_calls/failing_calls.h"

namespace fs = std::filesystem;
using namespace ZARN::Testing;

namespace {

void Print(const char* label, const std::vector<std::string>& outcomes) {
    for (const std::string& outcome : outcomes) std::printf("%s %s\n", label, outcome.c_str());
}

void PrintFolder() {
    std::string beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != "in.mp4" && name != "out.mp4") beside += " " + name;
    }
    std::printf("beside%s\ntarget %ju\n", beside.c_str(), fs::file_size("out.mp4"));
}

std::vector<std::string> ExportAgain(uint32_t codec, uint32_t audio) {
    Exporter<1> second(codec);
    zarn_engine_set_config_target_audio(second.engine, audio);
    return second.Run();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const bool preview = std::string_view(argv[1]) == "preview";
    const uint32_t codec = preview ? ZARN_CODEC_H264 : std::stoul(argv[1]);
    const uint32_t audio = std::stoul(argv[2]);
    const bool fromCreate = std::string_view(argv[4]) == "create";

    if (fromCreate) ArmFailingCalls(argv[3]);
    auto first = std::make_unique<Exporter<0>>(codec);
    std::printf("created %u\n", FailingCallsCount("thread"));
    if (!first->engine) {
        if (!FailedCall().empty()) std::printf("refused %s\n", FailedCall().c_str());
        std::printf("first no engine\n");
        return 0;
    }
    zarn_engine_set_config_target_audio(first->engine, audio);
    if (preview) {
        zarn_engine_set_config_mode(first->engine, ZARN_MODE_PREVIEW);
        zarn_engine_set_config_target_view(first->engine, UINT64_MAX);  // Shown in no window.
    }
    if (!fromCreate) ArmFailingCalls(argv[3]);
    zarn_engine_start(first->engine);
    const bool ended = first->steps.WaitFor("end");
    const unsigned threads = FailingCallsCount("thread");
    const std::string refused = FailedCall();
    DisarmFailingCalls();

    if (!refused.empty()) std::printf("refused %s\n", refused.c_str());
    const std::vector<std::string> outcomes = first->Outcomes();
    std::printf("first %s\n", ended ? outcomes.front().c_str() : "no end");
    PrintFolder();
    std::fflush(stdout);

    const bool finished = ended && outcomes.front() == "finished";
    if (!finished) Print("second", ExportAgain(codec, audio));
    std::vector<std::string> later = first->Stop();
    first.reset();
    if (finished) {
        fs::rename("out.mp4", "first.mp4");
        Print("second", ExportAgain(codec, audio));
    }
    if (!later.empty()) later.erase(later.begin());
    Print("later", later);
    std::printf("threads %u\n", threads);
    return 0;
}
