/*
 * Base view: owns or borrows a colour table, finds its root and parent views, and hands registered
 * attributes and events to member handlers. init decides colour ownership. A root view, or one
 * without "shared-color", allocates its own CViewColors. Any other view points at the named view's
 * table and sets isSharedColors, so performRelease and the destructor delete only an owned table,
 * and the named view must have run init first. A root view also takes its palette from its
 * "palette" attribute or from "ui.palette" and listens for that palette's updates. On a root view,
 * initChilds runs delayed operations and tells its window the content is ready before the view
 * announces ViewReady.
 */
#include "UI/Views/CView.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

CView::CView() = default;

CView::~CView()
{
    // Normally gone with performRelease; a view deleted without release
    // must not leak its table.
    if (viewColors && !isSharedColors)
        delete viewColors;
    viewColors = nullptr;
}

void CView::registerHandlers(CObjectHandlers& handlers)
{
    CViewBaseCtlEvents::registerHandlers(handlers);
    handlers.regAttribute("brush-set", &_attrBrushSet);
    handlers.regAttribute("color", &_attrColor);
    handlers.regAttribute("image-set", &_attrImageSet);
    handlers.regAttribute("image-set-range", &_attrImageSetRange);
    handlers.regAttribute("is-gradient-animated", &_attrIsGradientAnimated);
    handlers.regAttribute("palette", &_attrPalette);
    handlers.regEvent(CViewEvents::CloseWindow, &_onCloseWindow);
    handlers.regEvent(CViewEvents::DynamicPaletteUpdated, &_onDynamicPaletteUpdated);
    handlers.regEvent(CViewEvents::GradientTimer, &_onGradientTimer);
    handlers.regEvent(CViewEvents::PreCloseWindow, &_onPreCloseWindow);
    handlers.regEvent(CViewEvents::PopupClosed, &_onPopupClosed);
    handlers.regEvent(CViewEvents::PopupCreated, &_onPopupCreated);
    handlers.regEvent(CViewEvents::PopupResult, &_onPopupResult);
    handlers.regEvent(CViewEvents::PopupToggle, &_onPopupToggle);
    handlers.regEvent(CViewEvents::RequestViewAreaUpdates, &_onRequestViewAreaUpdates);
}

long CView::init()
{
    if (long err = CViewBaseCtlEvents::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    redirectGetViewAt.bindByAttr(this, "redirect-get-view-at", CString(), this);
    windowSharedData.bindRequired(this, "ui.window-shared-data", CString(), nullptr, CString());
    isAutoRatio = getBoolAttribute("is-auto-ratio");
    isDebugArea = getBoolAttribute("debug-area");

    bool const isRoot = parentPlacement == nullptr;
    CString const& shared = getStringAttribute("shared-color");
    if (isRoot || shared.isEmpty()) {
        // An owned table is reused when init runs again. A borrowed one is replaced with a fresh
        // table rather than written into.
        if (!viewColors || isSharedColors)
            viewColors = new CViewColors;
        isSharedColors = false;
    } else {
        auto* owner = dynamic_cast<CView*>(findObject(shared));
        if (!owner) {
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CView_init_NoSharedColor Unable to find shared color.");
        }
        // A view loaded after this one has no table yet; borrowing its
        // empty slot would leave this view without colours for good.
        if (!owner->viewColors) {
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CView_init_SharedColorNotReady Shared color view '%1' is not "
                                   "initialised yet.",
                                   shared);
        }
        // An owned table is freed before borrowing so it does not leak.
        if (viewColors && !isSharedColors)
            delete viewColors;
        viewColors = owner->viewColors;
        isSharedColors = true;
    }

    rootView = dynamic_cast<CView*>(rootPlacement);
    if (!rootView) {
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CView_init_NoRootView Unable to find root view.");
    }
    if (!isRoot) {
        parentView = dynamic_cast<CView*>(getParent());
        if (!parentView) {
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CView_init_NoSectorMap Unable to find sector map.");
        }
    } else {
        // A named palette is applied by updatePaletteAtInit. Otherwise the shared dynamic palette
        // is used, and its update events reach onDynamicPaletteUpdated.
        if (!getStringAttribute("palette").isEmpty()) {
            if (long err = updatePaletteAtInit())
                return ZIQ_PASS_OBJECT_ERROR(err);
        } else {
            cptr<CDynamicPalette*> palette;
            if (long err = findObjectChecked(palette, "ui.palette"))
                return ZIQ_PASS_OBJECT_ERROR(err);
            viewColors->setDynamicPalette(palette.get());
            listenObject(palette.get()->getFullName(), CViewEvents::DynamicPaletteUpdated,
                         CViewEvents::DynamicPaletteUpdated);
        }
        isWindowDraggable = getBoolAttribute("is-window-draggable");
        parentView = nullptr;
    }

    // Clearing first keeps the count at two regions when init runs again; the second region's
    // index is kept as totalClipRegionIndex.
    clipRegions.clear();
    addClipRegion();
    totalClipRegionIndex = addClipRegion();

    // A borrowing view stops here, so it never overwrites root colours, base colour or slots in
    // its owner's table.
    if (isSharedColors)
        return 0;
    viewColors->rootColors = rootView->viewColors;
    viewColors->setBaseColorName("Panel");
    viewColors->setColorState(morphState.colorState);

    // Slots are split on "|" and numbered from 0, and "." clears a slot: "Text|.|Accent" sets slot
    // 0, clears slot 1 and sets slot 2.
    CString const& slots = getStringAttribute("color-slots");
    if (!slots.isEmpty()) {
        CStructArray<CString, 32> pieces;
        slots.split(pieces, '|', true);
        for (int i = 0; i < pieces.getItemCount(); ++i)
            viewColors->setSlotColor(i, pieces[i] == CString(".") ? CString() : pieces[i]);
    }
    return 0;
}

long CView::initAttrs()
{
    if (long err = CViewBaseCtlEvents::initAttrs())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The compact size is computed only after the base class has read its attributes.
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CView::initChilds()
{
    if (long err = CViewBaseCtlEvents::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Only scrollable views bind their scroller bars.
    if (isScrollable) {
        scrollerBarH.bind(this, ".scroller-h.bar", CString(), nullptr, CString());
        scrollerBarV.bind(this, ".scroller-v.bar", CString(), nullptr, CString());
    }
    // Only the root view runs delayed operations and signals its window. That happens after all
    // children are initialised and before ViewReady is sent.
    if (!parentPlacement) {
        if (long err = updateDelayedOperations())
            return ZIQ_PASS_OBJECT_ERROR(err);
        CString const& windowPath = getStringAttribute("window");
        if (CObject* window = windowPath.isEmpty() ? nullptr : findObject(windowPath)) {
            if (long err = window->runEvent(CWindowEvents::ContentReady))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (long err = sendEvent(CViewEvents::ViewReady, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CView::performRelease()
{
    // Same ownership rule as the destructor: a sharing view only drops its pointer.
    if (viewColors && !isSharedColors)
        delete viewColors;
    viewColors = nullptr;
    isSharedColors = false;
    // A view whose init failed early may know no root view or area.
    if (rootView && viewArea) {
        if (CSectorMap* map = rootView->getSectorMap())
            SectorMapLink.deleteView(map, viewArea->clipRect, this);
    }
    // Shows the cursor once for each time this view hid it, so the count is balanced at release.
    while (cursorHides > 0)
        showCursor(true);
    CViewBaseCtlEvents::performRelease();
}

CSectorMapView* CView::getRedirectView() const
{
    // The reference resolves again on the main thread and hands render
    // threads its last answer; the hit test itself does not change it.
    return const_cast<CTarget<CView*>&>(redirectGetViewAt).get();
}

long CView::onDynamicPaletteUpdated()
{
    // The colours are marked stale so the next draw rebuilds them from the new palette, then the
    // whole view is redrawn.
    if (viewColors)
        viewColors->isUpdateNeeded = true;
    redrawAll();
    return 0;
}

long CView::onPopupClosed()
{
    return 0;
}

long CView::onRequestViewAreaUpdates()
{
    // Only raises the flag; the view-area update itself happens where the flag is read.
    isViewAreaUpdateRequested = true;
    return 0;
}

// Both forwarders wrap a nonzero handler code into an error with an empty object name; zero passes
// through.
#define ZIQ_VIEW_PLAIN(name) \
    long CView::_##name(CObject* object) \
    { \
        if (long err = static_cast<CView*>(object)->name()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
#define ZIQ_VIEW_PARAMS(name, Arg) \
    long CView::_##name(CObject* object, Arg& value) \
    { \
        if (long err = static_cast<CView*>(object)->name(value)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
ZIQ_VIEW_PLAIN(onCloseWindow)
ZIQ_VIEW_PLAIN(onDynamicPaletteUpdated)
ZIQ_VIEW_PLAIN(onGradientTimer)
ZIQ_VIEW_PARAMS(onPreCloseWindow, CAttributeMap)
ZIQ_VIEW_PLAIN(onPopupClosed)
ZIQ_VIEW_PARAMS(onPopupCreated, CAttributeMap)
ZIQ_VIEW_PARAMS(onPopupResult, CAttributeMap)
ZIQ_VIEW_PARAMS(onPopupToggle, CAttributeMap)
ZIQ_VIEW_PLAIN(onRequestViewAreaUpdates)
ZIQ_VIEW_PARAMS(attrBrushSet, CAttribute)
ZIQ_VIEW_PARAMS(attrColor, CAttribute)
ZIQ_VIEW_PARAMS(attrImageSet, CAttribute)
ZIQ_VIEW_PARAMS(attrImageSetRange, CAttribute)
ZIQ_VIEW_PARAMS(attrIsGradientAnimated, CAttribute)
ZIQ_VIEW_PARAMS(attrPalette, CAttribute)
#undef ZIQ_VIEW_PLAIN
#undef ZIQ_VIEW_PARAMS

} // namespace ziq
