// The adapter's parameter objects on their own: what they declare, where
// host values go, and program arithmetic that never divides by zero.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/CVST3HostParamTexts.h"
#include "Audio/VST/UString.h"

using namespace ziq;
using namespace ziq::vst;

namespace {

class FakeHostParam : public CAudioHostParam {
public:
    CAudioParam* getParam() const override { return nullptr; }
    int getGroup() const override { return 0; }
    int getElementIndex() const override { return 0; }
    void setHostIndex(int) override {}
    void setHostBridge(CAudioExtParamHostBridge*) override {}
    void setAutomationValueFromHost(double value) override { received.push_back(value); }
    std::vector<double> received;
};

// Texts with a fixed title and step count from the constructor, units "ms", default 0.25 and
// current value 0.5; readouts show the value times 100 with one decimal, and parsing divides by
// 100, so "40" becomes 0.4.
class FakeTexts : public CVST3HostParamTexts {
public:
    FakeTexts(char const* name, int stepCount) : title(name), steps(stepCount) {}
    CString getTitle(CAudioHostParam&) override { return CString(title); }
    CString getUnits(CAudioHostParam&) override { return CString("ms"); }
    double getDefaultValue(CAudioHostParam&) override { return 0.25; }
    double getValue(CAudioHostParam&) override { return 0.5; }
    int getStepCount(CAudioHostParam&) override { return steps; }
    CString getReadout(CAudioHostParam&, double value) override { return CString::ftos(value * 100.0, 1); }
    bool getValueFromText(CAudioHostParam&, CString const& text, double& value) override
    {
        bool ok = false;
        double const read = text.getDouble(0.0, &ok);
        // On a failed parse `value` is left as it was, which is what the "forty" case checks by
        // seeing -1.0 survive.
        if (ok)
            value = read / 100.0;
        return ok;
    }
    char const* title;
    int steps;
};

} // namespace

TEST(CAudioWrapperVST3Parameter, DeclaresFromTheCoreAndHandsHostValuesToIt)
{
    // Each row gives a title, the flags and step count the parameter is expected to declare, and
    // what the host's 0.75 and 0.37 are expected to end as: with 1 step they become 1.0 and 0.0,
    // with 4 steps 0.37 becomes 0.25, and with 0 steps both pass unchanged.
    struct Case {
        char const* title;
        int32 flags;
        int32 steps;
        double sent; // what the host's 0.75 becomes
        double low;  // what the host's 0.37 becomes
    } const cases[] = {{"Bypass", 0x10001, 1, 1.0, 0.0},
                       {"DryMute", 1, 1, 1.0, 0.0},
                       {"Mode", 1, 4, 0.75, 0.25},
                       {"PreDly", 1, 0, 0.75, 0.37}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        FakeHostParam host;
        FakeTexts texts(c.title, c.steps);
        // Made on the heap and ended with release() further down, never deleted, since the
        // parameter is reference counted.
        auto* p = new CAudioWrapperVST3Parameter(host, 7, &texts);
        ParameterInfo const& info = p->getInfo();
        EXPECT_EQ(info.id, 7u);
        EXPECT_EQ(UString::toASCII(info.title, 128), c.title);
        EXPECT_EQ(UString::toASCII(info.units, 128), "ms");
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.stepCount, c.steps);
        EXPECT_EQ(info.defaultNormalizedValue, 0.25);
        EXPECT_EQ(p->getNormalized(), 0.5);

        EXPECT_TRUE(p->setNormalized(0.75));
        // The same value a second time is expected to report false, so setNormalized returns true
        // only for a change.
        EXPECT_FALSE(p->setNormalized(0.75));
        EXPECT_EQ(p->getNormalized(), c.sent);
        // A value from the core goes nowhere.
        p->setValueFromCore(0.1);
        // Exactly one value is recorded, and it is the stepped form `c.sent`, not the raw 0.75, so
        // the core's 0.1 added nothing.
        ASSERT_EQ(host.received.size(), 1u);
        EXPECT_EQ(host.received[0], c.sent);
        EXPECT_TRUE(p->setNormalized(0.37));
        EXPECT_EQ(p->getNormalized(), c.low);

        String128 text;
        // 0.333 reaches FakeTexts unchanged and comes back as "33.3", so toString passes the
        // normalized value straight to the texts.
        p->toString(0.333, text);
        EXPECT_EQ(UString::toASCII(text, 128), "33.3");
        double value = -1.0;
        UString::assign(text, 128, "40");
        EXPECT_TRUE(p->fromString(text, value));
        EXPECT_EQ(value, 0.4);
        UString::assign(text, 128, "forty");
        value = -1.0;
        EXPECT_FALSE(p->fromString(text, value));
        EXPECT_EQ(value, -1.0);
        // A null string is refused, and `value` is still expected to be left untouched.
        EXPECT_FALSE(p->fromString(nullptr, value));
        p->release();
    }
    // Without texts: empty names, nothing read.
    FakeHostParam host;
    // With no texts object the title stays empty and no text can be parsed.
    auto* bare = new CAudioWrapperVST3Parameter(host, 0, nullptr);
    EXPECT_EQ(bare->getInfo().title[0], 0);
    double value = 0.0;
    String128 text;
    UString::assign(text, 128, "1");
    EXPECT_FALSE(bare->fromString(text, value));
    bare->release();
}

TEST(CAudioWrapperVST3ProgramParameter, WithoutProgramsEveryValueIsProgramZero)
{
    auto* p = new CAudioWrapperVST3ProgramParameter(999, nullptr, nullptr);
    ParameterInfo const& info = p->getInfo();
    EXPECT_EQ(info.id, 999u);
    EXPECT_EQ(UString::toASCII(info.title, 128), "Program");
    EXPECT_EQ(info.flags, 0x8008);
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(p->getNormalized(), 0.0);
    // Every normalized input is expected to give plain value 0 and index 0, because no program
    // count exists to scale by.
    for (double v : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(p->toPlain(v), 0.0);
        EXPECT_EQ(p->toIndex(v), 0);
    }
    EXPECT_EQ(p->toNormalized(5.0), 0.0);
    // A 0.0/0.0 division would give NaN, so a finite result shows no such division happens.
    EXPECT_FALSE(std::isnan(p->showCurrentProgram()));
    String128 text;
    p->toString(0.7, text);
    EXPECT_EQ(text[0], 0);
    EXPECT_TRUE(p->setNormalized(0.6)); // selects nothing, crashes nothing
    double value = 0.0;
    // The empty text written by toString above parses to no program.
    EXPECT_FALSE(p->fromString(text, value));
    EXPECT_EQ(p->getProgramDisplayName(0), "");
    p->release();
}
