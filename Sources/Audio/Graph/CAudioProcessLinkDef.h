#pragma once
// A process link ("audio:process-link") of a composite definition: from an
// output port of a child (or an input port of the composite, "*") to an
// input port of a child (or the composite's output, "*"), present always
// (state -1) or only while a link state has its state id, and left out
// while one of its bypass states is in force.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CAudioProcessLinkDef : public CObject {
public:
    static constexpr int MaxPortNumber = 255;
    static constexpr char const* Tag = "audio:process-link";
    // The composite's own input ("src") or output ("dst").
    static constexpr char const* OwnEndpoint = "*";

    int32_t stateId = -1; // -1: always present
    CArray<int32_t> bypassStateIds;
    CString srcName;
    int32_t srcPort = 0;
    CString dstName;
    int32_t dstPort = 0;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    bool isFromInput() const { return srcName == OwnEndpoint; }
    bool isToOutput() const { return dstName == OwnEndpoint; }

private:
    // "name" or "name/port" into a name and a port of 0 or more.
    long parseEndpoint(char const* attribute, CString& name, int32_t& port, char const* portMessage,
                       char const* nameMessage);
};

} // namespace ziq
