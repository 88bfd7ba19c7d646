#pragma once
// What the editor's interface client hands the visualisation messages to:
// the editor's visualisation exchange, while it lives.
#include "Core/Memory/CCheckedObject.h"

namespace ziq {

class CInputStream;

class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    ~CAudioInterfaceVizProcessor() override = default;
    virtual void startViz() = 0;
    virtual void stopViz() = 0;
    virtual void clearViz() = 0;
    // Each reads the rest of the current message from the stream.
    virtual long onVizData(CInputStream& stream) = 0;
    virtual long onExportSlotNames(CInputStream& stream) = 0;
    // Polls per second.
    virtual double getVizFPS() const = 0;
};

} // namespace ziq
