/*
 * Starts a program with posix_spawn, connects it by pipes where asked, and collects its output,
 * its result and its peak memory. The constructor gives the child one end of each pipe and keeps
 * the other. A nonzero `child` means that the process has not been reaped: Wait sets it to 0, and
 * Signal and the destructor go by it. Lines reads the output to its end before it waits, so that
 * the child cannot block on a full pipe.
 */
#include "support/child/child_process.h"

#include <algorithm>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZARN::Testing {
namespace {

std::string_view Name(std::string_view variable) {
    // Without a '=' find gives npos and the whole string is the name, so "NAME" matches
    // "NAME=value".
    return variable.substr(0, variable.find('='));
}

/// This process's environment with `changes` made, as Options::environment describes them.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const auto changed = [&](const std::string& change) {
            return Name(change) == Name(*variable);
        };
        if (std::ranges::none_of(changes, changed)) variables.emplace_back(*variable);
    }
    for (const std::string& change : changes) {
        // A bare name has done its work by keeping the variable out above. "NAME=" has the sign
        // and sets an empty value.
        if (change.find('=') != std::string::npos) variables.push_back(change);
    }
    return variables;
}

/// For `execve`: the strings' own characters, then null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    // These point into the strings, which must neither change nor go away while the pointers are
    // in use.
    for (std::string& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

/// A pipe's two ends, each closed unless it has been taken.
struct Pipe {
    int ends[2] = {-1, -1};

    explicit Pipe(bool wanted) {
        // Closing on exec keeps the child from inheriting this process's ends: holding the writing
        // end of its own input, it would never see that input end. The copies made by dup2 lack
        // the flag and stay open.
        if (wanted && pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    }
    ~Pipe() {
        for (const int end : ends) {
            if (end >= 0) close(end);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Take(int end) { return std::exchange(ends[end], -1); }
};

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
    std::vector<std::string> arguments = options.arguments;
    // By convention a program's first argument is its own path.
    arguments.insert(arguments.begin(), options.program.string());
    std::vector<std::string> environment = Environment(options.environment);

    Pipe toChild(options.input);
    Pipe fromChild(options.output >= 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) posix_spawn_file_actions_adddup2(&actions, toChild.ends[0], STDIN_FILENO);
    if (options.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, fromChild.ends[1], options.output);
    }
    if (!options.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    // The actions run in the child before the program is started, so a relative path is looked up
    // from `folder`. The pointer arrays are temporaries that last until this call has returned.
    const int error = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr,
                                  Pointers(arguments).data(), Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // The destructor does not run after a throw here; the two Pipes close whatever they still
    // hold.
    if (error != 0) throw std::runtime_error("cannot run " + arguments[0]);
    // Only this process's ends are taken. The child's ends close with the Pipes on return; if this
    // process kept the output's writing end, reading would never reach the end.
    input = toChild.Take(1);
    if (options.output >= 0) output = fdopen(fromChild.Take(0), "r");
}

ChildProcess::~ChildProcess() {
    if (child != 0) {
        // Killing comes first, as waiting for a child that does not stop would block for good.
        Signal(SIGKILL);
        waitpid(child, nullptr, 0);
    }
    CloseInput();
    if (output) std::fclose(output);
}

void ChildProcess::CloseInput() {
    // The exchange makes a second call do nothing, rather than close a descriptor that may have
    // been reused.
    if (input >= 0) close(std::exchange(input, -1));
}

void ChildProcess::Signal(int number) const {
    // kill with 0 would signal this process's whole group.
    if (child != 0) kill(child, number);
}

ChildProcess::Exit ChildProcess::Wait() {
    int status = 0;
    rusage usage{};
    // `child` is cleared because a reaped number may be given to another process. A second call
    // therefore returns the default Exit, which is not a success.
    if (child == 0 || wait4(std::exchange(child, 0), &status, 0, &usage) < 0) return {};
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
            static_cast<double>(usage.ru_maxrss) / 1024};
}

std::vector<std::string> ChildProcess::Lines(std::chrono::milliseconds silence) {
    // Read from the descriptor itself: a stream's buffer would hide from the poll what it holds.
    const int descriptor = fileno(output);
    std::string text;
    char buffer[4096];
    pollfd ready{descriptor, POLLIN, 0};
    int polled = 0;
    ssize_t size = 0;
    // The limit starts afresh with each piece read, so a slow but steady child passes. poll gives
    // 0 on silence, and read gives 0 at the end of the output.
    while ((polled = poll(&ready, 1, static_cast<int>(silence.count()))) == 1 &&
           (size = read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, size);
    }
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // Returns without waiting, since a hanging child might never end; the destructor kills it.
    if (polled != 1 || size != 0) {
        lines.emplace_back("hangs");
        return lines;
    }
    if (!Wait().succeeded) lines.emplace_back("fails");
    return lines;
}

}  // namespace ZARN::Testing
