#include "support/scratch_directory.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ZARN::Testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
    std::string name = fs::temp_directory_path() / "zarn-XXXXXX";
    if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), name);
    path = name;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

Sandbox::Sandbox() {
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PUBLIC"}) {
        fs::create_directory(root / variable);
        setenv(variable, (root / variable).c_str(), 1);
    }
    // A test's X server is its own, and so is the authority file that X clients look for in HOME.
    for (const char* variable : {"DISPLAY", "XAUTHORITY"}) unsetenv(variable);
    fs::current_path(root.Path());
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    fs::current_path(previousDirectory, ignored);
}

}  // namespace ZARN::Testing
