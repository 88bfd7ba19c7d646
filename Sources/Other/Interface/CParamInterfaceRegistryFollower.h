#pragma once
// The bookkeeping every editor object that follows a parameter registry
// keeps: its listener id for the requests it sends, and the registry's id,
// bank names and current program as last reported. Follow on set-up,
// unfollow on release; a second release sends nothing again.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CParamInterfaceListener.h"

namespace ziq {

class CParamInterfaceClient;

class CParamInterfaceRegistryFollower : public CParamInterfaceRegistryListener {
public:
    int32_t registryListenerId = -1;               // -1: not listening to a registry
    CString registryId;                            // prefix of the presets the registry makes
    CStructArray<CString, 32> factoryPresetNames;  // "id:name"
    CStructArray<CString, 32> sessionProgramNames; // "id:name"
    int32_t currentProgram = -1;                   // the session bank's; -1 before its first update

    // Listens to `registry` (nothing when empty). Without a client the
    // owner's log says so, "No interface client 'NAME': <consequence>",
    // unless consequence is null.
    void followRegistry(CParamInterfaceClient* client, CString const& registry, CString const& owner,
                        CString const& clientName, char const* consequence);
    void unfollowRegistry(CParamInterfaceClient* client);
    // The client while listening, else null.
    template <class Client>
    Client* listeningClient(Client* client) const
    {
        return registryListenerId == -1 ? nullptr : client;
    }

    void onRegistryAttach() override {}
    // Keeps the names, then tells onRegistryNamesChange.
    void onRegistryChange(bool isFactory, CString const& id, CStructArray<CString, 32> const& names,
                          int current) override;

protected:
    virtual void onRegistryNamesChange() {}
};

} // namespace ziq
