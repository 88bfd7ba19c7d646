/*
 * Checks that CPlatCursor::get serves the headless cursor until a backend is attached. While a
 * backend is attached, calls go only to it, and after detaching they return to the headless one.
 */
#include <gtest/gtest.h>

#include "Platform/CPlatCursor.h"

namespace {

// Counts every call it gets, so the test can tell how many calls reached the backend.
class CountingCursor : public ziq::CPlatCursor {
public:
    int calls = 0;
    void hide() override { ++calls; }
    void show() override { ++calls; }
    void warp(double, double) override { ++calls; }
    ziq::CPlatPointerState query() override
    {
        ++calls;
        return {};
    }
};

TEST(CPlatCursor, HeadlessStoreServesUntilBackendAttachedAndAfterDetach)
{
    auto& headless = ziq::CPlatHeadlessCursor::instance();
    headless.reset();
    ziq::CPlatCursor::get()->hide();
    ziq::CPlatCursor::get()->warp(12.5, -3);
    EXPECT_TRUE(headless.isHidden);
    EXPECT_EQ(headless.x, 12.5);
    EXPECT_EQ(headless.y, -3);
    // query hands back the stored position and the modifier flags set directly on the headless
    // object.
    headless.isCtrl = true;
    ziq::CPlatPointerState const now = ziq::CPlatCursor::get()->query();
    EXPECT_EQ(now.x, 12.5);
    EXPECT_EQ(now.y, -3);
    EXPECT_TRUE(now.isCtrl);
    EXPECT_FALSE(now.isShift);

    CountingCursor backend;
    ziq::CPlatCursor::attachBackend(&backend);
    ziq::CPlatCursor::get()->show();
    ziq::CPlatCursor::get()->warp(1, 1);
    ziq::CPlatCursor::attachBackend(nullptr);
    EXPECT_EQ(backend.calls, 2);
    // The calls went to the backend only.
    EXPECT_TRUE(headless.isHidden);
    EXPECT_EQ(headless.warpCalls, 1);

    ziq::CPlatCursor::get()->show();
    EXPECT_FALSE(headless.isHidden);
    headless.reset();
}

} // namespace
