#pragma once
// What an editor view implements to receive visualisation records through
// the editor's visualisation exchange.
#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioVizData;

class CVizListener : public CCheckedObject {
public:
    ~CVizListener() override = default;
    // No data came for a while, or the audio side asked editors to clear.
    virtual void onClear() = 0;
    // The record stays the exchange's: valid only during the call.
    virtual void onData(CString const& name, CAudioVizData* record) = 0;
};

} // namespace ziq
