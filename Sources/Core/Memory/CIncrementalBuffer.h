#pragma once
// Elements in up to N chunks of 2^S; a chunk is taken from the pools when the
// element count first reaches it. Elements never move. A failed allocation
// never returns (the allocator logs and aborts).
#include <cstdint>
#include <new>
#include <type_traits>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

template <class T, int S, int N, class Alloc = CZiqMemAllocator>
class CIncrementalBuffer {
    static_assert(std::is_trivially_destructible_v<T>, "elements are never destroyed one by one");
    static_assert(S >= 0 && S < 24 && N > 0, "chunk layout out of range");

public:
    static constexpr int ChunkSize = 1 << S;
    static constexpr int MaxCount = N << S;

    int32_t count = 0;
    T* chunks[N] = {};

    CIncrementalBuffer() = default;
    CIncrementalBuffer(const CIncrementalBuffer&) = delete;
    CIncrementalBuffer& operator=(const CIncrementalBuffer&) = delete;

    ~CIncrementalBuffer()
    {
        for (int c = N - 1; c >= 0; --c)
            Alloc::freemem(chunks[c]);
    }

    int getCount() const { return count; }

    // Element i, or null outside 0 .. count - 1.
    T* getItem(int i) const
    {
        if (i < 0 || i >= count)
            return nullptr;
        return chunks[i >> S] + (i & (ChunkSize - 1));
    }

    T& operator[](int i) const { return chunks[i >> S][i & (ChunkSize - 1)]; }

    // Appends a value-initialised element; null when all N chunks are full.
    T* add()
    {
        if (count >= MaxCount)
            return nullptr;
        T*& chunk = chunks[count >> S];
        if (!chunk)
            chunk = static_cast<T*>(Alloc::allocmem(sizeof(T) * ChunkSize));
        T* item = ::new (static_cast<void*>(chunk + (count & (ChunkSize - 1)))) T();
        ++count;
        return item;
    }

    // Store protocol of CLinkedListTail and CFreeItemList: one new element.
    T* grow(int& n)
    {
        T* item = add();
        n = item ? 1 : 0;
        return item;
    }
};

} // namespace ziq
