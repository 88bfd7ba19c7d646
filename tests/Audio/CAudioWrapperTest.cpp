// The audio core before and without an instance: what a core that never
// ran init answers, and the event order the block loop relies on. The
// instance itself is tested on the product (tests/plugins/Quendralux).
#include <gtest/gtest.h>

#include <climits>

#include "Audio/CAudioWrapperOffline.h"

using namespace ziq;

TEST(CAudioWrapper, UnboundCoreAnswersItsInitialValuesAndReleasesNothing)
{
    CAudioWrapperOffline core;
    EXPECT_EQ(core.getRootObject(), nullptr);
    EXPECT_EQ(core.getInputChannelCount(), 1);
    EXPECT_EQ(core.getOutputChannelCount(), 1);
    EXPECT_EQ(core.getSidechainChannelCount(), 0);
    EXPECT_EQ(core.getSampleRate(), CAudioEnv::DefaultSampleRate);
    EXPECT_TRUE(core.isIOConfigChanged);
    EXPECT_FALSE(core.isHostNotifyEnabled);
    EXPECT_EQ(core.findHostIndex(nullptr, 0, 0), -1);
    // The queue has its room only once init made it.
    EXPECT_FALSE(core.addExtEvent({0, CAudioWrapper::CExtEvent::TypeMIDI, 0, 0.0}));
    core.beginParamEdit(nullptr, 0, 0);
    EXPECT_EQ(core.editBracketCount, 0);
    EXPECT_FALSE(core.setHostWindowSize(100, 100));
}

TEST(CAudioWrapper, EventOrderComparesOffsetsWithoutOverflow)
{
    using Event = CAudioWrapper::CExtEvent;
    struct Case {
        int a, b, sign;
    };
    for (Case const& c : {Case{0, 100, -1}, Case{100, 0, 1}, Case{7, 7, 0}, Case{INT_MIN, INT_MAX, -1},
                          Case{INT_MAX, INT_MIN, 1}, Case{-1, INT_MAX, -1}}) {
        Event const a{c.a, 0, 0, 0.0};
        Event const b{c.b, 0, 0, 0.0};
        int const r = ExtEventsSortFnAscend(&a, &b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
}
