#pragma once
// Growable arrays over a slot buffer. The item allocator decides what a slot
// holds and how items live:
//   CArray        plain values in the slots, never constructed or destroyed;
//   CStructArray  each item its own pool block, the slots hold pointers, so
//                 items keep their address while the array grows;
//   CInitArray    items constructed in place, moved bytewise when the store
//                 grows (only for types that tolerate that: pointers, keepers,
//                 small records).
// Allocation failure is the allocator's business (it logs and aborts), so no
// allocation result is tested here.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/Memory/CBuffer.h"

namespace ziq {

template <class T>
struct CArrayAllocator {
    using StorageType = T;
    // A copy of the slots is a copy of the items.
    static constexpr bool CopiesBytewise = std::is_trivially_copyable_v<T>;

    static T& item(StorageType& s) { return s; }
    static const T& item(const StorageType& s) { return s; }
    template <class Alloc>
    static void createDefault(StorageType&)
    {
    } // left as the memory was
    template <class Alloc, class U>
    static void createCopy(StorageType& s, const U& v)
    {
        s = v;
    }
    template <class Alloc>
    static void destroy(StorageType&)
    {
    }
};

template <class T>
struct CStructArrayAllocator {
    using StorageType = T*;
    static constexpr bool CopiesBytewise = false;

    static T& item(StorageType& s) { return *s; }
    static const T& item(const StorageType& s) { return *s; }
    template <class Alloc>
    static void createDefault(StorageType& s)
    {
        s = ::new (Alloc::allocmem(sizeof(T))) T();
    }
    template <class Alloc, class U>
    static void createCopy(StorageType& s, const U& v)
    {
        s = ::new (Alloc::allocmem(sizeof(T))) T(v);
    }
    template <class Alloc>
    static void destroy(StorageType& s)
    {
        s->~T();
        Alloc::freemem(s);
    }
    // Destroys and frees the items at from - 1 down to `to`.
    template <class Alloc = CZiqMemAllocator>
    static void deallocateItems(StorageType* slots, int from, int to)
    {
        for (int i = from - 1; i >= to; --i)
            destroy<Alloc>(slots[i]);
    }
};

template <class T>
struct CInitArrayAllocator {
    struct StorageType {
        alignas(T) unsigned char raw[sizeof(T)];
    };
    static constexpr bool CopiesBytewise = std::is_trivially_copyable_v<T>;

    static T& item(StorageType& s) { return *std::launder(reinterpret_cast<T*>(s.raw)); }
    static const T& item(const StorageType& s) { return *std::launder(reinterpret_cast<const T*>(s.raw)); }
    template <class Alloc>
    static void createDefault(StorageType& s)
    {
        ::new (static_cast<void*>(s.raw)) T();
    }
    template <class Alloc, class U>
    static void createCopy(StorageType& s, const U& v)
    {
        ::new (static_cast<void*>(s.raw)) T(v);
    }
    template <class Alloc>
    static void destroy(StorageType& s)
    {
        item(s).~T();
    }
};

template <class T, int N, class ItemAlloc, class Alloc = CZiqMemAllocator>
class CArrayBase {
public:
    using Slot = typename ItemAlloc::StorageType;

    int32_t itemCount = 0;
    CBuffer<Slot, N, Alloc> store; // its size is the capacity

    CArrayBase() = default;

    CArrayBase(const CArrayBase& other)
    {
        store.increaseCapacity(other.itemCount);
        copyItemsFrom(other);
    }

    CArrayBase& operator=(const CArrayBase& other)
    {
        if (&other == this)
            return *this;
        clear();
        growByHalf(other.itemCount);
        copyItemsFrom(other);
        return *this;
    }

    ~CArrayBase() { destroyDownTo(0); }

    int getItemCount() const { return itemCount; }
    int getCapacity() const { return store.size; }
    bool isEmpty() const { return itemCount == 0; }

    // No range check: the caller keeps i within 0 .. itemCount - 1.
    T& operator[](int i) { return ItemAlloc::item(store.data[i]); }
    const T& operator[](int i) const { return ItemAlloc::item(store.data[i]); }

    template <class U>
    T& add(const U& value)
    {
        if (itemCount == store.size && aliasesStore(&value)) {
            // The value lives in the store that is about to move.
            T copyOfValue(value);
            return add(copyOfValue);
        }
        growForOneMore();
        Slot& s = store.data[itemCount];
        ItemAlloc::template createCopy<Alloc>(s, value);
        ++itemCount;
        return ItemAlloc::item(s);
    }

    T& add()
    {
        growForOneMore();
        Slot& s = store.data[itemCount];
        ItemAlloc::template createDefault<Alloc>(s);
        ++itemCount;
        return ItemAlloc::item(s);
    }

    // A new default item at index; the later items move up one place. An
    // index outside 0 .. itemCount is taken as the nearest end.
    T& insert(int index)
    {
        if (index < 0)
            index = 0;
        if (index > itemCount)
            index = itemCount;
        growForOneMore();
        Slot* slots = store.data;
        std::memmove(static_cast<void*>(slots + index + 1), slots + index,
                     sizeof(Slot) * static_cast<size_t>(itemCount - index));
        ItemAlloc::template createDefault<Alloc>(slots[index]);
        ++itemCount;
        return ItemAlloc::item(slots[index]);
    }

    // Removes the item at index; the later items move down, keeping their
    // order. The capacity stays. An index outside the array changes nothing.
    void erase(int index)
    {
        if (index < 0 || index >= itemCount)
            return;
        Slot* slots = store.data;
        ItemAlloc::template destroy<Alloc>(slots[index]);
        --itemCount;
        std::memmove(static_cast<void*>(slots + index), slots + index + 1,
                     sizeof(Slot) * static_cast<size_t>(itemCount - index));
    }

    // Shrinking destroys from the last item down; growing appends new items
    // in ascending order. A negative count is taken as 0.
    void setItemCount(int n)
    {
        if (n < 0)
            n = 0;
        if (n <= itemCount) {
            destroyDownTo(n);
            return;
        }
        growByHalf(n);
        for (int i = itemCount; i < n; ++i)
            ItemAlloc::template createDefault<Alloc>(store.data[i]);
        itemCount = n;
    }

    // Destroys every item, last first; the store and capacity stay.
    void clear() { destroyDownTo(0); }

    // Destroys this array's items and takes other's items with their store,
    // moving no item; other is left empty without a store.
    void takeItems(CArrayBase& other)
    {
        if (&other == this)
            return;
        clear();
        store.takeOver(other.store);
        itemCount = other.itemCount;
        other.itemCount = 0;
    }

    // Room for at least n items, so adding up to n takes no memory; the
    // items stay.
    void reserve(int n)
    {
        if (n > store.size)
            store.increaseCapacity(n);
    }

    // Puts the items in a new order: the item at order[i] becomes item i.
    // order names every index 0 .. itemCount - 1 exactly once. Slots move
    // bytewise, so struct items keep their address.
    void reorder(const int* order)
    {
        if (itemCount < 2)
            return;
        size_t const bytes = sizeof(Slot) * static_cast<size_t>(itemCount);
        auto* old = static_cast<Slot*>(Alloc::allocmem(bytes));
        std::memcpy(static_cast<void*>(old), store.data, bytes);
        for (int i = 0; i < itemCount; ++i)
            std::memcpy(static_cast<void*>(store.data + i), old + order[i], sizeof(Slot));
        Alloc::freemem(old);
    }

    // Lowest index whose item equals value, or -1.
    template <class U>
    int find(const U& value) const
    {
        for (int i = 0; i < itemCount; ++i)
            if ((*this)[i] == value)
                return i;
        return -1;
    }

    static void* operator new(std::size_t bytes) { return Alloc::allocmem(bytes); }
    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void* p) { Alloc::freemem(p); }
    static void operator delete(void*, void*) {}

private:
    void growForOneMore()
    {
        if (itemCount == store.size)
            store.increaseCapacity(2 * itemCount + 1);
    }

    void growByHalf(int n)
    {
        int64_t capacity = store.size;
        if (capacity >= n)
            return;
        while (capacity < n)
            capacity = capacity + capacity / 2 + 1;
        if (capacity > INT32_MAX)
            capacity = n;
        store.increaseCapacity(static_cast<int>(capacity));
    }

    void copyItemsFrom(const CArrayBase& other)
    {
        if constexpr (ItemAlloc::CopiesBytewise) {
            if (other.itemCount > 0)
                std::memcpy(static_cast<void*>(store.data), other.store.data,
                            sizeof(Slot) * static_cast<size_t>(other.itemCount));
            itemCount = other.itemCount;
            return;
        }
        for (int i = 0; i < other.itemCount; ++i) {
            ItemAlloc::template createCopy<Alloc>(store.data[i], other[i]);
            itemCount = i + 1;
        }
    }

    void destroyDownTo(int n)
    {
        while (itemCount > n) {
            --itemCount;
            ItemAlloc::template destroy<Alloc>(store.data[itemCount]);
        }
    }

    bool aliasesStore(const void* p) const
    {
        auto a = reinterpret_cast<uintptr_t>(p);
        auto lo = reinterpret_cast<uintptr_t>(store.data);
        return store.data && a >= lo && a < lo + sizeof(Slot) * static_cast<size_t>(store.size);
    }
};

template <class T, int N = 32>
class CArray : public CArrayBase<T, N, CArrayAllocator<T>, CZiqMemAllocator> {
};

template <class T, int N = 32>
class CStructArray : public CArrayBase<T, N, CStructArrayAllocator<T>, CZiqMemAllocator> {
};

template <class T, int N = 32>
class CInitArray : public CArrayBase<T, N, CInitArrayAllocator<T>, CZiqMemAllocator> {
};

} // namespace ziq
