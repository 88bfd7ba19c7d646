/*
 * Builds one label child per value of its ".scale" value list and arranges the labels on a circle
 * around the view's centre. initChilds converts the fixed sizes by the UI scale, binds the list,
 * listens for its changes and builds the first set. onScaleValuesChange rebuilds only when the
 * texts change and then queues a layout pass. handleViewAreaUpdate then places each label and
 * moves it back inside the window's clip rectangle. labelTexts keeps, by index, the text each
 * label was built from.
 */
#include "UI/Controls/Knobs/CKnobLabels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// Grows the box by what an area shows, from the layout's current values:
// the area and its visible descendants, as a label's text may reach
// beyond the label's own place. A scrollable area keeps its content inside.
void knobLabelsShownBox(CViewArea const* area, double& left, double& top, double& right, double& bottom)
{
    // Hidden areas and areas whose layout variables are not set add nothing, and neither do their
    // descendants.
    if (!area->isVisibleCumulative || area->lacksVariables())
        return;
    double const x = area->get(CViewArea::posX), y = area->get(CViewArea::posY);
    left = std::min(left, x - area->spreadLeft);
    top = std::min(top, y - area->spreadTop);
    right = std::max(right, x + area->get(CViewArea::sizeX) + area->spreadRight);
    bottom = std::max(bottom, y + area->get(CViewArea::sizeY) + area->spreadBottom);
    if (area->isScrollable)
        return;
    for (int i = 0; i < area->childs.getItemCount(); ++i)
        knobLabelsShownBox(area->childs[i], left, top, right, bottom);
}

// The move that brings low..high within min..max: none when it lies
// inside; where both edges cross, the low one wins so the text's start shows.
double knobLabelsShiftInside(double low, double high, double min, double max)
{
    // Example with min 0 and max 120: low 90, high 130 shifts by -10. Low -5, high 130 would then
    // reach -15, so the shift becomes +5 and the right edge stays cut.
    double shift = high > max ? max - high : 0.0;
    if (low + shift < min)
        shift = min - low;
    return shift;
}

} // namespace

CKnobLabels::~CKnobLabels()
{
    scale.reset();
}

CObject* CKnobLabels::create()
{
    return new CKnobLabels;
}

void CKnobLabels::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::ScaleValuesChange, &_onScaleValuesChange);
}

long CKnobLabels::initChilds()
{
    if (long err = CPicture::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    double const uiScale = getUIScale();
    // The fixed sizes become pixels here, and the label attributes later divide by the same scale:
    // at UI scale 1.5, a LabelWidth of 40 would be 60 pixels in labelWidth and 40 again in the
    // attribute.
    radius = Radius * uiScale;
    labelWidth = LabelWidth * uiScale;
    labelHeight = LabelHeight * uiScale;
    scale.bindRequired(this, ".scale", CString(), nullptr, CString());
    // The list's ValuesChanged event arrives as ScaleValuesChange, which registerHandlers routes
    // to _onScaleValuesChange.
    scale.listen(CParamEvents::ValuesChanged, CControlEvents::ScaleValuesChange);
    if (long err = onScaleValuesChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CKnobLabels::queueAreaUpdate()
{
    if (!viewArea)
        return;
    // Forcing the update and re-evaluating the area makes the layout run again, so
    // handleViewAreaUpdate places the rebuilt labels.
    viewArea->isUpdateForced = true;
    if (viewArea->expressionSystem)
        viewArea->expressionSystem->updateObject(viewArea);
}

long CKnobLabels::onScaleValuesChange()
{
    // The list announces every refresh; the same texts keep their labels.
    if (CValueList* same = scale.get()) {
        CStructArray<CString, 32> const& values = same->getValues(false);
        // An empty list never counts as unchanged, and a missing label forces a rebuild even when
        // the texts match.
        bool isSame = values.getItemCount() == labelTexts.getItemCount() &&
                      values.getItemCount() == labels.getItemCount() && values.getItemCount() > 0;
        for (int i = 0; isSame && i < values.getItemCount(); ++i)
            isSame = labels[i] && labelTexts[i] == values[i];
        if (isSame)
            return 0;
    }
    labelTexts.clear();
    for (int i = 0; i < labels.getItemCount(); ++i) {
        // Every old label is released on a rebuild, even when the count stays the same, because a
        // label's text is set only when it is created.
        if (labels[i])
            labels[i]->releaseBridged();
    }
    labels.clear();
    // Without the list there is no scale to show.
    CValueList* list = scale.get();
    int const n = list ? list->getValues(false).getItemCount() : 0;
    // Entries start null, so a failure partway leaves the remaining ones null;
    // handleViewAreaUpdate skips those, and the next comparison treats them as changed.
    labels.setItemCount(n);
    for (int i = 0; i < n; ++i)
        labels[i] = nullptr;
    if (n < 1) {
        queueAreaUpdate();
        return 0;
    }
    double const uiScale = getUIScale();
    for (int i = 0; i < n; ++i) {
        CAttributeMap attributes;
        attributes["placement"] = "overlay";
        attributes["text-alignment"] = "center";
        attributes["title"] = list->getValues(false)[i];
        // The attributes are in unscaled units, hence the division by the UI scale that initChilds
        // applied.
        attributes["width"] = labelWidth / uiScale;
        attributes["height"] = labelHeight / uiScale;
        CString const tag = getStringAttribute("knob-labels-label-tag");
        CObject* child = nullptr;
        if (long err = createChild<CObject>(child, tag, CString("label"), true, &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        labels[i] = dynamic_cast<CView*>(child);
        labelTexts.add(list->getValues(false)[i]);
        // The text is recorded first; a child that is not a view stops the rebuild with an error.
        if (!labels[i])
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
    }
    queueAreaUpdate();
    return 0;
}

long CKnobLabels::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CPicture::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!scale.get())
        return 0;
    int const n = labels.getItemCount();
    bool const isSingle = n == 1;
    for (int i = 0; i < n; ++i) {
        CView* label = labels[i];
        if (!label || !label->viewArea)
            continue;
        // Labels spread over 0.15 to 0.85 of a turn. A single label sits at t 0.5, angle pi/2,
        // straight above the centre. With several labels, the first (t 0, angle -0.2 pi) lands
        // lower left, about 0.81 radius left and 0.59 below the centre, and the last lands lower
        // right, with the others in between passing over the top.
        double const t = isSingle ? 0.5 : double(i) / (n - 1);
        double const a = (0.15 + 0.7 * t) * 2 * std::numbers::pi - std::numbers::pi / 2;
        // The positions are for the label's top-left corner, centred on the view by subtracting
        // half the label size.
        double const left = (total.width - labelWidth) / 2 - radius * std::cos(a);
        double const top = (total.height - labelHeight) / 2 - radius * std::sin(a);
        label->viewArea->setOuterBorderLeft(left);
        label->viewArea->setOuterBorderTop(top);
        keepInsideWindow(label->viewArea, left, top);
    }
    return 0;
}

void CKnobLabels::keepInsideWindow(CViewArea* label, double left, double top)
{
    // However far the labels may reach past the knob's panels, the
    // window's edge still cuts them.
    CRectangle const window = viewArea->root ? viewArea->root->clipRect : CRectangle{};
    // With no root clip rectangle, or with a hidden or not yet laid-out label, the position stays
    // as placed.
    if (window.isEmpty() || !label->isVisibleCumulative || label->lacksVariables())
        return;
    double const x = label->get(CViewArea::posX), y = label->get(CViewArea::posY);
    // The box starts as the label's own position and grows to cover everything the label shows.
    double boxLeft = x, boxTop = y, boxRight = x, boxBottom = y;
    knobLabelsShownBox(label, boxLeft, boxTop, boxRight, boxBottom);
    double const dx = knobLabelsShiftInside(boxLeft, boxRight, window.x, window.x + window.width);
    double const dy = knobLabelsShiftInside(boxTop, boxBottom, window.y, window.y + window.height);
    // Only a nonzero shift moves the label, offsetting the border set in handleViewAreaUpdate.
    if (dx != 0.0)
        label->setOuterBorderLeft(left + dx);
    if (dy != 0.0)
        label->setOuterBorderTop(top + dy);
}

long CKnobLabels::_onScaleValuesChange(CObject* object)
{
    if (long err = static_cast<CKnobLabels*>(object)->onScaleValuesChange())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
