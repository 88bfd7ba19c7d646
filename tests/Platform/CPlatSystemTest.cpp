/*
 * Tests CPlatSystem in three areas: the processor count, modulePath for addresses in the test
 * program, in the C library and in no module, and environmentNumber's parsing. Outputs start with
 * stale or sentinel values, so the failing cases show what gets written on failure.
 */
#include "Platform/CPlatSystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "Support/EnvSupport.h"

using ziq::CPlatSystem;

namespace {
int localFunction()
{
    return 1;
}
} // namespace

TEST(CPlatSystem, ProcessorCountIsPositive)
{
    EXPECT_GE(CPlatSystem::processorCount(), 1);
}

TEST(CPlatSystem, ModulePathOfOwnCodeIsTheRunningProgram)
{
    std::string path;
    // localFunction is in the test executable. canonical resolves /proc/self/exe's link, so the
    // comparison is against the real path.
    ASSERT_TRUE(CPlatSystem::modulePath(reinterpret_cast<void const*>(&localFunction), path));
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
}

TEST(CPlatSystem, ModulePathOfALibraryFunction)
{
    // Looked up through RTLD_DEFAULT, so the address belongs to the loaded C library, whose path
    // must be absolute and contain "libc".
    void* sym = dlsym(RTLD_DEFAULT, "dladdr");
    ASSERT_NE(sym, nullptr);
    std::string path;
    ASSERT_TRUE(CPlatSystem::modulePath(sym, path));
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("libc"), std::string::npos) << path;
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(CPlatSystem, ModulePathOfNoModuleFails)
{
    std::string path = "stale";
    EXPECT_FALSE(CPlatSystem::modulePath(nullptr, path));
    EXPECT_TRUE(path.empty());
    // Heap memory belongs to no module, so it fails just as nullptr does and also clears path.
    auto heap = std::make_unique<char[]>(64);
    EXPECT_FALSE(CPlatSystem::modulePath(heap.get(), path));
    EXPECT_TRUE(path.empty());
}

TEST(CPlatSystem, EnvironmentNumberTakesOnlyAWholeUnsigned32BitNumber)
{
    struct Case {
        char const* text; // null: unset
        bool ok;
        uint32_t value;
    } const cases[] = {
        {nullptr, false, 7},
        {"", false, 7},
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 7},
        {"-1", false, 7},
        {"+5", false, 7},
        {" 5", false, 7},
        {"5 ", false, 7},
        {"12abc", false, 7},
        {"99999999999999999999", false, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        ziqtest::ScopedEnv env;
        if (c.text)
            env.set("ZIQ_TEST_NUMBER", c.text);
        else
            env.unset("ZIQ_TEST_NUMBER");
        // The sentinel 7 must survive every refused case. Only plain digits up to 4294967295 are
        // accepted. Signs, spaces, trailing text, empty input and anything over 2³²−1 are refused.
        uint32_t value = 7;
        EXPECT_EQ(ziq::CPlatSystem::environmentNumber("ZIQ_TEST_NUMBER", value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}
