/*
 * Checks that a default CPair value-initialises both members (null pointer, 0.0, empty string),
 * and that CStructArray::find locates a pair by its members.
 */
#include "Core/Containers/CPair.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/Containers/CArray.h"

using namespace ziq;

TEST(CPairTest, DefaultConstructionClearsBothMembers)
{
    CPair<int*, double> p;
    EXPECT_EQ(p.first, nullptr);
    EXPECT_EQ(p.second, 0.0);

    CStructArray<CPair<std::string, std::string>> names;
    names.add(CPair<std::string, std::string>("old", "new"));
    names.add();
    EXPECT_EQ(names.find(CPair<std::string, std::string>("old", "new")), 0);
    EXPECT_EQ(names[1].first, "");
}
