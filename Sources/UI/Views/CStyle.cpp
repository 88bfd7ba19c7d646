/*
 * Derives nine of its own attributes from four boolean look switches and then has every registered
 * window redrawn. Each switch attribute goes through a static forwarder to its member handler,
 * which reruns updateStyle; the forwarder wraps any nonzero code with this object's full name.
 * updateStyle writes the derived attributes in a fixed order and stops at the first failure. It
 * redraws only after all nine writes succeed. The window list comes from the window shared data
 * bound in init.
 */
#include "UI/Views/CStyle.h"

#include "UI/Views/CViewBasePlacement.h"

namespace ziq {

CStyle::~CStyle()
{
    windowSharedData.reset();
}

CObject* CStyle::create()
{
    return new CStyle;
}

void CStyle::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("ui-flat-panels", &_attrUIFlatPanels);
    handlers.regAttribute("ui-shadows", &_attrUIShadows);
    handlers.regAttribute("ui-spotlight", &_attrUISpotlight);
    handlers.regAttribute("ui-textures", &_attrUITextures);
}

long CStyle::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    windowSharedData.bindRequired(this, "ui.window-shared-data", CString(), this, CString());
    return 0;
}

long CStyle::updateStyle()
{
    bool const flat = getBoolAttribute("ui-flat-panels");
    bool const shadows = getBoolAttribute("ui-shadows");
    bool const spotlight = getBoolAttribute("ui-spotlight");
    bool const textures = getBoolAttribute("ui-textures");

    // Each write reaches every linked view attribute before the next one.
    long code = setAttribute("button-image-set", flat ? "shared::is.buttonreal" : "shared::is.button", true);
    if (!code)
        code = setAttribute("is-global-light-hidden", spotlight ? 0 : 1, true);
    if (!code)
        code = setAttribute("is-shadow-hidden", shadows ? 0 : 1, true);
    if (!code)
        code = setAttribute("title-frame-spread", flat ? "1" : "0", true);
    if (!code)
        code = setAttribute("overlay-gradient-opacity", (flat ? 0.0 : 1.0) * (spotlight ? 0.66 : 1.0), true);
    if (!code)
        code = setAttribute("scroller-shadow-opacity", shadows ? 0.33 : 0.0, true);
    if (!code)
        code = setAttribute("overlay-texture-opacity", textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33), true);
    if (!code)
        code = setAttribute("panel-color", textures || flat ? "Panel" : "RealisticPanel", true);
    if (!code)
        code = setAttribute("panel-gradient-color", textures ? "PanelGradient" : "RealisticPanelGradient", true);
    if (code)
        return ZIQ_PASS_OBJECT_ERROR(code);
    redrawWindows();
    return 0;
}

void CStyle::redrawWindows()
{
    // Without the window shared data there is no list of windows: the
    // reference has logged the miss, and nothing is redrawn.
    CWindowSharedData* shared = windowSharedData.operator->();
    if (!shared)
        return;
    // The count is read again at every step: a redraw never changes it, but
    // the list is the shared data's, not ours.
    for (int i = 0; i < shared->getWindowCount(); ++i) {
        // Each window is looked up by its registered name.
        CObject* window = findObject(shared->getWindowName(i)); // a full name starts at the root
        // The window's parent is the root placement. A window that is not found, or whose parent
        // is not a CViewBasePlacement, is skipped.
        auto* root = window ? dynamic_cast<CViewBasePlacement*>(window->getParent()) : nullptr;
        if (root)
            root->redrawAll();
    }
}

long CStyle::attrUIFlatPanels(CAttribute&)
{
    return updateStyle();
}

long CStyle::attrUIShadows(CAttribute&)
{
    return updateStyle();
}

long CStyle::attrUISpotlight(CAttribute&)
{
    return updateStyle();
}

long CStyle::attrUITextures(CAttribute&)
{
    return updateStyle();
}

// Any nonzero handler code is wrapped into an error carrying the object's full name; zero passes
// through.
#define ZIQ_STYLE_FORWARD(name) \
    long CStyle::_##name(CObject* object, CAttribute& value) \
    { \
        long code = static_cast<CStyle*>(object)->name(value); \
        return code ? createErrorCode(code, ZIQ_SOURCE_PATH, __LINE__, object->getFullName()) : 0; \
    }
ZIQ_STYLE_FORWARD(attrUIFlatPanels)
ZIQ_STYLE_FORWARD(attrUIShadows)
ZIQ_STYLE_FORWARD(attrUISpotlight)
ZIQ_STYLE_FORWARD(attrUITextures)
#undef ZIQ_STYLE_FORWARD

} // namespace ziq
