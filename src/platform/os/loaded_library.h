// The shared library that holds this code, as the loader has it.
#pragma once

namespace ZARN::Platform {

/// The name by which the loader knows the shared library that holds this code: the path that it
/// was loaded by, which may be relative and need no longer lead to it. Null where this code is
/// linked into the program itself.
const char* LoadedLibraryName();

/// A reference to the shared library that holds this code, for work that may go on after its owner
/// has returned to the host, which may then unload the library. Work that is given up may still run
/// the library's code, and that of what it links, or return into it, at any time; `KeepUntilExit`
/// then keeps the library loaded until the process ends. That takes nothing that the work could be
/// holding, the loader's own lock included: the reference was taken as the hold was made, before
/// the work began.
class LibraryHold {
public:
    /// Takes a reference, unless the library is kept already or this code is in the program. Takes
    /// the loader's lock, briefly. Without a reference, as when the loader refuses one, the library
    /// is only as loaded as its host has it.
    LibraryHold() noexcept;
    /// Gives the reference back, unless it is kept.
    ~LibraryHold();

    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;

    /// Never gives the reference back. Touches nothing but this hold and a flag.
    void KeepUntilExit() noexcept;

private:
    void* handle = nullptr;
};

}  // namespace ZARN::Platform
