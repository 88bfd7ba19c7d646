#pragma once
// The reverb's module kind ("audio:modQXReverb"): a process definition that
// makes reverb processes, and the class registry's create and handler
// functions for it.
#include "Audio/Graph/CAudioProcessDefBase.h"

namespace ziq {

class CObjectHandlers;

class CModQXReverbDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modQXReverb";

    ~CModQXReverbDef() override = default;

    // A new reverb process with no operators yet; the factory names, binds
    // and initialises it.
    CAudioProcessBase* createProcessObject() const override;
};

// A new, empty definition of the kind.
CObject* CModQXReverb_create();
// The kind's handlers: only the one every object has.
void CModQXReverb_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
