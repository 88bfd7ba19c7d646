#pragma once
// A slot binding ("audio:param-alloc"): one numbered process slot bound to a
// parameter name relative to the process, with the slot's options. Process
// definitions collect them; the processes made from a definition read them.
#include <cstdint>

#include "Core/Objects/CObject.h"

namespace ziq {

class CAudioParamAllocDef : public CObject {
public:
    static constexpr int MaxIndex = 1023;
    static constexpr char const* Tag = "audio:param-alloc";

    // The text of "param-name" as the attribute holds it (the shared empty
    // string when absent); never null.
    CString const* paramName = &CString::EmptyString;
    int32_t index = 0; // 0 or more once init succeeded
    bool useAllGroups = false;
    bool useAllElements = false;
    bool isSmoothUpdate = false;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
};

} // namespace ziq
