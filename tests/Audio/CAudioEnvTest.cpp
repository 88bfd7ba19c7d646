/*
 * Checks the audio environment: building it by tag with its starting values, a sample-rate setter
 * that reports only real changes, and how module seeds are mixed and handed out from a shared
 * counter.
 */
#include "Audio/CAudioEnv.h"

#include <gtest/gtest.h>

#include "../Core/ObjectTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioEnv;

class CAudioEnvTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // Registers the class under its tag so that build() below can make it by tag alone.
        ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
    }
};

TEST_F(CAudioEnvTest, MadeByTagWithItsStartingValues)
{
    ziq::CObject* root = makeRoot();
    ziq::CObject* plugin = build(root, "plugin", "core:object");
    auto* env = dynamic_cast<CAudioEnv*>(build(plugin, "audio-env", CAudioEnv::Tag));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getTag(), ziq::CString(CAudioEnv::Tag));
    EXPECT_EQ(narrow(env->getFullName()), "plugin.audio-env");
    EXPECT_GE(env->getState(), ziq::CObject::StateInitDone);
    EXPECT_EQ(env->sampleRate, 44100.0);
    EXPECT_EQ(env->latency, 0);
    EXPECT_EQ(env->songTime, 0.0);
    EXPECT_FALSE(env->isProcessing);
    EXPECT_FALSE(env->spinLock.isLocked());
}

TEST_F(CAudioEnvTest, SampleRateChangesOnlyWhenItDiffers)
{
    CAudioEnv env;
    // The setter answers whether the rate changed: 44100 is already the starting rate, so false,
    // then 48000 gives true once.
    EXPECT_FALSE(env.setSampleRate(44100.0));
    EXPECT_TRUE(env.setSampleRate(48000.0));
    EXPECT_EQ(env.sampleRate, 48000.0);
    EXPECT_FALSE(env.setSampleRate(48000.0));
    EXPECT_FALSE(env.spinLock.isLocked());
}

TEST(CAudioEnvSeed, ModulesTakeConsecutiveSeeds)
{
    uint32_t first = CAudioEnv::takeSeed();
    uint32_t second = CAudioEnv::takeSeed();
    EXPECT_EQ(second, first + 1);
    // Each take advances the shared counter by one.
    EXPECT_EQ(CAudioEnv::rndinit.load(), first + 2);
}

TEST(CAudioEnvSeed, LoadTimeSeedMixesTimeOfDayAndAnAddress)
{
    struct Case {
        long long seconds, micros;
        uintptr_t address;
        uint32_t seed;
    } cases[] = {
        {1234, 567, 0, 234000567u},
        {1999, 999999, 0, 999999999u},
        {5000, 0, 0xFFu, 0xFFu},
        {1765712345, 250000, 0x7FFD12345678ull, (345u * 1000000u + 250000u) ^ 0x12345678u},
    };
    // The expected seeds are the seconds modulo 1000 in millions plus the microseconds, XORed with
    // the address's low 32 bits: 1234 s and 567 us give 234000567.
    for (auto const& c : cases)
        EXPECT_EQ(CAudioEnv::makeSeed(c.seconds, c.micros, c.address), c.seed) << c.seconds;
}

} // namespace
} // namespace ziqtest
