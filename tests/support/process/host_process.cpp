#include "support/process/host_process.h"

#include <climits>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZARN::Testing {

HostProcess::HostProcess(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ZARN_HOST);
    std::vector<char*> pointers(arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i) pointers[i] = arguments[i].data();

    // A child's peak memory begins as its parent's, so that is first brought down to what is in
    // use.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << 5;

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    const int error = posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    messages = fdopen(ends[0], "r");
    if (error != 0) throw std::runtime_error("cannot run " + arguments[0]);
}

HostProcess::~HostProcess() {
    if (child != 0) {
        Signal(SIGKILL);
        Wait();
    }
    std::fclose(messages);
}

void HostProcess::AwaitProgress(int percent) {
    int number = 0;
    for (int c = 0; (c = std::fgetc(messages)) != EOF;) {
        if (c == '%' && number >= percent) return;
        number = c >= '0' && c <= '9' ? number % 1000 * 10 + (c - '0') : 0;
    }
}

void HostProcess::Signal(int number) const {
    kill(child, number);
}

HostProcess::Outcome HostProcess::Wait() {
    AwaitProgress(INT_MAX);
    int status = 0;
    rusage usage{};
    wait4(std::exchange(child, 0), &status, 0, &usage);
    return {status == 0, static_cast<double>(usage.ru_maxrss) / 1024};
}

}  // namespace ZARN::Testing
