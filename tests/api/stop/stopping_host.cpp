#include "stopping_host.h"

#include <csignal>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/failing_calls/failing_calls.h"

namespace ZARN::Testing {
namespace {

/// This process's environment, with the failing calls preloaded where they are used.
std::vector<std::string> Environment(bool preload) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string(*variable).starts_with("LD_PRELOAD=")) variables.emplace_back(*variable);
    }
    // Its own files would be written at times of their own.
    variables.emplace_back("MESA_SHADER_CACHE_DISABLE=true");
    if (preload) variables.push_back("LD_PRELOAD=" + FailingCallsPreload());
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

StoppingHost::StoppingHost(const std::filesystem::path& folder, const Options& options) {
    std::vector<std::string> arguments = {ZARN_STOPPING_HOST, std::to_string(options.codec),
                                          std::to_string(options.audio), options.target};
    if (!options.spec.empty()) {
        arguments.push_back(options.spec);
        arguments.push_back(std::to_string(options.calls));
    }
    std::vector<std::string> environment = Environment(!options.spec.empty());

    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const int error = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr,
                                  Pointers(arguments).data(), Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    output = fdopen(fromChild[0], "r");
    if (error != 0) throw std::runtime_error("cannot run " + arguments[0]);
}

StoppingHost::~StoppingHost() {
    if (child != 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (input >= 0) close(input);
    std::fclose(output);
}

std::string StoppingHost::ReadLine() {
    std::string line;
    for (int c = 0; (c = std::fgetc(output)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
}

std::string StoppingHost::AwaitEnd() {
    return ReadLine();
}

StoppingHost::Outcome StoppingHost::Stop() {
    close(std::exchange(input, -1));
    Outcome outcome;
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
        if (line.starts_with("error ")) outcome.errors.push_back(line);
        if (line.starts_with("calls ")) outcome.calls = std::stoul(line.substr(6));
        if (line.starts_with("failed ")) outcome.failed = line.substr(7);
    }
    int status = 0;
    waitpid(std::exchange(child, 0), &status, 0);
    outcome.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

StoppingHost::Outcome ExportIn(const std::filesystem::path& folder,
                               const StoppingHost::Options& options) {
    StoppingHost host(folder, options);
    const std::string end = host.AwaitEnd();
    StoppingHost::Outcome outcome = host.Stop();
    if (end != "finished") outcome.errors.insert(outcome.errors.begin(), end);
    return outcome;
}

}  // namespace ZARN::Testing
