#pragma once
// Binds a module kind to the terminal machinery: makes the modules and runs
// them block by block. A kind's process derives from
// CAudioProcessTerminal<TheKindsModule> and adds nothing but its destructor.
// Module must derive from CAudioModule and have a `void process()` block step.
#include <type_traits>

#include "Audio/Graph/CAudioProcessTerminalBase.h"

namespace ziq {

template <class Module>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
    static_assert(std::is_base_of_v<CAudioModule, Module>, "a terminal hosts CAudioModule kinds");

public:
    CAudioModule* allocateModule() const override { return new Module(); }

    // One block: the pull (which runs update() when needed), every module of
    // the run sequence, the cross-fade mixes, the hand-over of the output
    // blocks, and the release of the inputs.
    void process() override
    {
        acquireInputData();
        if (blockLength > 0) {
            // Without a fade there is nothing to lend or to take back.
            if (!fadingModules.isEmpty())
                lendMixBlocks();
            for (int i = 0; i < processSeqCount; ++i) {
                CAudioModule* m = processSeq[i];
                m->blockLength = blockLength;
                static_cast<Module*>(m)->process();
            }
            if (!fadingModules.isEmpty() || lentClass >= 0)
                processCrossfades();
            publishModuleBlocks();
        }
        releaseInputData();
    }
};

} // namespace ziq
