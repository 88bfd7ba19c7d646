#pragma once
// Link states: a parameter's value rounded to a whole number, the state a
// composite process chooses its links by. The definition has no class tag
// of its own in the product; the record is made and fed by the composite.
#include <cstdint>

#include "Audio/Params/CAudioParamStorageP.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CAudioParamChangeData;

class CAudioProcessLinkStateDef : public CObject {
public:
    // The full name of the parameter, as the attribute "param" holds it.
    CString const* paramName = &CString::EmptyString;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
};

class CAudioProcessLinkState {
public:
    // The state until the parameter's first value arrives.
    static constexpr int32_t NoState = -99999;

    int32_t groupIndex = 0; // the composite's channel group
    int32_t state = NoState;
    CAudioProcessLinkStateDef const* def = nullptr; // not owned
    CAudioParamStorageP param;                      // attached by the definition's name as written

    // Applies a change of the parameter; true when the state changed.
    bool update(CAudioParamChangeData const& change);
};

// A number of a parameter copy for a group and an element (element size 1):
// group 0 of a single-group parameter and element 0 of a single-element one;
// a missing group or element reads the default of that index, else the first
// default. `noValue` while the copy has no layout (no change reached it).
double readParamCopyValue(CAudioParamStorage const& copy, int group, int element, double noValue);

} // namespace ziq
