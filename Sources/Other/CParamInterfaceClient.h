#pragma once
// The editor's end of the protocol, as far as its connector needs it: the
// client id, the connector it sends through, and the reader and lock under
// which the connector runs the audio side's messages on it.
#include <cstdint>

#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CSyncObject.h"
#include "Core/cptr.h"

namespace ziq {

class CParamInterfaceClientConnector;

class CParamInterfaceClient : public CObject {
public:
    int32_t clientId = 0;  // copied from the connector
    cptr<CParamInterfaceClientConnector*> clientConnector;
    CMemoryReader messageReader{nullptr, 0};  // over the message being run
    CSyncObject messageSync;  // held by the connector while a batch runs
    int32_t sampleRateChangeCounter = 0;

    CParamInterfaceClient() = default;
    ~CParamInterfaceClient() override = default;
};

} // namespace ziq
