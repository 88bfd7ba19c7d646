#pragma once
// Item stores whose items never move: CPyramidalBuffer carves items from
// blocks of doubling size; CFreeItemList recycles them through a free chain.
// A null item means the store is exhausted; a failed allocation never returns
// (the allocator logs and aborts).
#include <cstdint>
#include <new>
#include <type_traits>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

// Block b holds 2^b items, so b blocks hold 2^b - 1. Items are numbered from 1;
// item n lives in block (significant bits of n) - 1. Items are plain records:
// no destructor runs, blocks are freed only when the store goes.
template <class T, class Alloc = CZiqMemAllocator>
class CPyramidalBuffer {
    static_assert(std::is_trivially_destructible_v<T>, "items are never destroyed one by one");

public:
    static constexpr int MaxBlocks = 24;

    int32_t itemTotal = 0; // always 2^blockCount - 1
    int32_t blockCount = 0;
    T* blocks[MaxBlocks] = {};

    CPyramidalBuffer() = default;
    CPyramidalBuffer(const CPyramidalBuffer&) = delete;
    CPyramidalBuffer& operator=(const CPyramidalBuffer&) = delete;

    ~CPyramidalBuffer()
    {
        while (blockCount > 0) {
            --blockCount;
            Alloc::freemem(blocks[blockCount]);
        }
    }

    int getItemTotal() const { return itemTotal; }

    // Item n, counting from 1; null outside 1 .. itemTotal.
    T* getItem(int n) const
    {
        if (n < 1 || n > itemTotal)
            return nullptr;
        int b = 31 - __builtin_clz(static_cast<unsigned>(n));
        return blocks[b] + (n - (1 << b));
    }

    // Adds the next block and returns its items (count set to 2^k), or null
    // once all blocks exist.
    T* grow(int& count)
    {
        return grow(count, [](T*) {});
    }

    // The same, handing each new item to made(item) in ascending order right
    // after it is constructed: one pass over the fresh memory.
    template <class Made>
    T* grow(int& count, Made&& made)
    {
        if (blockCount >= MaxBlocks) {
            count = 0;
            return nullptr;
        }
        int k = blockCount;
        count = 1 << k;
        T* block = static_cast<T*>(Alloc::allocmem(sizeof(T) << k));
        for (int i = 0; i < count; ++i)
            made(::new (static_cast<void*>(block + i)) T);
        blocks[k] = block;
        blockCount = k + 1;
        itemTotal = (1 << (k + 1)) - 1;
        return block;
    }
};

// A store that hands each item it grows to a callback (CPyramidalBuffer).
template <class Store, class T>
concept CItemStoreGrowsWithCallback = requires(Store& store, int& count, void (*made)(T*))
{
    store.grow(count, made);
};

// Free chain over a store, threaded through a link field of T (by default its
// `next`). The owner holds its own lock while taking or giving back.
template <class T, class Store = CPyramidalBuffer<T>, T* T::*Link = &T::next>
class CFreeItemList : public Store {
public:
    T* freeHead = nullptr;

    // Pops the free chain; an empty chain first gets the store's next block.
    // Null only when the store is exhausted.
    T* take()
    {
        if (!freeHead)
            growFree();
        T* item = freeHead;
        if (item)
            freeHead = item->*Link;
        return item;
    }

    void giveBack(T* item)
    {
        item->*Link = freeHead;
        freeHead = item;
    }

    // Puts the store's next block on the free chain as if each item were
    // given back in ascending order, so that its highest item comes out
    // first. Returns the number of items added, 0 once the store is
    // exhausted.
    int growFree()
    {
        int count = 0;
        if constexpr (CItemStoreGrowsWithCallback<Store, T>) {
            // Linked as they are made rather than in a second pass.
            T* below = freeHead;
            this->grow(count, [&below](T* item) {
                item->*Link = below;
                below = item;
            });
            freeHead = below;
        } else {
            T* items = this->grow(count);
            for (int i = 0; i < count; ++i)
                giveBack(items + i);
        }
        return count;
    }
};

} // namespace ziq
