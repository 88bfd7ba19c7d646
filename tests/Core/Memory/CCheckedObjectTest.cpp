/*
 * Checks that subclasses of CCheckedObject are allocated through CMemoryBlockPoolAllocator. new
 * places them in 16-aligned blocks whose byte below the address names the size class, or 255 for a
 * large block. delete through a base pointer runs the derived destructor and frees the block, and
 * a constructor that throws gives its block back.
 */
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

using ziq::CCheckedObject;
using Alloc = ziq::CMemoryBlockPoolAllocator;

namespace {

int Destroyed = 0;

struct Small : CCheckedObject {
    int value = 7;
    ~Small() override { ++Destroyed; }
};

struct Big : CCheckedObject {
    char data[5000] = {};
    ~Big() override { ++Destroyed; }
};

struct Failing : CCheckedObject {
    char pad[200];
    Failing() { throw 1; }
};

uint8_t classByte(void const* p)
{
    return static_cast<uint8_t const*>(p)[-1];
}

} // namespace

TEST(CCheckedObject, ObjectsLiveInPoolBlocksAndDieThroughTheBase)
{
    Destroyed = 0;
    CCheckedObject* small = new Small;
    CCheckedObject* big = new Big;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) & 15, 0u);
    EXPECT_GE(Alloc::blockCapacity(small), sizeof(Small));
    // Big is 5000 bytes, past the largest class, so it gets a large block sized exactly to the
    // object.
    EXPECT_EQ(classByte(big), 255);
    EXPECT_EQ(Alloc::blockCapacity(big), sizeof(Big));
#ifndef ZIQ_POOLS_USE_SYSTEM_HEAP
    EXPECT_EQ(classByte(small), Alloc::sizeClass(sizeof(Small)));
#endif
    delete small;
    delete big;
    EXPECT_EQ(Destroyed, 2);

    CCheckedObject* none = nullptr;
    delete none;

    alignas(Small) unsigned char store[sizeof(Small)];
    // The class's own operator new does not hide placement new: constructing into a local array
    // compiles and runs normally.
    Small* placed = new (store) Small;
    EXPECT_EQ(placed->value, 7);
    placed->~Small();
}

// With the system heap the leak checker catches a block that is not given back.
TEST(CCheckedObject, BlockOfAFailedConstructorGoesBack)
{
    void* probe = Alloc::allocmem(sizeof(Failing));
    Alloc::freemem(probe);
    // The probe block is now first on its class's free list, so new Failing takes that same block;
    // getting it again after the throw shows it was freed.
    EXPECT_THROW(new Failing, int);
#ifndef ZIQ_POOLS_USE_SYSTEM_HEAP
    void* again = Alloc::allocmem(sizeof(Failing));
    EXPECT_EQ(again, probe); // reused, so it was freed
    Alloc::freemem(again);
#endif
}
