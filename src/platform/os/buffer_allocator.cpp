/*
 * Supplies one process-wide allocator, built on `malloc`, for callers that bring none of their
 * own.
 */
#include "platform/os/buffer_allocator.h"

#include <algorithm>
#include <cstdlib>

namespace ZARN {
namespace {

class HeapAllocator final : public BufferAllocator {
public:
    void* Allocate(size_t size) override { return std::malloc(size); }
    void Free(void* block) override { std::free(block); }

    void* AllocateAligned(size_t size, size_t alignment) override {
        void* block = nullptr;
        // The alignment must be a multiple of the pointer size, so 4 becomes 8 on a 64-bit
        // platform.
        const int error = posix_memalign(&block, std::max(alignment, sizeof(void*)), size);
        return error == 0 ? block : nullptr;
    }
    void FreeAligned(void* block) override { std::free(block); }
};

}  // namespace

BufferAllocator& AllocatorOrHeap(BufferAllocator* allocator) {
    // Never destroyed, so that static objects can free their blocks as the process ends.
    static union Immortal {
        Immortal() : heap() {}
        // A union does not destroy its members by itself, so this empty body leaves `heap` usable.
        ~Immortal() {}
        HeapAllocator heap;
    } immortal;
    return allocator ? *allocator : immortal.heap;
}

}  // namespace ZARN
