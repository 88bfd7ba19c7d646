#include "Platform/CPlatSystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>

using ziq::CPlatSystem;

namespace {
int localFunction() { return 1; }
}

TEST(CPlatSystem, ProcessorCountIsPositive)
{
    EXPECT_GE(CPlatSystem::processorCount(), 1);
}

TEST(CPlatSystem, ModulePathOfOwnCodeIsTheRunningProgram)
{
    std::string path;
    ASSERT_TRUE(CPlatSystem::modulePath(reinterpret_cast<void const*>(&localFunction), path));
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
}

TEST(CPlatSystem, ModulePathOfALibraryFunction)
{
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
    auto heap = std::make_unique<char[]>(64);
    EXPECT_FALSE(CPlatSystem::modulePath(heap.get(), path));
    EXPECT_TRUE(path.empty());
}
