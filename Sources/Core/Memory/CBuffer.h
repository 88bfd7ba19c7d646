#pragma once
// Run of plain elements: a small store inside the object, pool memory beyond it.
#include <cstdint>
#include <cstring>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

// N is the minimum size of the inline store in bytes, not an element count:
// the store holds N / sizeof(T) elements rounded up, and at least one.
// Elements are moved bytewise; their constructors and destructors never run.
// Allocation failure is the allocator's business (it logs and aborts), so no
// result of Alloc is tested here.
template <class T, int N, class Alloc = CZiqMemAllocator>
class CBuffer {
public:
    static constexpr int InlineCount = (N + (int)sizeof(T) - 1) / (int)sizeof(T) > 0
                                           ? (N + (int)sizeof(T) - 1) / (int)sizeof(T)
                                           : 1;

    alignas(T) unsigned char inlineStore[InlineCount * sizeof(T)];
    T* data = nullptr; // null, the inline store, or a pool block
    int32_t size = 0;  // elements that data has room for

    CBuffer() = default;
    CBuffer(const CBuffer& other) { copy(other); }
    CBuffer& operator=(const CBuffer& other)
    {
        copy(other);
        return *this;
    }
    ~CBuffer() { freeBlock(); }

    T* getData() const { return data; }
    int getSize() const { return size; }
    T& operator[](int i) const { return data[i]; }
    bool isInline() const { return data == inlineData(); }
    bool isPoolBlock() const { return data != nullptr && data != inlineData(); }

    // Replaces the contents by a copy of other's elements; a small copy goes
    // back to the inline store.
    void copy(const CBuffer& other)
    {
        if (&other == this)
            return;
        freeBlock();
        int n = other.size;
        data = fitsInline(n) ? inlineData() : allocElements(n);
        size = n;
        if (n > 0)
            std::memcpy(static_cast<void*>(data), other.data, bytesFor(n));
    }

    // Takes other's contents: inline contents are copied, a pool block changes
    // hands; other is left empty without storage.
    void takeOver(CBuffer& other)
    {
        if (&other == this)
            return;
        freeBlock();
        if (other.isPoolBlock()) {
            data = other.data;
        } else if (other.data) {
            data = inlineData();
            std::memcpy(inlineStore, other.inlineStore, sizeof(inlineStore));
        } else {
            data = nullptr;
        }
        size = other.size;
        other.data = nullptr;
        other.size = 0;
    }

    // Room for exactly n elements, keeping the contents up to the smaller size.
    // A pool block never goes back to the inline store. Negative n is ignored.
    void increaseCapacity(int n)
    {
        if (n < 0)
            return;
        if (data == nullptr) {
            data = fitsInline(n) ? inlineData() : allocElements(n);
        } else if (isInline()) {
            if (!fitsInline(n)) {
                T* block = allocElements(n);
                if (size > 0)
                    std::memcpy(static_cast<void*>(block), data, bytesFor(size < n ? size : n));
                data = block;
            }
        } else {
            data = static_cast<T*>(Alloc::reallocmem(data, bytesFor(n)));
        }
        size = n;
    }

    // Grows the room to at least n by steps of half plus one.
    void updateCapacity(int n)
    {
        if (size >= n)
            return;
        int64_t room = size;
        while (room < n)
            room = room + room / 2 + 1;
        if (room > INT32_MAX)
            room = n;
        increaseCapacity(static_cast<int>(room));
    }

    // Room for exactly n elements; the old contents are dropped. A negative n
    // leaves the buffer empty and reports false.
    bool reset(int n)
    {
        freeBlock();
        if (n < 0) {
            data = nullptr;
            size = 0;
            return false;
        }
        data = fitsInline(n) ? inlineData() : allocElements(n);
        size = n;
        return true;
    }

    void clear()
    {
        freeBlock();
        data = nullptr;
        size = 0;
    }

    // Pool-backed objects, so an owner that deletes one returns it to the pools.
    static void* operator new(std::size_t bytes) { return Alloc::allocmem(bytes); }
    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void* p) { Alloc::freemem(p); }
    static void operator delete(void*, void*) {}

private:
    static bool fitsInline(int n) { return n <= InlineCount; }
    static unsigned long bytesFor(int n) { return static_cast<unsigned long>(n) * sizeof(T); }
    static T* allocElements(int n) { return static_cast<T*>(Alloc::allocmem(bytesFor(n))); }
    T* inlineData() const { return reinterpret_cast<T*>(const_cast<unsigned char*>(inlineStore)); }
    void freeBlock()
    {
        if (isPoolBlock())
            Alloc::freemem(data);
    }
};

} // namespace ziq
