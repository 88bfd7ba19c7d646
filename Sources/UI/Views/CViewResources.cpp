// Image sets, brush sets, image ranges, base colours, palettes and the
// animated colour gradient of a view.
#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "UI/Views/CView.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// Pi is used by onGradientTimer to shape the gradient animation's sine wave.
constexpr double Pi = 3.141592653589793;
// The smallest change of the gradient position that onGradientTimer passes on to viewColors; a
// smaller difference leaves both the position and its setter untouched.
constexpr double ChangeLimit = 2.220446049250313e-16;

} // namespace

// A lookup error is passed up before imageSet changes. When the lookup succeeds but finds no
// object, imageSet is cleared. Either way the whole view is then redrawn.
long CView::attrImageSet(CAttribute&)
{
    cptr<CImageSetObject*> object;
    if (long err = findObjectByAttr(object, "image-set", false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    imageSet = object.get() ? object->getImageSet() : nullptr;
    redrawAll();
    return 0;
}

// Works like attrImageSet: a lookup error returns early, a missing object clears brushSet, and the
// whole view is then redrawn.
long CView::attrBrushSet(CAttribute&)
{
    cptr<CBrushSetObject*> object;
    if (long err = findObjectByAttr(object, "brush-set", false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    brushSet = object.get() ? object->getBrushSet() : nullptr;
    redrawAll();
    return 0;
}

// The range is stored before updateCompactSize runs, so the size is computed with it in place. If
// that call fails, the new range stays stored but no redraw happens.
long CView::attrImageSetRange(CAttribute& value)
{
    imageSetRange = value.getString();
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    redrawAll();
    return 0;
}

// The value is ignored while isSharedColors is set or there is no viewColors. Otherwise only the
// base colour name changes, followed by a redraw.
long CView::attrColor(CAttribute& value)
{
    if (isSharedColors || !viewColors)
        return 0;
    viewColors->setBaseColorName(value.getString());
    redrawAll();
    return 0;
}

// A view with a parentPlacement takes no palette of its own. The value passed in is not used
// further: updatePalette reads the "palette" attribute again.
long CView::attrPalette(CAttribute& value)
{
    if (parentPlacement)
        return 0;
    // The name init already replaced by the fallback: logged there.
    if (!missingPaletteName.isEmpty() && value.getString() == missingPaletteName)
        return 0;
    if (long err = updatePalette())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Looks the name up under a "pal." prefix in the shared object tree; for example, "dark" is
// searched as "pal.dark". palette is set to null first, so it stays null on every error path.
long CView::findPalette(CString const& name, CPalette*& palette) const
{
    palette = nullptr;
    cptr<CPaletteObject*> object;
    if (CObject::SharedObject.get())
        object = dynamic_cast<CPaletteObject*>(CObject::SharedObject.get()->findObject(CString("pal.") + name));
    if (!object.get()) {
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.", name);
    }
    if (!object->getPalette()) {
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.",
                               name);
    }
    palette = object->getPalette();
    return 0;
}

// An empty name leaves the current palette in place. A found palette clears missingPaletteName, so
// attrPalette stops skipping that name from then on. A lookup error is returned without a redraw.
long CView::updatePalette()
{
    if (parentPlacement || !viewColors)
        return 0;
    CString const& name = getStringAttribute("palette");
    if (name.isEmpty())
        return 0;
    CPalette* palette = nullptr;
    if (long err = findPalette(name, palette))
        return err;
    missingPaletteName.clear();
    viewColors->setPalette(palette);
    redrawAll();
    return 0;
}

// This call never returns an error. A failed lookup is echoed and the wanted name is remembered,
// then FallbackPaletteName is tried. If the fallback also fails, viewColors keeps whatever palette
// it already had.
long CView::updatePaletteAtInit()
{
    long err = updatePalette();
    if (!err)
        return 0;
    // The colour scheme comes from the user's settings: an unknown one must
    // not keep the editor from opening.
    CString const wanted = getStringAttribute("palette");
    CSystem::echoErrorCodeInfo(err);
    missingPaletteName = wanted;
    CPalette* palette = nullptr;
    if (long fallbackErr = findPalette(FallbackPaletteName, palette)) {
        CSystem::echoErrorCodeInfo(fallbackErr);
        CConsole::logLine(getFullName(), "Palette '%s' not found, no palette in use.", wanted.convertToASCII().c_str());
        return 0;
    }
    CConsole::logLine(getFullName(), "Palette '%s' not found, using '%s'.", wanted.convertToASCII().c_str(),
                      FallbackPaletteName);
    viewColors->setPalette(palette);
    redrawAll();
    return 0;
}

// An unchanged value returns at once, which also ends the recursion at children that already
// agree. Switching on restarts the phase at the current time, subscribes GradientTimer to the
// window's Render event and wakes the renderer so that ticks arrive. Switching off only passes the
// flag down; onGradientTimer drops the subscription.
long CView::attrIsGradientAnimated(CAttribute& value)
{
    bool const v = value.getBool(false);
    if (v == isGradientAnimated)
        return 0;
    isGradientAnimated = v;
    if (v) {
        gradientStartTime = getTime();
        if (rootView) {
            CString const& window = rootView->getStringAttribute("window");
            listenObject(window, CWindowEvents::Render, CViewEvents::GradientTimer);
            if (auto* renderer = dynamic_cast<CWindowRenderer*>(findObjectInternal(window)))
                renderer->wakeRenderTimer();
        }
    }
    // Each child view gets the same value. The first child error stops the walk and leaves the
    // later children unchanged.
    for (int i = 0; i < getChildCount(); ++i) {
        auto* child = dynamic_cast<CView*>(getChild(i));
        if (!child)
            continue;
        CAttribute flag;
        flag.assignOptimal(v ? "true" : "false"); // a boolean, as the flag is
        if (long err = child->setAttribute("is-gradient-animated", flag, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// The phase starts at −π/2, so the position is 0 at gradientStartTime. It reaches 0.5 after π²/40
// ≈ 0.247 time units, 1 after π²/20 ≈ 0.493, and returns to 0 after about 0.987.
long CView::onGradientTimer()
{
    if (viewColors) {
        if (isGradientAnimated) {
            double const phase = (getTime() - gradientStartTime) * 20.0 / Pi - Pi / 2.0;
            double const position = 0.5 * std::sin(phase) + 0.5;
            if (std::fabs(viewColors->gradientPosition - position) > ChangeLimit)
                viewColors->setGradientPosition(position);
        } else {
            // When animation is off, the position is driven back to 0 once and then left alone.
            if (std::fabs(viewColors->gradientPosition) > ChangeLimit)
                viewColors->setGradientPosition(0.0);
        }
    }
    // The Render subscription is dropped on the first tick after animation is switched off, so the
    // reset to 0 above still runs on that tick.
    if (!isGradientAnimated && rootView)
        unlistenObject(rootView->getStringAttribute("window"), CWindowEvents::Render);
    // The view is redrawn on every tick, even when the position did not change.
    redrawAll();
    return 0;
}

} // namespace ziq
