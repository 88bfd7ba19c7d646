#pragma once
// Bypass states ("audio:process-bypass-state"): a condition on one parameter,
// optionally together with a second one, tested by value or by a range of
// steps. While it holds, a composite process leaves the children and links
// that name the state out of its active graph. The definition is read from
// the documents; the record is made and fed by the composite.
#include <cstdint>

#include "Audio/Params/CAudioParamStorageP.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CRange.h"

namespace ziq {

class CAudioParamChangeData;

class CAudioProcessBypassStateDef : public CObject {
public:
    static constexpr char const* Tag = "audio:process-bypass-state";
    // How far a value may be from the compared value and still match.
    static constexpr double ValueTolerance = 0.1;

    using CRange = ziq::CRange;

    int32_t id = 0;
    // Path of the tested parameter, relative to the composite; the
    // attribute's own text, never null.
    CString const* paramName = &CString::EmptyString;
    double value = 0.0; // read only when "range" is empty
    CRange range;
    CString const* andParamName = &CString::EmptyString; // empty: no second parameter
    double andValue = 0.0;                               // read only when "and-range" is empty
    CRange andRange;
    bool isInverted = false;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    bool hasAndParam() const { return !andParamName->isEmpty(); }

private:
    // One side's test: the range when its text is not empty, else the value.
    long readTest(char const* rangeName, char const* valueName, CRange& r, double& v, char const* message);
};

class CAudioProcessBypassState {
public:
    int32_t groupIndex = 0;                           // the composite's channel group
    CAudioProcessBypassStateDef const* def = nullptr; // not owned
    CAudioParamStorageP param;                        // copy of the tested parameter
    CAudioParamStorageP andParam;                     // of the second one; no parameter without one

    // Applies a change of the tested parameter (false) or of the second one.
    void update(CAudioParamChangeData const& change, bool isAndParam);
    // Whether the condition holds for this element (the composite's stack
    // index). Before any change a copy reads 0.0.
    bool isEnabled(int element) const;
};

} // namespace ziq
