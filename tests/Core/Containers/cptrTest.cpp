/*
 * Checks that cptr<int*> starts null and compares by address with another cptr or a plain pointer.
 * It also converts back to int*, and ref() gives a writable reference to the held pointer.
 */
#include "Core/Containers/cptr.h"

#include <gtest/gtest.h>

using namespace ziq;

TEST(CptrTest, NonOwningPointerComparesByAddress)
{
    int x = 1, y = 2;
    cptr<int*> a;
    EXPECT_EQ(a, nullptr);
    a = &x;
    cptr<int*> b(&x);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, &x);
    EXPECT_FALSE(a == &y);
    int* out = nullptr;
    out = a;
    EXPECT_EQ(out, &x);
    a.ref() = &y;
    EXPECT_EQ(*a, 2);
}
