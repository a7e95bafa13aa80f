#include "platform/os/loaded_library.h"

#include <atomic>

#include <dlfcn.h>
#include <link.h>

namespace ZARN::Platform {
namespace {

/// Set once a reference is kept, after which the library never goes and no hold needs one.
std::atomic<bool> kept{false};

const char* FindLoadedLibraryName() {
    static const char anchor = 0;
    Dl_info symbol{};
    link_map* module = nullptr;
    if (!dladdr1(&anchor, &symbol, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP)) {
        return nullptr;
    }
    // The program's own name is empty.
    return module && module->l_name[0] != '\0' ? module->l_name : nullptr;
}

}  // namespace

const char* LoadedLibraryName() {
    static const char* const name = FindLoadedLibraryName();
    return name;
}

LibraryHold::LibraryHold() noexcept {
    if (kept.load(std::memory_order_acquire)) return;
    // The loader matches a library that it has loaded by this name alone, without a look at the
    // file system, so the file may since have been moved, replaced or removed.
    if (const char* name = LoadedLibraryName()) handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
}

LibraryHold::~LibraryHold() {
    // Once the library is kept, the reference is of no more use, and to give it back would take the
    // loader's lock, which the work that was given up may be holding.
    if (handle && !kept.load(std::memory_order_acquire)) dlclose(handle);
}

void LibraryHold::KeepUntilExit() noexcept {
    if (!handle) return;
    handle = nullptr;  // Never given back.
    kept.store(true, std::memory_order_release);
}

}  // namespace ZARN::Platform
