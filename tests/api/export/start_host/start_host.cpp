// A host that exports "in.mp4" to "out.mp4" in its working directory with one of its start's
// thread creations refused, and then exports to the same target with a second engine.
//
//     tests_api_export_start_host CODEC AUDIO FAULT start|create|beside
//     tests_api_export_start_host CODEC AUDIO FAULT pair-start|pair-export|pair-end
//
// CODEC and AUDIO are the C interface's numbers, or CODEC is "preview" for a first engine that
// previews without a window, and a second that exports H.264; the library of failing calls is armed
// with FAULT from the first engine's start, or with "create" from before it is made, until its
// first finished or error callback. With "beside", a healthy engine has started to export to
// "healthy.mp4" before the first engine's start, and is stopped once it has finished. It prints,
// one a line:
//   created <n>          the thread creations that making the engine took while armed;
//   first no engine      after which it ends, when the engine could not be made;
//   refused <call>       when a call was made to fail;
//   refused by <thread>  with "pair-...", the name of the thread that made it;
//   first <outcome>      the first engine's first finished or error callback;
//   beside <name>...     the files in the folder other than "in.mp4", "out.mp4" and
//                        "healthy.mp4" just then;
//   bytes <name> <n>     for each of them, the `Fingerprint` of its bytes;
//   target <bytes>       the size of "out.mp4" just then;
//   second <outcome>     each of the second engine's, which runs while the first is kept after a
//                        failure, and after its destroy otherwise (its movie then moved to
//                        "first.mp4");
//   later <outcome>      each callback of the first engine after its first;
//   threads <n>          the thread creations while the library was armed;
//   healthy <outcome>    each of the healthy engine's finished and error callbacks;
//   healthy stopped while first <pending|ended>
//                        whether the first engine had had its first callback when the healthy
//                        one's stop had been carried out;
//   given up <n>         the HEVC encoders' threads left waiting, once the healthy engine is gone
//                        and the first has had its first callback.
//
// With "pair-...", a healthy engine exports to "healthy.mp4" at 256x128, and once it has made
// progress the first engine exports at 1024x512 and is destroyed as soon as the thread creation
// that FAULT names has been made (or refused), stopped and then destroyed after its started
// callback, or stopped and then destroyed after its first finished or error callback. Beside the
// lines above it prints "destroyed" once that destroy has returned, "first none" when the first
// engine had no finished or error callback, and the folder once the healthy engine, too, has been
// destroyed; then, the first engine's target moved to "first.mp4", the second engine exports.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/export/exporter.h"
#include "support/failing_calls/failing_calls.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace ZARN::Testing;

namespace {

void Print(const char* label, const std::vector<std::string>& outcomes) {
    for (const std::string& outcome : outcomes) std::printf("%s %s\n", label, outcome.c_str());
}

void PrintFolder() {
    std::string beside;
    std::string bytes;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name == "in.mp4" || name == "out.mp4" || name == "healthy.mp4") continue;
        beside += " " + name;
        if (entry.is_regular_file()) {
            bytes += "bytes " + name + " " + std::to_string(Fingerprint(ReadFile(name))) + "\n";
        }
    }
    std::printf("beside%s\n%starget %ju\n", beside.c_str(), bytes.c_str(),
                fs::file_size("out.mp4"));
}

std::vector<std::string> ExportAgain(uint32_t codec, uint32_t audio) {
    Exporter<1> second(codec);
    zarn_engine_set_config_target_audio(second.engine, audio);
    return second.Run();
}

/// A healthy engine that has started to export to "healthy.mp4".
std::unique_ptr<Exporter<2>> StartHealthy(uint32_t codec, uint32_t audio) {
    auto healthy = std::make_unique<Exporter<2>>(codec);
    zarn_engine_set_config_target_filepath(healthy->engine, u"healthy.mp4");
    zarn_engine_set_config_target_audio(healthy->engine, audio);
    zarn_engine_start(healthy->engine);
    if (!healthy->steps.WaitFor("started")) std::printf("healthy no start\n");
    return healthy;
}

void StopHealthy(Exporter<2>& healthy, const Exporter<0>& first) {
    if (!healthy.steps.WaitFor("end")) std::printf("healthy no end\n");
    const std::vector<std::string> outcomes = healthy.Stop();
    std::printf("healthy stopped while first %s\n", first.Outcomes().empty() ? "pending" : "ended");
    Print("healthy", outcomes);
}

/// The threads that the library opened HEVC encoders on, and those that x265 started for them.
unsigned HevcThreads() {
    unsigned count = 0;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name.starts_with("zarn hevc");
    }
    return count;
}

/// Waits until `log` holds one of `events`.
void WaitForAny(const EventLog& log, const std::vector<std::string>& events) {
    for (size_t seen = 0;;) {
        const std::vector<std::string> all = log.WaitForMoreThan(seen);
        if (all.size() == seen) return;  // Only a hang comes to this.
        if (std::ranges::find_first_of(all, events) != all.end()) return;
        seen = all.size();
    }
}

int RunPair(uint32_t codec, uint32_t audio, const char* fault, std::string_view moment) {
    Exporter<2> healthy(codec);
    zarn_engine_set_config_target_filepath(healthy.engine, u"healthy.mp4");
    zarn_engine_set_config_target_audio(healthy.engine, audio);
    zarn_engine_start(healthy.engine);
    WaitForAny(healthy.steps, {"progress", "end"});

    Exporter<0> first(codec);
    zarn_engine_set_config_target_audio(first.engine, audio);
    zarn_engine_set_config_target_resolution(first.engine, 1024, 512);
    // FAULT is "thread <n> ...". The thread that waits for that creation is made before the
    // arming, lest it be counted, and is woken by the disarming if the creation never comes: the
    // count can be smaller than in the run that counted, where the healthy engine's work overlaps
    // the first engine's otherwise.
    std::promise<void> armed;
    std::thread made;
    if (moment == "pair-start") {
        const unsigned call = std::stoul(std::string(fault).substr(std::strlen("thread ")));
        made = std::thread([&first, call, armedFirst = armed.get_future()] {
            armedFirst.wait();
            AwaitFailingCalls("thread", call);
            first.steps.Add("made");
        });
    }
    ArmFailingCalls(fault);
    armed.set_value();
    zarn_engine_start(first.engine);
    if (moment == "pair-start") {
        WaitForAny(first.steps, {"made", "end"});
    } else {
        WaitForAny(first.steps, {moment == "pair-export" ? "started" : "end", "end"});
        zarn_engine_stop(first.engine);
    }
    std::vector<std::string> outcomes = first.Stop();
    std::printf("destroyed\n");
    const unsigned threads = FailingCallsCount("thread");
    const std::string refused = FailedCall();
    const std::string refusedBy = FailedCallBy();
    DisarmFailingCalls();
    if (made.joinable()) made.join();

    if (!refused.empty()) {
        std::printf("refused %s\n", refused.c_str());
        std::printf("refused by %s\n", refusedBy.c_str());
    }
    std::printf("first %s\n", outcomes.empty() ? "none" : outcomes.front().c_str());
    if (!outcomes.empty()) Print("later", {outcomes.begin() + 1, outcomes.end()});
    std::printf("threads %u\n", threads);
    if (!healthy.steps.WaitFor("end")) std::printf("healthy no end\n");
    Print("healthy", healthy.Stop());
    PrintFolder();
    std::fflush(stdout);
    fs::rename("out.mp4", "first.mp4");
    Print("second", ExportAgain(codec, audio));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const bool preview = std::string_view(argv[1]) == "preview";
    const uint32_t codec = preview ? ZARN_CODEC_H264 : std::stoul(argv[1]);
    const uint32_t audio = std::stoul(argv[2]);
    const bool fromCreate = std::string_view(argv[4]) == "create";
    const bool beside = std::string_view(argv[4]) == "beside";
    if (std::string_view(argv[4]).starts_with("pair"))
        return RunPair(codec, audio, argv[3], argv[4]);

    const std::unique_ptr<Exporter<2>> healthy = beside ? StartHealthy(codec, audio) : nullptr;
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
    if (healthy) StopHealthy(*healthy, *first);
    const bool ended = first->steps.WaitFor("end");
    const unsigned threads = FailingCallsCount("thread");
    const std::string refused = FailedCall();
    DisarmFailingCalls();

    if (!refused.empty()) std::printf("refused %s\n", refused.c_str());
    if (healthy) std::printf("given up %u\n", HevcThreads());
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
