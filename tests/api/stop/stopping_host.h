#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child/child_process.h"

namespace ZARN::Testing {

/// The host of host/stopping_host.cpp, running in a folder of its own as a child process.
class StoppingHost {
public:
    struct Options {
        uint32_t codec = 0;
        uint32_t audio = 0;
        std::string target = "out.mp4";
        /// With the failing calls preloaded, the fault that they are armed with for the stop (any
        /// other text, such as "count", only counts the calls), and the number of calls that a
        /// whole stop makes.
        std::string fault;
        unsigned calls = 0;
        /// Where it changes its working directory to as soon as the start returns, and before the
        /// stop, if anywhere.
        std::filesystem::path startIn;
        std::filesystem::path stopIn;
        /// The user, with a group of the same number, that it becomes before anything else, if any.
        std::optional<uint32_t> user;
        /// The user namespace that it then enters, if any: one of its own that maps that user
        /// alone, as root or as the overflow id, which is how every id that it does not map reads
        /// there.
        enum class Namespace { None, AsRoot, AsOverflowId };
        Namespace space = Namespace::None;
    };

    StoppingHost(const std::filesystem::path& folder, const Options& options);

    /// "finished" or "error N".
    std::string AwaitEnd();

    struct Outcome {
        bool ended = false;  ///< Rather than being killed.
        std::vector<std::string> errors;
        unsigned calls = 0;
        std::string failed;  ///< The call that failed, if one did.
        /// What the calls to the file system of the first stop were made on (`FailingCallsMade`).
        std::vector<std::string> made;
    };
    /// Tells it to stop, and waits until it has ended.
    Outcome Stop();

private:
    std::string ReadLine();

    ChildProcess child;
};

/// Runs a whole export in `folder`, ended and stopped; the outcome's errors include one for an end
/// that was not "finished".
StoppingHost::Outcome ExportIn(const std::filesystem::path& folder,
                               const StoppingHost::Options& options);

}  // namespace ZARN::Testing
