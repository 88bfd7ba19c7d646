#pragma once
// The parameters of a controller in the order they were added, found by
// position or by id. The container owns one reference to each.
#include "Audio/VST/Parameter.h"
#include "Core/Containers/CArray.h"

namespace ziq::vst {

class ParameterContainer {
public:
    ParameterContainer() = default;
    ~ParameterContainer();
    ParameterContainer(ParameterContainer const&) = delete;
    ParameterContainer& operator=(ParameterContainer const&) = delete;

    // Room for `initialSize` parameters before the first growth.
    void init(int initialSize = 10, int resizeDelta = 100);
    // Takes over the caller's reference. A parameter whose id is already
    // held is refused (released) and null is returned.
    Parameter* addParameter(Parameter* parameter);
    Parameter* getParameter(ParamID id) const;
    Parameter* getParameterByIndex(int index) const;
    int getParameterCount() const { return parameters.getItemCount(); }
    void removeAll();

private:
    CArray<Parameter*, 16> parameters;
};

} // namespace ziq::vst
