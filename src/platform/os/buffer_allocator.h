#pragma once

#include <cstddef>

namespace ZARN {

/// A caller's own source of memory. Whatever takes one as a pointer uses the process heap when it
/// is null, and does not own it: the allocator outlives every block that it has given out.
class BufferAllocator {
public:
    virtual ~BufferAllocator() = default;

    /// Null when there is no memory.
    virtual void* Allocate(size_t size) = 0;
    /// Frees a block from `Allocate`.
    virtual void Free(void* block) = 0;

    /// `alignment` is a power of two. Null when there is no memory.
    virtual void* AllocateAligned(size_t size, size_t alignment) = 0;
    /// Frees a block from `AllocateAligned`.
    virtual void FreeAligned(void* block) = 0;
};

/// `allocator`, or one that stands for the process heap when it is null. The latter serves any
/// number of threads.
BufferAllocator& AllocatorOrHeap(BufferAllocator* allocator);

}  // namespace ZARN
