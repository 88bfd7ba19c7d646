// Redraw requests, the opacity products, visibility, the disabled state and
// the hint. Requests only mark the view and list its area once; the window's
// renderer turns the list into dirty sectors at the start of the next frame.
#include <cmath>

#include "UI/Views/CViewEvents.h"

#include "UI/Views/CViewBasePlacement.h"

namespace ziq {

namespace {

double limitToUnit(double v)
{
    // Clamps to the range 0 to 1: -0.2 becomes 0 and 1.5 becomes 1.
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace

void CViewBasePlacement::redrawArea(CRectangle const& rect)
{
    // Rectangles thinner or lower than EmptyLimit are dropped, and so is any request before the
    // view has an area.
    if (rect.width < CRectangle::EmptyLimit || rect.height < CRectangle::EmptyLimit || !viewArea)
        return;
    // The whole area is queued already; the renderer ignores rectangles then.
    if (isFullRedraw && redrawRects.getItemCount() > 0)
        return;
    preparedFrame = 0;
    CRectangle const& total = viewArea->totalRect;
    // The rectangle is given relative to the view and is moved by totalRect's origin: (2, 3) in an
    // area at (100, 50) is queued at (102, 53).
    redrawRects.add(CRectangle{rect.x + total.x, rect.y + total.y, rect.width, rect.height});
    viewArea->expressionSystem->redrawObject(viewArea);
}

void CViewBasePlacement::redrawAll()
{
    preparedFrame = 0;
    isFullRedraw = true;
    if (viewArea)
        viewArea->expressionSystem->redrawObject(viewArea);
}

void CViewBasePlacement::redrawAllChilds()
{
    // Depth-first over placement children; a child of another type is skipped together with its
    // whole subtree.
    for (int i = 0; i < getChildCount(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i))) {
            child->redrawAll();
            child->redrawAllChilds();
        }
    }
}

void CViewBasePlacement::updateCumulativeOpacity()
{
    double product = 1.0;
    // The product runs over this view and every placement ancestor: 0.5 under a parent at 0.8
    // gives 0.4.
    for (CViewBasePlacement const* v = this; v; v = v->parentPlacement)
        product *= v->opacity;
    double const previous = cumulativeOpacity;
    cumulativeOpacity = product;
    // The new product is stored first. The children are revisited only when it changed by more
    // than SameValue, since their products are built from the same ancestor chain.
    if (std::fabs(product - previous) <= SameValue)
        return;
    for (int i = 0; i < getChildCount(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i)))
            child->updateCumulativeOpacity();
    }
}

void CViewBasePlacement::updateCumulativeDrawOpacity()
{
    double product = 1.0;
    for (CViewBasePlacement const* v = this; v; v = v->parentPlacement)
        product *= v->drawOpacity;
    double const previous = cumulativeDrawOpacity;
    cumulativeDrawOpacity = product;
    if (std::fabs(product - previous) <= SameValue)
        return;
    for (int i = 0; i < getChildCount(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i)))
            child->updateCumulativeDrawOpacity();
    }
}

void CViewBasePlacement::setOpacity(double value)
{
    // A change within SameValue neither recomputes the products nor redraws.
    if (std::fabs(value - opacity) <= SameValue)
        return;
    opacity = value;
    updateCumulativeOpacity();
    redrawAll();
}

void CViewBasePlacement::setDrawOpacity(double value)
{
    if (std::fabs(value - drawOpacity) <= SameValue)
        return;
    drawOpacity = value;
    updateCumulativeDrawOpacity();
    redrawAll();
}

long CViewBasePlacement::attrOpacity(CAttribute& value)
{
    CString const& text = value.getString();
    double number;
    // "40%" gives 0.4 and "150%" is clamped to 1. Draw opacity below takes no percent and falls
    // back to 1.0 when its text does not read.
    if (text.doPatternMatch(CString("*%")))
        number = text.substr(0, text.getLength() - 1).getDouble(0.0) / 100.0;
    else
        number = text.getDouble(0.0);
    setOpacity(limitToUnit(number));
    return 0;
}

long CViewBasePlacement::attrDrawOpacity(CAttribute& value)
{
    setDrawOpacity(limitToUnit(value.getString().getDouble(1.0)));
    return 0;
}

bool CViewBasePlacement::getIsDisabled() const
{
    // A view counts as disabled when it or any placement ancestor has the flag set.
    for (CViewBasePlacement const* v = this; v; v = v->parentPlacement) {
        if (v->isDisabled)
            return true;
    }
    return false;
}

long CViewBasePlacement::setIsDisabled(bool value)
{
    if (value == isDisabled)
        return 0;
    isDisabled = value;
    // Either way the pointer no longer counts as over the view.
    if (long err = runEvent(CViewEvents::MouseExit))
        return ZIQ_PASS_OBJECT_ERROR(err);
    redrawAll();
    // The children are redrawn as well, since their disabled state follows from this view's flag.
    redrawAllChilds();
    if (long err = updateCumulativeDisabledState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBasePlacement::updateCumulativeDisabledState()
{
    // Walks every placement child depth-first and stops at the first child that returns an error.
    for (int i = 0; i < getChildCount(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(getChild(i))) {
            if (long err = child->updateCumulativeDisabledState())
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

long CViewBasePlacement::attrIsDisabled(CAttribute& value)
{
    if (long err = setIsDisabled(value.getBool(false)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBasePlacement::attrIsHidden(CAttribute& value)
{
    bool const hidden = value.getBool(false);
    // Returns when the view is already in the requested state: visible and not hidden, or
    // invisible and hidden. Only a real change goes on.
    if (viewArea->isVisible != hidden)
        return 0;
    // A hidden static view must not come back from a stored sector picture.
    if (hidden && !isDynamic && rootPlacement && rootPlacement->sectorMap)
        SectorMapLink.clearSnapshot(rootPlacement->sectorMap, viewArea->totalRect, this);
    viewArea->setVisibility(!hidden);
    if (long err = handleVisibilityUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBasePlacement::attrIsVisible(CAttribute& value)
{
    // is-visible writes the opposite value into is-hidden, so every visibility change goes through
    // attrIsHidden.
    if (long err = setAttribute("is-hidden", value.getBool(false) ? 0 : 1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBasePlacement::attrHint(CAttribute& value)
{
    // The hint is only stored here; nothing in this file reads it.
    hint = value.getString();
    return 0;
}

} // namespace ziq
