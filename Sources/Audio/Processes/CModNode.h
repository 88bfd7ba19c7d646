#pragma once
// The node kind ("audio:modNode"): a junction that hands each channel of its
// input port, the sum of every route into it, to every process linked after
// it. Blocks are shared by reference, never copied; no latency is added.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"

namespace ziq {

class CModNode : public CAudioProcessBase {
public:
    ~CModNode() override;
    // After an input change: the outputs become the input channels.
    void update() override;
    void process() override;
};

class CModNodeDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modNode";
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModNode_create();
void CModNode_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
