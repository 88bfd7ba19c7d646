#include "UI/Windows/CWindowSharedData.h"

#include "Core/CConsole.h"
#include "Core/CSystem.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"

namespace ziq {

long CWindowSharedData::openWindowDelayed(CString const& openerName, CString const& windowTag, CString const&,
                                          CAttributeMap const&, CString const&, bool)
{
    CConsole::logLine(getFullName(), "No window opener: %s not opened for %s", windowTag.convertToASCII().c_str(),
                      openerName.convertToASCII().c_str());
    return 0;
}

void CWindowSharedData::registerWindow(CString const& fullName)
{
    for (int i = 0; i < registeredWindows.getItemCount(); ++i)
        if (registeredWindows[i] == fullName)
            return;
    registeredWindows.add(fullName);
}

void CWindowSharedData::unregisterWindow(CString const& fullName)
{
    for (int i = 0; i < registeredWindows.getItemCount(); ++i)
        if (registeredWindows[i] == fullName) {
            registeredWindows.erase(i);
            return;
        }
}

CView* CWindowSharedData::getViewAt(double x, double y, bool isHintLookup)
{
    // Windows are registered as they open, so a later one lies above.
    for (int i = registeredWindows.getItemCount() - 1; i >= 0; --i) {
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(registeredWindows[i]));
        if (!window || window->getBoolAttribute("is-blocked"))
            continue;
        auto* root = dynamic_cast<CViewBasePlacement*>(window->getRootView());
        CSectorMap* map = root ? root->getSectorMap() : nullptr;
        if (!map)
            continue;
        // A window moved since its origin was read would be hit-tested
        // where it no longer is; a failed read keeps the last origin.
        if (long err = window->updateWindowOrigin())
            CSystem::echoErrorCodeInfo(err);
        if (auto* view = dynamic_cast<CView*>(map->getViewAt(x - window->actualX, y - window->actualY, isHintLookup)))
            return view;
    }
    return nullptr;
}

long CWindowSharedData::setHoverView(CView* view)
{
    CString const name = view ? view->getFullName() : CString();
    if (isHoverChanging) {
        // The hover events may move the hover again; the last such request
        // waits until they have all been sent.
        isHoverPending = true;
        pendingHoverView = name;
        return 0;
    }
    isHoverChanging = true;
    long result = changeHoverView(name);
    // Views that keep moving the hover from their hover events would loop
    // for ever; past this many rounds the request is dropped.
    constexpr int MaxPendingRounds = 16;
    for (int round = 0; isHoverPending; ++round) {
        isHoverPending = false;
        if (round == MaxPendingRounds) {
            CConsole::logLine(getFullName(), "Hover change to %s dropped: hover events keep moving the hover",
                              pendingHoverView.convertToASCII().c_str());
            break;
        }
        CString const next = pendingHoverView;
        long err = changeHoverView(next);
        if (!result)
            result = err;
    }
    isHoverChanging = false;
    return result;
}

long CWindowSharedData::changeHoverView(CString const& viewName)
{
    bool const isSame = hoverChain.isEmpty() ? viewName.isEmpty() : hoverChain[0] == viewName;
    if (isSame)
        return 0;
    CStructArray<CString, 32> newChain;
    // A view released meanwhile is no longer under the pointer: none.
    for (auto* v = viewName.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(viewName)); v; v = v->parentView)
        newChain.add(v->getFullName());
    if (newChain.isEmpty() && hoverChain.isEmpty())
        return 0;

    // The views are looked up by name before each event: an event's
    // commands may release views of either chain.
    long first = 0;
    auto send = [&](CString const& name, char const* eventName, bool skipDisabled) {
        auto* v = dynamic_cast<CView*>(findObject(name));
        if (!v || (skipDisabled && v->getIsDisabled()))
            return;
        long err = v->runEvent(eventName);
        if (err && !first)
            first = err;
        else if (err)
            CSystem::echoErrorCodeInfo(err);
    };
    CStructArray<CString, 32> const oldChain = hoverChain;
    hoverChain = newChain;
    for (int i = 0; i < oldChain.getItemCount(); ++i)
        if (newChain.find(oldChain[i]) < 0)
            send(oldChain[i], "mouse-exit", false);
    for (int i = 0; i < newChain.getItemCount(); ++i)
        if (oldChain.find(newChain[i]) < 0)
            send(newChain[i], "mouse-enter", true);
    for (int i = 1; i < newChain.getItemCount(); ++i)
        send(newChain[i], "mouse-top-exit", false);
    return first ? ZIQ_PASS_OBJECT_ERROR(first) : 0;
}

} // namespace ziq
