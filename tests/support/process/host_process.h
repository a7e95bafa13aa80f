#pragma once

#include <string>
#include <vector>

#include "support/child/child_process.h"

namespace ZARN::Testing {

/// The example host, running as a process of its own.
class HostProcess {
public:
    explicit HostProcess(std::vector<std::string> arguments);

    /// Returns once its progress line shows at least this much, or it has ended.
    void AwaitProgress(int percent);
    void Signal(int number) const { child.Signal(number); }

    using Outcome = ChildProcess::Exit;
    Outcome Wait();

private:
    ChildProcess child;
};

}  // namespace ZARN::Testing
