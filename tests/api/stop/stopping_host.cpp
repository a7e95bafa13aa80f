/*
 * Runs an export in a child process and turns the lines that it prints into an `Outcome`. The
 * options become its arguments at construction; after that the two sides speak only through its
 * input and output. `AwaitEnd` and `Stop` read from the same stream, so `AwaitEnd` comes first, as
 * in `ExportIn`: otherwise `Stop` would take an "error N" of the export for one of the stop.
 */
#include "stopping_host.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

#include "support/failing_calls/failing_calls.h"

namespace ZARN::Testing {
namespace {

/// The host with its arguments as it takes them; the end of its input tells it to stop.
ChildProcess::Options Host(const std::filesystem::path& folder,
                           const StoppingHost::Options& options) {
    std::vector<std::string> arguments = {std::to_string(options.codec),
                                          std::to_string(options.audio), options.target};
    // Without a fault, `calls` is not passed on, whatever its value.
    if (!options.fault.empty()) {
        arguments.push_back("fault=" + options.fault);
        arguments.push_back("calls=" + std::to_string(options.calls));
    }
    if (!options.startIn.empty()) arguments.push_back("start-in=" + options.startIn.string());
    if (!options.stopIn.empty()) arguments.push_back("stop-in=" + options.stopIn.string());
    if (options.user) arguments.push_back("user=" + std::to_string(*options.user));
    using Namespace = StoppingHost::Options::Namespace;
    if (options.space != Namespace::None) {
        arguments.push_back(options.space == Namespace::AsRoot ? "namespace=root"
                                                               : "namespace=overflow");
    }
    return {.program = ZARN_STOPPING_HOST,
            .arguments = std::move(arguments),
            .folder = folder,
            // The shader cache's own files would be written at times of their own.
            .environment = {"MESA_SHADER_CACHE_DISABLE=true",
                            options.fault.empty() ? "LD_PRELOAD" : FailingCallsPreload()},
            .input = true,
            .output = STDOUT_FILENO};
}

}  // namespace

StoppingHost::StoppingHost(const std::filesystem::path& folder, const Options& options)
    : child(Host(folder, options)) {}

std::string StoppingHost::ReadLine() {
    std::string line;
    // An int keeps EOF apart from the byte 0xFF. The end of the output returns what was read so
    // far, so an empty string means either a blank line or the end.
    for (int c = 0; (c = std::fgetc(child.Output())) != EOF && c != '\n';) {
        line += static_cast<char>(c);
    }
    return line;
}

std::string StoppingHost::AwaitEnd() {
    return ReadLine();
}

StoppingHost::Outcome StoppingHost::Stop() {
    // Comes before the reading, which could otherwise wait for ever on a child that is itself
    // waiting.
    child.CloseInput();
    Outcome outcome;
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
        if (line.starts_with("error ")) outcome.errors.push_back(line);
        if (line.starts_with("calls ")) outcome.calls = std::stoul(line.substr(6));
        if (line.starts_with("failed ")) outcome.failed = line.substr(7);
        // The space keeps "calls 12" out of `made`: it sets `calls` to 12 above.
        if (line.starts_with("call ")) outcome.made.push_back(line.substr(5));
    }
    outcome.ended = child.Wait().succeeded;
    return outcome;
}

StoppingHost::Outcome ExportIn(const std::filesystem::path& folder,
                               const StoppingHost::Options& options) {
    StoppingHost host(folder, options);
    const std::string end = host.AwaitEnd();
    StoppingHost::Outcome outcome = host.Stop();
    // Goes in front, to keep the order of events; a child that died without a word adds an empty
    // string.
    if (end != "finished") outcome.errors.insert(outcome.errors.begin(), end);
    return outcome;
}

}  // namespace ZARN::Testing
