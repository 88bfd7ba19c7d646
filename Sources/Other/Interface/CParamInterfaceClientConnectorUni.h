#pragma once
// The client connector for an editor living in the same process as the audio
// side: finds the base connector by path, registers under a running client
// id and passes each request straight to the base connector. The queue's
// drain timer runs from registering until release.
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"

namespace ziq {

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    static constexpr char const* Tag = "other:param-interface-client-connector-uni";

    CParamInterfaceBaseConnectorUni* baseConnector = nullptr; // null until registered
    uint32_t seenAudioDrops = 0;                              // the base connector's count at the last drain

    CParamInterfaceClientConnectorUni() = default;
    ~CParamInterfaceClientConnectorUni() override = default;

    static CObject* create();

    // Finds the base connector ("base-connector", from the audio instance's
    // root when the root's "BaseConnectorRootPtr" names one) and registers.
    long init() override;
    void performRelease() override;
    bool sendDataToBase(CParamMessageBuffer& data) override;
    void onBaseConnectorGone() override { baseConnector = nullptr; }
    bool takeAudioSideDrops() override;
};

} // namespace ziq
