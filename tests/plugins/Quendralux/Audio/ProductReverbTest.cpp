// The reverb of the product's shared document: its definition makes a
// reverb process whose slots, left to their own definitions (no parameter
// collector), read the reverb's own default values in the units it computes
// with; and its damping heard through the product at rates that cannot hold
// every setting.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Processes/CModQXReverb.h"
#include "Audio/Processes/CModQXReverbDef.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/DecayMeasure.h"
#include "Core/Memory/CPtrKeeper.h"
#include "plugins/Quendralux/ProductCoreFixture.h"
#include "plugins/Quendralux/ProductInstance.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;
using P = CQXReverbParams;

namespace {

CModQXReverbDef* findReverbDef(CObject* object)
{
    if (auto* def = dynamic_cast<CModQXReverbDef*>(object))
        return def;
    for (int i = 0; i < object->getChildCount(); ++i)
        if (CModQXReverbDef* def = findReverbDef(object->getChild(i)))
            return def;
    return nullptr;
}

class ProductReverb : public ziqtest::ProductStarted {};

class ProductReverbDamping : public ziqtest::ProductCore {
protected:
    struct Tail {
        double t60;          // s, over the whole band
        double slopeToLevel; // energy of the sample-to-sample steps over the energy, from 0.2 s on
    };

    // Plate Reverb's wet answer to an impulse at `rate` with High damping at `damphi`.
    Tail render(double rate, double damphi)
    {
        ziqtest::ProductInstance instance;
        EXPECT_EQ(instance.build(), 0);
        instance.core.getParamRegistry()->activateFactoryPreset(4);
        write(instance.core, "plugin.modMain.modQuendralux.damphi", damphi);
        write(instance.core, "plugin.modMain.modQuendralux.drymute", 1.0);
        ziqtest::ProductInstance::Signal in(2, std::vector<double>(size_t(4 * rate), 0.0));
        in[0][0] = in[1][0] = 1.0;
        const ziqtest::ProductInstance::Signal out = instance.renderThroughCore(in, rate, 512);
        double steps = 0, level = 0;
        for (const std::vector<double>& channel : out)
            for (size_t i = size_t(0.2 * rate); i < channel.size(); ++i) {
                steps += (channel[i] - channel[i - 1]) * (channel[i] - channel[i - 1]);
                level += channel[i] * channel[i];
            }
        return {ziqtest::reverberationTime(out[0], out[1], rate, 0), level > 0 ? steps / level : 0};
    }
};

} // namespace

TEST_F(ProductReverb, OwnDefaultsGiveTheDesignedNetwork)
{
    CModQXReverbDef* def = findReverbDef(CObject::SharedObject);
    ASSERT_NE(def, nullptr);
    EXPECT_FALSE(def->isSmoothUpdate);
    EXPECT_EQ(def->paramAllocs.getItemCount(), P::Count);

    CQDLAXContext context;
    const CString name = "plugin.modMain.modQuendralux.modQXReverb";
    CPtrKeeper<CAudioProcessBase*> out;
    ASSERT_EQ(def->createProcess(out, &name, nullptr, 0, 0, context.getBlockManager(0), false, false), 0);
    auto* reverb = dynamic_cast<CModQXReverb*>(out.get());
    ASSERT_NE(reverb, nullptr);

    struct Own {
        P::Index index;
        double value;
    };
    const Own own[] = {
        {P::OpCount, 12},
        {P::VolRamp, std::pow(10.0, -4.0 / 20)},
        {P::DelayRamp, 2.5},
        {P::LenRamp, 2},
        {P::DampLo, 5},
        {P::DampHi, 20000},
        {P::PreDelay, 0.05},
        {P::Space, 0.07},
        {P::Time, 2.5},
        {P::Width, 0.5},
        {P::CrossGain, std::pow(10.0, -18.0 / 20)},
        {P::RampType, 0},
        {P::MakeupGain, 1.0},
    };
    for (const Own& o : own) {
        ASSERT_NE(reverb->params[o.index].storage, nullptr) << int(o.index);
        EXPECT_NEAR(reverb->readParam(o.index), o.value, 1e-9) << int(o.index);
    }

    // The first update at 48 kHz, as the pull runs it on a new input.
    reverb->inputSampleRate = 48000;
    reverb->isInputConfigChanged = true;
    reverb->update();
    const CQXReverbNetwork& net = reverb->network;
    EXPECT_EQ(net.getPairCount(), 12);
    EXPECT_EQ(reverb->network.getOperator(0).getOutputTap().delay, 2400);
    EXPECT_EQ(reverb->network.getOperator(0).getFeedbackTap().delay, 3360);
    EXPECT_NEAR(reverb->network.getOperator(0).getFeedbackTap().gain, std::pow(0.001, 0.07 / 3.75), 1e-12);
    EXPECT_EQ(reverb->outputBlockCount, 2);
}

// The top of High damping is the least damping: where the rate cannot hold
// 21000 Hz it still decays longer and sounds brighter than a setting below
// the Nyquist frequency, never folding back into a darker, shorter tail.
TEST_F(ProductReverbDamping, TheTopSettingDampsLeastAtEveryRate)
{
    struct Case {
        double rate, lower;
    };
    for (Case c : {Case{22050, 10000}, Case{32000, 15000}, Case{44100, 15000}}) {
        SCOPED_TRACE(c.rate);
        const Tail top = render(c.rate, 21000);
        const Tail lower = render(c.rate, c.lower);
        RecordProperty("t60_" + std::to_string(int(c.rate)),
                       std::to_string(top.t60) + " / " + std::to_string(lower.t60));
        RecordProperty("slope_" + std::to_string(int(c.rate)),
                       std::to_string(top.slopeToLevel) + " / " + std::to_string(lower.slopeToLevel));
        EXPECT_GT(top.t60, 0.5);
        EXPECT_GT(top.t60, lower.t60);
        EXPECT_GT(top.slopeToLevel, lower.slopeToLevel);
    }
}
