#pragma once
// Initialisation and termination, the base of both the component and the
// controller interface.
#include "Audio/VST/FUnknown.h"

namespace ziq::vst {

class IPluginBase : public FUnknown {
public:
    static constexpr InterfaceId iid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

} // namespace ziq::vst
