// How much of the input a start, the probe and can_encode read, and what they do with one that is
// not a file.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>

#include <gmock/gmock.h>

#include "exporter.h"
#include "open_count.h"
#include "support/picture/picture.h"
#include "support/probe/probe.h"
#include "support/recorder/recorder.h"
#include "support/special_files.h"
#include "support/world/world.h"

namespace ZARN {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

/// Only a call that waits on its input takes this long.
constexpr auto kHang = std::chrono::seconds(30);

/// What `call` returns, called on a thread of its own. A call that waits on one of `files` is a
/// failure, and is then freed, so that the test can end.
template <typename Call>
auto WithoutWaiting(SpecialFiles& files, Call call) {
    auto answer = std::async(std::launch::async, call);
    if (answer.wait_for(kHang) == std::future_status::timeout) {
        ADD_FAILURE() << "waits on its input";
        while (answer.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
            files.Release();
        }
    }
    return answer.get();
}

TEST(Inputs, ThatAreNotFilesAreRefusedAtOnce) {
    SpecialFiles files(fs::current_path());
    for (const auto& [kind, path] : files.Entries()) {
        SCOPED_TRACE(kind);
        const std::u16string input = path.u16string();
        EXPECT_THAT(WithoutWaiting(files,
                                   [&] {
                                       Exporter host;
                                       zarn_engine_set_config_input_filepath(host.engine,
                                                                             input.c_str());
                                       return host.Run();  // and the destroy returns
                                   }),
                    testing::ElementsAre("error 13"));

        // A size that H.264 takes at the default rate, and not at twice that.
        Exporter host;
        zarn_engine_set_config_target_resolution(host.engine, 4096, 2304);
        zarn_engine_set_config_input_filepath(host.engine, input.c_str());
        EXPECT_EQ(WithoutWaiting(files, [&] { return zarn_engine_can_encode(host.engine); }),
                  ZARN_OK);
        EXPECT_EQ(WithoutWaiting(files, [&] { return Probe(host.engine); }), Findings());
    }
}

/// What this process has read so far, of any file, on any thread.
uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    for (std::string name; io >> name;) {
        uint64_t value = 0;
        io >> value;
        if (name == "rchar:") return value;
    }
    ADD_FAILURE() << "the system does not count what is read";
    return 0;
}

/// In KiB, the memory that this process holds: "VmRSS:" now, "VmHWM:" at most since it last
/// called `ForgetPeakMemory`.
uint64_t KibibytesHeld(const char* measure) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(measure)) return std::stoull(line.substr(std::strlen(measure)));
    }
    ADD_FAILURE() << "the system does not tell " << measure;
    return 0;
}

void ForgetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(CanEncode, ReadsNoMoreOfALargeStillThanItsFirstBytes) {
    constexpr uint64_t kGibibyte = uint64_t{1} << 30;
    WriteFile("in.mp4", EncodeJpeg(Equirectangular(64, 32)));  // as good a name as any
    fs::resize_file("in.mp4", kGibibyte);  // sparse: it takes no room on the disk
    Exporter host;

    const uint64_t readBefore = BytesReadSoFar();
    ForgetPeakMemory();
    const uint64_t heldBefore = KibibytesHeld("VmRSS:");
    EXPECT_EQ(zarn_engine_can_encode(host.engine), ZARN_OK);
    EXPECT_LT(BytesReadSoFar() - readBefore, 1U << 20);
    EXPECT_LT(KibibytesHeld("VmHWM:") - heldBefore, 64U << 10);
}

TEST(Exports, DecideOnceAtTheirStartWhichSoundTheyCarry) {
    // The remux cannot take the PCM sound from a movie without a file type, so AAC is carried in
    // either case, and whether it can is the only difference between the two exports' reading.
    Record("in.mp4", {.faceEdge = 42, .spatialPcm = true});
    Bytes file = ReadFile("in.mp4");
    std::ranges::copy(std::string_view("free"), &file.at(FindType(file, "ftyp")));
    WriteFile("in.mp4", file);

    std::map<uint32_t, int> opens;
    for (const uint32_t audio : {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM}) {
        OpenCount count("in.mp4");
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, audio);
        ASSERT_EQ(host.Run(), kFinished);
        opens[audio] = count.Count();
    }
    EXPECT_EQ(opens[ZARN_AUDIO_PCM], opens[ZARN_AUDIO_AAC] + 1);
}

}  // namespace
}  // namespace ZARN
