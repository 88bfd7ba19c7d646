/*
 * Reads the entries under its ".plugins" child into items once, in initChilds, and then shows one
 * entry at a time by copying its fields into three attributes of this view. The sel-next and
 * sel-prev events both go through selectNextPlugin, which moves currentIndex and republishes the
 * fields. initChilds primes the index to -1 so that its first step lands on entry 0.
 */
#include "UI/Controls/Info/CPluginInfoList.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

CPluginInfoList::~CPluginInfoList() = default;

CObject* CPluginInfoList::create()
{
    return new CPluginInfoList;
}

void CPluginInfoList::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::SelNext, &_onSelNext);
    handlers.regEvent(CControlEvents::SelPrev, &_onSelPrev);
}

long CPluginInfoList::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    cptr<CObject*> plugins;
    if (long err = findObjectChecked(plugins, ".plugins"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Cleared so that a repeated initChilds rebuilds the list instead of appending a second copy.
    items.clear();
    for (int i = 0; i < plugins->getChildCount(); ++i) {
        CObject const* child = plugins->getChild(i);
        CPluginInfoStruct& item = items.add();
        item.text = child->getStringAttribute("text");
        item.title = child->getStringAttribute("title");
        item.url = child->getStringAttribute("url");
    }
    if (items.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPluginInfoList_initChilds_NoPlugins No plugins on the plugin info list.");
    // The -1 here plus the step of 1 below selects entry 0.
    currentIndex = -1;
    if (long err = selectNextPlugin(1))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPluginInfoList::selectNextPlugin(int step)
{
    int const count = items.getItemCount();
    // An empty list leaves currentIndex and the published attributes untouched.
    if (count == 0)
        return 0;
    currentIndex += step;
    // Wrap-around for the single steps the handlers pass: with 3 entries, 2 + 1 = 3 becomes 0, and
    // 0 - 1 = -1 becomes 2.
    if (currentIndex < 0)
        currentIndex = count - 1;
    if (currentIndex >= count)
        currentIndex = 0;
    CPluginInfoStruct const& item = items[currentIndex];
    // Item texts are document data; set as they stand.
    if (long err = setAttributeLiteral("current-text", item.text, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributeLiteral("current-title", item.title, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributeLiteral("current-url", item.url, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPluginInfoList::onSelNext()
{
    return selectNextPlugin(1);
}

long CPluginInfoList::onSelPrev()
{
    return selectNextPlugin(-1);
}

long CPluginInfoList::_onSelNext(CObject* object)
{
    if (long err = static_cast<CPluginInfoList*>(object)->onSelNext())
        return createErrorCode(err, "Sources/UI/Controls/Info/CPluginInfoList", 39, CString());
    return 0;
}

long CPluginInfoList::_onSelPrev(CObject* object)
{
    if (long err = static_cast<CPluginInfoList*>(object)->onSelPrev())
        return createErrorCode(err, "Sources/UI/Controls/Info/CPluginInfoList", 47, CString());
    return 0;
}

} // namespace ziq
