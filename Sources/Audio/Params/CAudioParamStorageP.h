#pragma once
// A process's copy of one parameter's values: a storage kept current by the
// changes delivered to the process, and the parameter it follows.
#include "Audio/Params/CAudioParamStorage.h"

namespace ziq {

class CAudioParam;

class CAudioParamStorageP : public CAudioParamStorage {
public:
    // The parameter followed (for a constant slot, the slot's key); null
    // while nothing is attached.
    CAudioParam* param = nullptr;

    ~CAudioParamStorageP() { clear(); }
};

} // namespace ziq
