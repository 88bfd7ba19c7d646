/*
 * Passes its main input through. update rebuilds the output configuration from the input channels'
 * ids, groups and latencies after an input change. process publishes each input channel's block
 * under the same channel id, or an empty block for a channel without one.
 */
#include "Audio/Processes/CModNode.h"

namespace ziq {

CModNode::~CModNode() = default;

void CModNode::update()
{
    // Without an input change, the output configuration stays as it was.
    if (!isInputConfigChanged)
        return;
    CAudioBlock config[MaxChannels];
    const int count = mainInput->channelCount;
    for (int k = 0; k < count; ++k) {
        config[k].channel = mainInput->channels[k].channel;
        config[k].channelGroup = mainInput->channels[k].channelGroup;
        config[k].latency = mainInput->channels[k].latency;
    }
    setOutputConfig(inputSampleRate, config, count);
}

void CModNode::process()
{
    acquireInputData();
    for (int k = 0; k < mainInput->channelCount; ++k) {
        const CAudioBlock* b = mainInput->channelBlocks[k];
        publishOutputBlock(mainInput->channels[k].channel, b ? b->data : dspblk(), false);
    }
    releaseInputData();
}

CAudioProcessBase* CModNodeDef::createProcessObject() const
{
    return new CModNode();
}

CObject* CModNode_create()
{
    return new CModNodeDef();
}

void CModNode_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
