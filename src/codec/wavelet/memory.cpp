/*
 * Allocates a block together with the allocator and size that its release needs; a size of 0
 * allocates nothing.
 */
#include "codec/wavelet/memory.h"

#include <new>

namespace ZARN::Codec {

AlignedBuffer::AlignedBuffer(BufferAllocator* allocator, size_t size) {
    if (size == 0) return;
    BufferAllocator& source = AllocatorOrHeap(allocator);
    block = {static_cast<uint8_t*>(source.AllocateAligned(size, kAlignment)), {&source, size}};
    if (!block) throw std::bad_alloc();
}

}  // namespace ZARN::Codec
