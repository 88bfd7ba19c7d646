/*
 * Keeps an editor object's link to a parameter registry. followRegistry listens through the
 * client, unfollowRegistry stops listening and resets the id, and onRegistryChange stores the
 * names that arrive, then calls the onRegistryNamesChange hook.
 */
#include "Other/Interface/CParamInterfaceRegistryFollower.h"

#include "Core/App/CConsole.h"
#include "Other/Interface/CParamInterfaceClient.h"

namespace ziq {

void CParamInterfaceRegistryFollower::followRegistry(CParamInterfaceClient* client, CString const& registry,
                                                     CString const& owner, CString const& clientName,
                                                     char const* consequence)
{
    if (registry.isEmpty())
        return;
    if (client)
        client->listenRegistry(registry, this, registryListenerId);
    else if (consequence)
        CConsole::logLine(owner, "No interface client '%s': %s", clientName.convertToASCII().c_str(), consequence);
}

void CParamInterfaceRegistryFollower::unfollowRegistry(CParamInterfaceClient* client)
{
    // Only sends an unlisten while an id is held, which makes a second unfollow do nothing.
    if (registryListenerId != -1 && client)
        client->unlistenRegistry(registryListenerId);
    // The id is reset even when there is no client, so the follower then counts as not listening.
    registryListenerId = -1;
}

void CParamInterfaceRegistryFollower::onRegistryChange(bool isFactory, CString const& id,
                                                       CStructArray<CString, 32> const& names, int current)
{
    registryId = id;
    // A factory update replaces only the factory names; the current program belongs to the session
    // bank and is taken only from its updates.
    if (isFactory) {
        factoryPresetNames = names;
    } else {
        sessionProgramNames = names;
        currentProgram = current;
    }
    onRegistryNamesChange();
}

} // namespace ziq
