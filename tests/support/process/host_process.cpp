#include "support/process/host_process.h"

#include <climits>
#include <fstream>
#include <utility>

#include <malloc.h>
#include <unistd.h>

namespace ZARN::Testing {
namespace {

/// The host with `arguments`, its messages piped to this process. A child's peak memory begins as
/// its parent's, so that is first brought down to what is in use.
ChildProcess::Options Host(std::vector<std::string> arguments) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << 5;
    return {.program = ZARN_HOST, .arguments = std::move(arguments), .output = STDERR_FILENO};
}

}  // namespace

HostProcess::HostProcess(std::vector<std::string> arguments) : child(Host(std::move(arguments))) {}

void HostProcess::AwaitProgress(int percent) {
    int number = 0;
    for (int c = 0; (c = std::fgetc(child.Output())) != EOF;) {
        if (c == '%' && number >= percent) return;
        number = c >= '0' && c <= '9' ? number % 1000 * 10 + (c - '0') : 0;
    }
}

HostProcess::Outcome HostProcess::Wait() {
    AwaitProgress(INT_MAX);
    return child.Wait();
}

}  // namespace ZARN::Testing
