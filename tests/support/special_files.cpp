/*
 * Creates a FIFO, a pseudoterminal, a folder, a listening socket and a symbolic link, and lists
 * their paths with a description of each. The terminal's master side and the socket stay open as
 * members, so they are closed even if a later step of the constructor throws. `Release` wakes
 * readers that are blocked on the pipe or the terminal.
 */
#include "support/special_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ZARN::Testing {
namespace {

void Check(bool succeeded, const std::string& what) {
    if (!succeeded) throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

SpecialFiles::SpecialFiles(const std::filesystem::path& directory) : pipe(directory / "pipe") {
    Check(mkfifo(pipe.c_str(), 0600) == 0, pipe);

    terminal.value = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The terminal's path can be opened only once it has been granted and unlocked.
    Check(terminal.value >= 0 && grantpt(terminal.value) == 0 && unlockpt(terminal.value) == 0,
          "a terminal");
    const char* terminalPath = ptsname(terminal.value);
    Check(terminalPath != nullptr, "the terminal's name");

    const std::filesystem::path folder = directory / "folder";
    std::filesystem::create_directory(folder);

    const std::filesystem::path socketPath = directory / "socket";
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating null that `strcpy` adds.
    Check(socketPath.native().size() < sizeof(address.sun_path), socketPath);
    std::strcpy(address.sun_path, socketPath.c_str());
    socket.value = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(
        socket.value >= 0 &&
            bind(socket.value, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(socket.value, 1) == 0,
        socketPath);

    const std::filesystem::path link = directory / "link";
    // A relative target is resolved from the link's own folder, whatever the working directory is.
    std::filesystem::create_symlink("pipe", link);

    // The terminal cannot be released twice, so it comes first.
    entries = {{"a terminal", terminalPath},
               {"a pipe that has no writer", pipe},
               {"a folder", folder},
               {"a socket", socketPath},
               {"a link to a pipe", link}};
}

void SpecialFiles::Release() {
    // Without `O_NONBLOCK` this open would itself wait for a reader; with it, it fails at once if
    // there is none. A reader blocked in its open is let through, and then finds the end of the
    // file.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    terminal.Close();
}

void SpecialFiles::Descriptor::Close() {
    // Resetting the value first makes a second call harmless, as when the destructor follows
    // `Release`.
    if (value >= 0) close(std::exchange(value, -1));
}

}  // namespace ZARN::Testing
