#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ZARN::Testing {

/// A program running as a child process, with pipes to its input and from its output where they
/// are asked for. It is killed and reaped if it is destroyed before it has been waited for.
class ChildProcess {
public:
    struct Options {
        std::filesystem::path program;
        std::vector<std::string> arguments;  ///< Those after the program's own path.
        std::filesystem::path folder;        ///< Where it runs; this process's folder if empty.
        /// This process's environment, changed: "NAME=value" in place of any NAME, and "NAME"
        /// alone to leave NAME out.
        std::vector<std::string> environment;
        /// Whether its input is a pipe from this process, rather than this process's input.
        bool input = false;
        /// STDOUT_FILENO or STDERR_FILENO for that to be a pipe to this process, or -1.
        int output = -1;
    };

    /// Throws std::runtime_error when it cannot be run.
    explicit ChildProcess(const Options& options);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Ends its input, if that is a pipe.
    void CloseInput();
    /// The pipe from its output, null without one.
    std::FILE* Output() const { return output; }
    void Signal(int number) const;

    struct Exit {
        bool succeeded = false;    ///< It returned 0, rather than failing or being killed.
        double peakMebibytes = 0;  ///< The most memory that it held at once.
    };
    /// Waits until it has ended: the pipe from its output is to be read to its end first, since
    /// it may be waiting for room in it.
    Exit Wait();

    /// What it printed to the pipe from its output, one line each, once it has ended: "hangs" last
    /// if it printed nothing for `silence`, a limit that only a hang exceeds, or its output was cut
    /// off otherwise than by its end; "fails" last if it ended otherwise than by returning 0.
    std::vector<std::string> Lines(std::chrono::milliseconds silence);

private:
    pid_t child = 0;
    int input = -1;
    std::FILE* output = nullptr;
};

}  // namespace ZARN::Testing
