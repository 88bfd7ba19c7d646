#pragma once
// The record that marks an object as a run-time template.
#include "Core/CObject.h"

namespace ziq {

class CObject::CTemplateData : public CCheckedObject {
public:
    ~CTemplateData() override = default;
};

} // namespace ziq
