#include "Core/App/CDeferredLoad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/ThreadTestSupport.h"

using ziq::CDeferredLoad;
using ziq::CString;

namespace {

std::string deferredLoadNarrow(CString const& text)
{
    return text.convertToASCII().c_str();
}

} // namespace

TEST(CDeferredLoad, ScopesNestAndStayOnTheirThread)
{
    EXPECT_FALSE(CDeferredLoad::isDeferring());
    {
        CDeferredLoad::CScope outer;
        {
            CDeferredLoad::CScope inner;
            EXPECT_TRUE(CDeferredLoad::isDeferring());
        }
        EXPECT_TRUE(CDeferredLoad::isDeferring()); // the outer one still lives
        bool other = true;
        std::thread([&] { other = CDeferredLoad::isDeferring(); }).join();
        EXPECT_FALSE(other);
    }
    EXPECT_FALSE(CDeferredLoad::isDeferring());
}

// The last file noted is loaded, once; a failure is logged once and not
// tried again.
TEST(CDeferredLoad, LoadsTheLastNotedFileOnceAndLogsAFailure)
{
    ziq::test::CaptureConsole console;
    CDeferredLoad load;
    std::vector<std::string> loaded;
    auto record = [&](CString const& name) {
        loaded.push_back(deferredLoadNarrow(name));
        return 0L;
    };
    load.finish(record); // nothing noted
    EXPECT_TRUE(loaded.empty());

    load.defer("first");
    load.defer("second");
    EXPECT_TRUE(load.isPending());
    load.finish(record);
    load.finish(record);
    EXPECT_EQ(loaded, std::vector<std::string>{"second"});
    EXPECT_FALSE(load.isPending());

    int attempts = 0;
    auto failing = [&](CString const&) {
        ++attempts;
        return ziq::createErrorCode(0, "Sources/Test/Loader", 7, "shared::late", "Unable to open file 'x'.");
    };
    load.defer("broken");
    load.finish(failing);
    load.finish(failing);
    EXPECT_EQ(attempts, 1);
    auto lines = console.takeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text.rfind("Unable to open file 'x'.", 0), 0u) << lines[0].text;
}

// Readers on many threads at once: the load runs on one of them, and every
// reader sees what it made once finish returns.
TEST(CDeferredLoad, ConcurrentReadersLoadOnceAndSeeTheResult)
{
    ziq::test::Watchdog watchdog;
    for (int round = 0; round < 20; ++round) {
        CDeferredLoad load;
        load.defer("set");
        std::atomic<int> loads{0};
        int made = 0; // written by the load only, read by every reader after it
        std::atomic<bool> go{false};
        std::vector<int> seen(6, -1);
        std::vector<std::thread> readers;
        for (size_t i = 0; i < seen.size(); ++i) {
            readers.emplace_back([&, i] {
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                load.finish([&](CString const&) {
                    loads.fetch_add(1);
                    made = 42;
                    return 0L;
                });
                seen[i] = made;
            });
        }
        go.store(true, std::memory_order_release);
        for (auto& t : readers)
            t.join();
        EXPECT_EQ(loads.load(), 1) << round;
        EXPECT_EQ(seen, std::vector<int>(6, 42)) << round;
    }
}
