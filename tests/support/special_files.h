#pragma once

#include <filesystem>
#include <vector>

namespace ZARN::Testing {

/// A file of each kind that is not a regular file, and whose open or first read would wait for
/// ever where one of them could: a pipe that has no writer, a terminal that nothing writes to, a
/// folder, a socket, and a link to the pipe. They last as long as the object.
class SpecialFiles {
public:
    struct Entry {
        const char* kind;
        std::filesystem::path path;
    };

    /// Makes them in `directory`, which must be short enough for a socket's name. Throws
    /// `std::system_error` when one cannot be made.
    explicit SpecialFiles(const std::filesystem::path& directory);

    const std::vector<Entry>& Entries() const { return entries; }

    /// Ends what waits on them, so that a test that found a wait can end too: the pipe gets a
    /// writer that leaves at once, and the terminal hangs up for good.
    void Release();

private:
    struct Descriptor {
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor() { Close(); }
        void Close();
        int value = -1;
    };

    std::filesystem::path pipe;
    Descriptor terminal;  ///< The other end of the terminal, which nothing writes to.
    Descriptor socket;
    std::vector<Entry> entries;
};

}  // namespace ZARN::Testing
