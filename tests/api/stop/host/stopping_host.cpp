// A host that exports "in.mp4" of its working directory and stops when its parent says so, with one
// of its calls to the file system made to fail or to end it:
//
//     tests_api_stop_host CODEC AUDIO TARGET [fault=FAULT calls=CALLS] [start-in=FOLDER]
//                         [stop-in=FOLDER] [user=ID] [namespace=root|overflow]
//
// With user, it first becomes the user ID, in the group ID alone, which takes root. With
// namespace, it then enters a user namespace of its own, with every capability there, which maps
// its user alone: as root, as rootless containers run, or as the overflow id, as which every
// unmapped id reads.
// As soon as the start returns, it changes its working directory to the folder of start-in, if one
// is given. It prints "finished" or "error N" when the export ends, and waits for a line or the end
// of its standard input. It then changes its working directory to FOLDER if one is given, arms the
// failing calls with FAULT (see failing_calls.h), stops, stops again once the first stop has been
// carried out, and destroys the engine. That the first stop is over shows as its error, or else as
// the CALLS calls to the file system that a whole stop makes. Once it is over, the failing calls
// are disarmed, and the recording, the target and the side files that the first stop left are
// copied into the folder "first". Last it prints each error that came after the arming, "call WHAT"
// for each call to the file system of the first stop (see FailingCallsMade), "calls N" and, if one
// failed, "failed NAME".

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/event_log.h"
#include "support/failing_calls/failing_calls.h"
#include "support/users.h"
#include "zarn/zarn.h"

namespace {

/// What the callbacks and the waiting thread tell, in order. Never destroyed: the waiting thread
/// may still add to it while the process ends.
ZARN::Testing::EventLog& events = *new ZARN::Testing::EventLog;

std::u16string Utf16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

/// What a stop leaves, as it stands before the next stop changes it.
void CopyWhatTheStopLeft() {
    namespace fs = std::filesystem;
    fs::create_directory("first");
    for (const char* name : {"in.mp4", "out.mp4", "out.mp4.tmp", "out.mp4.remux.tmp"}) {
        std::error_code missing;
        fs::copy_file(name, fs::path("first") / name, missing);
    }
}

/// The value of the argument `name=value` among `options`, or an empty string.
std::string Option(const std::vector<std::string>& options, const std::string& name) {
    for (const std::string& option : options) {
        if (option.starts_with(name + "=")) return option.substr(name.size() + 1);
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: tests_api_stop_host CODEC AUDIO TARGET [fault=FAULT calls=CALLS] "
                     "[start-in=FOLDER] [stop-in=FOLDER] [user=ID] [namespace=root|overflow]\n";
        return EXIT_FAILURE;
    }
    const std::vector<std::string> options(argv + 4, argv + argc);
    const std::string fault = Option(options, "fault");
    const std::string calls = Option(options, "calls");
    const unsigned wholeStop = calls.empty() ? 0 : std::stoul(calls);
    const std::string startIn = Option(options, "start-in");
    const std::string stopIn = Option(options, "stop-in");
    if (const std::string user = Option(options, "user");
        !user.empty() && !ZARN::Testing::BecomeUser(std::stoul(user))) {
        std::cerr << "tests_api_stop_host: cannot become user " << user << '\n';
        return EXIT_FAILURE;
    }
    if (const std::string space = Option(options, "namespace");
        !space.empty() && !ZARN::Testing::EnterUserNamespaceOfItsOwn(
                              space == "root" ? 0 : ZARN::Testing::OverflowUserId())) {
        std::cerr << "tests_api_stop_host: cannot enter a user namespace of its own\n";
        return EXIT_FAILURE;
    }

    zarn_engine* engine = zarn_engine_create();
    zarn_engine_set_config_mode(engine, ZARN_MODE_EXPORT);
    zarn_engine_set_config_input_filepath(engine, u"in.mp4");
    zarn_engine_set_config_target_filepath(engine, Utf16(argv[3]).c_str());
    zarn_engine_set_config_target_codec(engine, std::stoul(argv[1]));
    zarn_engine_set_config_target_audio(engine, std::stoul(argv[2]));
    zarn_engine_set_config_target_resolution(engine, 256, 128);
    zarn_engine_set_config_timerange(engine, 0, UINT32_MAX);
    zarn_engine_set_config_media_finished_callback(engine, [] { events.Add("finished"); });
    zarn_engine_set_config_error_occurred_callback(
        engine, [](zarn_result code) { events.Add("error " + std::to_string(code)); });

    zarn_engine_start(engine);
    if (!startIn.empty()) std::filesystem::current_path(startIn);
    const std::vector<std::string> end = events.WaitForMoreThan(0);
    std::cout << (end.empty() ? "no end" : end.front()) << std::endl;
    std::string line;
    std::getline(std::cin, line);

    if (!stopIn.empty()) std::filesystem::current_path(stopIn);
    if (!fault.empty()) ZARN::Testing::ArmFailingCalls(fault);
    zarn_engine_stop(engine);
    if (wholeStop > 0) {
        // Whichever comes first; the waiting thread is left behind when the error does.
        std::thread([wholeStop] {
            ZARN::Testing::AwaitFailingCalls("file", wholeStop);
            events.Add("stopped");
        }).detach();
        [[maybe_unused]] const auto stopped = events.WaitForMoreThan(end.size());
        ZARN::Testing::DisarmFailingCalls();
        CopyWhatTheStopLeft();
    }
    zarn_engine_stop(engine);
    zarn_engine_destroy(engine);
    const unsigned made = ZARN::Testing::FailingCallsCount("file");
    ZARN::Testing::DisarmFailingCalls();
    const std::vector<std::string> firstStop = ZARN::Testing::FailingCallsMade();

    const std::vector<std::string> all = events.Events();
    for (size_t i = end.size(); i < all.size(); ++i) {
        if (all[i] != "stopped") std::cout << all[i] << '\n';
    }
    for (const std::string& call : firstStop) std::cout << "call " << call << '\n';
    std::cout << "calls " << made << '\n';
    if (const std::string failed = ZARN::Testing::FailedCall(); !failed.empty()) {
        std::cout << "failed " << failed << '\n';
    }
    return EXIT_SUCCESS;
}
