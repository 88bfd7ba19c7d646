#include "Audio/VST/ParameterContainer.h"

namespace ziq::vst {

ParameterContainer::~ParameterContainer()
{
    removeAll();
}

void ParameterContainer::init(int /*initialSize*/, int /*resizeDelta*/)
{
    // The array grows by itself; a host sees nothing of its steps.
}

Parameter* ParameterContainer::addParameter(Parameter* parameter)
{
    if (!parameter)
        return nullptr;
    if (getParameter(parameter->getId())) {
        parameter->release();
        return nullptr;
    }
    parameters.add(parameter);
    return parameter;
}

Parameter* ParameterContainer::getParameter(ParamID id) const
{
    // A handful of parameters: a scan is as quick as a map and never allocates.
    for (int i = 0; i < parameters.getItemCount(); ++i) {
        if (parameters[i]->getId() == id)
            return parameters[i];
    }
    return nullptr;
}

Parameter* ParameterContainer::getParameterByIndex(int index) const
{
    if (index < 0 || index >= parameters.getItemCount())
        return nullptr;
    return parameters[index];
}

void ParameterContainer::removeAll()
{
    for (int i = 0; i < parameters.getItemCount(); ++i)
        parameters[i]->release();
    parameters.clear();
}

} // namespace ziq::vst
