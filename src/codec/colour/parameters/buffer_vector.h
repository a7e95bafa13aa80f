/*
 * A vector whose storage comes from the caller's allocator, by way of a standard allocator that
 * carries only a pointer to it.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/os/buffer_allocator.h"

namespace ZARN::Codec {

/// Lets a container take its memory from the caller's allocator, or from the heap for a null one.
template <typename Value>
struct ContainerAllocator {
    using value_type = Value;
    using propagate_on_container_move_assignment = std::true_type;

    // A vector of bytes still starts on 16 bytes, while a stricter type raises this to its own
    // alignment.
    static constexpr size_t kAlignment = std::max<size_t>(alignof(Value), 16);

    BufferAllocator* source;

    ContainerAllocator(BufferAllocator* source = nullptr) : source(source) {}
    template <typename Other>
    ContainerAllocator(const ContainerAllocator<Other>& other) : source(other.source) {}

    Value* allocate(size_t count) {
        void* block = AllocatorOrHeap(source).AllocateAligned(count * sizeof(Value), kAlignment);
        if (!block) throw std::bad_alloc();
        return static_cast<Value*>(block);
    }
    void deallocate(Value* block, size_t) { AllocatorOrHeap(source).FreeAligned(block); }

    // Two are equal only with the same source, since a block must go back to where it came from.
    bool operator==(const ContainerAllocator&) const = default;
};

template <typename Value>
using BufferVector = std::vector<Value, ContainerAllocator<Value>>;

}  // namespace ZARN::Codec
