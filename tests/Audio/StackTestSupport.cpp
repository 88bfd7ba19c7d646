/*
 * Test processes for the audio stack. CTestLeaf copies each input channel to its output,
 * multiplied by a scale and shifted by an offset taken from its definition's attributes and an
 * optional gain parameter, and can be told to fail init for one group. CTestChain builds the first
 * process definition among its children as an inner process, routes its input 0 into it and
 * publishes that child's output as its own.
 */
#include "StackTestSupport.h"

#include "Audio/Params/CAudioEvent.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziqtest {

long CTestLeaf::init()
{
    if (groupIndex == failGroup)
        return ziq::createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(), "Test copy refuses group %1.",
                                    ziq::CString::itos(groupIndex));
    // An empty "gain-param" attribute leaves gain unattached, and scale then ignores it.
    const ziq::CString& param = def->getStringAttribute(ziq::CString("gain-param"));
    if (!param.isEmpty())
        attachParamByName(ziq::CAudioProcessDefBase::expandParamName(param, getName()), gain, false, false);
    return 0;
}

void CTestLeaf::update()
{
    // Queued changes to the gain parameter are applied and the queue cleared on each update,
    // before the early return.
    for (auto* item = events.getFirst(); item; item = item->next)
        if (item->event->param == gain.param)
            gain.setElements(item->event->change);
    events.clear();
    if (!isInputConfigChanged)
        return;
    seenChannels.clear();
    CAudioBlock config[MaxChannels];
    for (int k = 0; k < mainInput->channelCount; ++k) {
        config[k].channel = mainInput->channels[k].channel;
        config[k].channelGroup = mainInput->channels[k].channelGroup;
        config[k].latency = inputLatency;
        seenChannels.push_back(mainInput->channels[k].channel);
    }
    setOutputConfig(inputSampleRate, config, mainInput->channelCount);
}

double CTestLeaf::scale() const
{
    double s = def->getDoubleAttribute(ziq::CString("scale"));
    // A scale of zero is taken as 1, so the block passes unscaled.
    if (s == 0)
        s = 1;
    if (gain.param && gain.isInfoSet) {
        // A single-group parameter is read at group 0; each stack level reads its own element,
        // defaulting to 1.0.
        const int g = gain.info.isSingleGroup ? 0 : groupIndex;
        s *= gain.getElementValue(g, stackIndex * gain.info.elementSize, 1.0);
    }
    return s;
}

double CTestLeaf::offset() const
{
    if (def->getBoolAttribute(ziq::CString("offset-by-level")))
        return stackIndex + 1;
    return def->getDoubleAttribute(ziq::CString("offset"));
}

void CTestLeaf::process()
{
    acquireInputData();
    const double s = scale();
    const double o = offset();
    for (int k = 0; k < mainInput->channelCount; ++k) {
        const CAudioBlock* in = mainInput->channelBlocks[k];
        dspblk b = blockManager->allocateBlock(blockLength);
        for (int i = 0; i < blockLength; ++i)
            b.getData()[i] = (in && in->data.getData() ? in->data.getData()[i] : 0.0) * s + o;
        publishOutputBlock(mainInput->channels[k].channel, b, true);
    }
    releaseInputData();
}

long CTestChain::init()
{
    const ziq::CAudioProcessDefBase* innerDef = nullptr;
    for (int i = 0; i < def->getChildCount() && !innerDef; ++i)
        innerDef = dynamic_cast<const ziq::CAudioProcessDefBase*>(def->getChild(i));
    // With no child process definition, init succeeds and the chain has no inner process.
    if (!innerDef)
        return 0;
    innerName = getName() + "." + innerDef->getFiledBaseName();
    if (long err = innerDef->createProcess(inner, &innerName, env, groupIndex, stackIndex, blockManager, false, false))
        return ziq::createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    addInputRoute(0, inner.get(), 0);
    return attachChildOutput(inner.get());
}

} // namespace ziqtest
