// Windows as a group: modal blocking, the nested event loop, the start of a
// confirmed close and the hand-over of open requests.
#include "Core/App/CConsole.h"
#include "Core/Objects/CObjectCreate.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Platform/CPlatEventPump.h"
#include "UI/Views/CView.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziq {

namespace {

// The lookup error a missing child gives, in place of a call on nothing.
long missingChild(CObject const& owner, char const* path)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, owner.getFullName(),
                           "@ziqstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                           CString(path), owner.buildObjectName(CString(path)));
}

// Sets the flag for one dispatch and clears it on every way out.
class CProcessingEvents {
public:
    CProcessingEvents()
    {
        CSyncKeeper keep(CWindowSharedData::WinSharedDatasSync);
        CWindowSharedData::IsProcessingEvents = true;
    }
    ~CProcessingEvents()
    {
        CSyncKeeper keep(CWindowSharedData::WinSharedDatasSync);
        CWindowSharedData::IsProcessingEvents = false;
    }
    CProcessingEvents(CProcessingEvents const&) = delete;
    CProcessingEvents& operator=(CProcessingEvents const&) = delete;
};

// One registered window: its renderer, or null after the entry's lookup
// error was logged. A stale entry must not stop the others.
CWindowRenderer* resolveRegistered(CWindowSharedData& shared, CString const& path)
{
    cptr<CWindowRenderer*> window;
    if (long err = shared.findObjectChecked(window, path)) {
        CString text;
        isError(err, text, false);
        CConsole::logLine(shared.getFullName(), "Registered window skipped: %s", text.trim().convertToASCII().c_str());
        return nullptr;
    }
    return window.get();
}

} // namespace

long CWindowSharedData::updateModalWindowBlocking()
{
    CStructArray<CString, 32> roots;
    CString modalRoot;
    for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
        CWindowRenderer* window = resolveRegistered(*this, registeredWindows[i]);
        CObject* root = window ? window->getRootView() : nullptr;
        if (!root)
            continue;
        roots.add(root->getFullName());
        if (root->getBoolAttribute("is-modal-window"))
            modalRoot = root->getFullName();
    }
    // Looked up again before each change: an attribute's handler may
    // release windows.
    for (int i = 0; i < roots.getItemCount(); ++i) {
        CObject* root = findObjectInternal(roots[i]);
        if (!root)
            continue;
        int const blocked = !modalRoot.isEmpty() && !root->descendsFromOrEqual(modalRoot) ? 1 : 0;
        if (long err = root->setAttribute("is-blocked", blocked, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (modalRoot.isEmpty())
        return 0;
    if (long err = setHintView(nullptr, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setHoverView(nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

bool CWindowSharedData::processApplicationEvents(bool wait, int count)
{
    {
        CSyncKeeper keep(WinSharedDatasSync);
        // A call further out is dispatching: pumping here would run events
        // inside one another's handlers.
        if (IsProcessingEvents)
            return true;
    }
    CPlatEventPump* pump = CPlatEventPump::get();
    for (int i = 0; i < count; ++i) {
        bool const isWaiting = wait && i == 0;
        bool dispatched;
        {
            CProcessingEvents processing;
            dispatched = pump->dispatchNext(isWaiting);
        }
        if (!dispatched) {
            if (isWaiting)
                return false;
            break;
        }
    }
    CSyncKeeper keep(WinSharedDatasSync);
    for (int i = 0; i < WinSharedDatas.getItemCount(); ++i) {
        CWindowSharedData* shared = WinSharedDatas[i];
        bool hasOpenWindow = false;
        for (int k = 0; k < shared->registeredWindows.getItemCount() && !hasOpenWindow; ++k) {
            auto* window = dynamic_cast<CWindowRenderer*>(shared->findObjectInternal(shared->registeredWindows[k]));
            hasOpenWindow = window && !window->isClosePending;
        }
        if (!hasOpenWindow)
            return false;
    }
    return true;
}

long CWindowSharedData::prepareCloseWindow(CWindowRenderer* window)
{
    if (!window)
        return 0;
    CWindowCloser* closer = windowCloser.get();
    if (!closer)
        return ZIQ_PASS_OBJECT_ERROR(missingChild(*this, ".window-closer"));
    CObject* closingRoot = window->getRootView();
    if (!closingRoot)
        return 0;
    CString const rootName = closingRoot->getFullName();
    int const queueId = closer->startNewQueue(window->getFullName());
    // Modal windows first, then the others, each last registered first.
    for (bool const isModalPass : {true, false}) {
        for (int i = registeredWindows.getItemCount() - 1; i >= 0; --i) {
            CWindowRenderer* listed = resolveRegistered(*this, registeredWindows[i]);
            CObject* root = listed ? listed->getRootView() : nullptr;
            if (!root || !root->descendsFromOrEqual(rootName))
                continue;
            if (root->getBoolAttribute("is-modal-window") == isModalPass)
                closer->addWindow(queueId, root->getFullName());
        }
    }
    if (long err = closer->runQueue(queueId))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowSharedData::openWindowDelayed(CString const& parentPath, CString const& windowTag,
                                          CString const& windowName, CAttributeMap const& windowParams,
                                          CString const& waitObjectPath, bool isShowError)
{
    CWindowOpener* opener = windowOpener.get();
    if (!opener)
        return ZIQ_PASS_OBJECT_ERROR(missingChild(*this, ".window-opener"));
    if (long err =
            opener->openWindowDelayed(parentPath, windowTag, windowName, windowParams, waitObjectPath, isShowError))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
