// The reverb of the product's shared document: its definition makes a
// reverb process whose slots, left to their own definitions (no parameter
// collector), read the reverb's own default values in the units it computes
// with.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Processes/CModQXReverb.h"
#include "Audio/Processes/CModQXReverbDef.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Core/Memory/CPtrKeeper.h"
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
