#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ZARN::Testing {

/// The example host, running as a process of its own.
class HostProcess {
public:
    explicit HostProcess(std::vector<std::string> arguments);
    ~HostProcess();

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    /// Returns once its progress line shows at least this much, or it has ended.
    void AwaitProgress(int percent);
    void Signal(int number) const;

    struct Outcome {
        bool succeeded;
        double peakMebibytes;
    };
    Outcome Wait();

private:
    pid_t child = 0;
    std::FILE* messages = nullptr;
};

}  // namespace ZARN::Testing
