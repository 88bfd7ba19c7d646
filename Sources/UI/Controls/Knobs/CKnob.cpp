/*
 * Holds the knob's setup and display side. init reads geometry and colours from attributes, and
 * initChilds finds the controller and binds the labels and the popup. handleViewAreaUpdate turns
 * the fractional geometry into pixels and looks up the frame range of the image set. The parameter
 * callbacks keep uiParam, the disabled state and value current. A value change redraws only when
 * it moves the knob to another frame, and prepareDraw picks that frame for draw to paint layer by
 * layer.
 */
#include "UI/Controls/Knobs/CKnob.h"

#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "Other/Graphics/CImageSet.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

// Half away from zero.
int knobRound(double x)
{
    // The cast truncates toward zero, so adding or subtracting 0.5 first rounds halves outward:
    // 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
    return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5);
}

} // namespace

CKnob::~CKnob()
{
    // linkedKnobs owns its target objects, so each one is deleted before the array is emptied.
    for (int i = linkedKnobs.getItemCount() - 1; i >= 0; --i)
        delete linkedKnobs[i];
    linkedKnobs.clear();
    multiChangePopup.reset();
    labels.reset();
    globalSettings.reset();
    colorSwatch.reset();
}

CObject* CKnob::create()
{
    return new CKnob;
}

void CKnob::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regAttribute("element", &_attrElement);
}

long CKnob::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    colorSwatch.bindRequired(this, CString(), CString(), nullptr, "color-swatch");
    globalSettings.bindRequired(this, "ui.global-settings", CString(), nullptr, CString());
    // These flags track a gesture in progress and start cleared on each init.
    linkInversion = isMultiChangeShown = isLinkedDragActive = false;
    isLinkInversed = getBoolAttribute("is-link-inversed");
    centerX = getDoubleAttribute("center-x");
    centerY = getDoubleAttribute("center-y");
    zoneStart = getDoubleAttribute("zone-start");
    zoneEnd = getDoubleAttribute("zone-end");
    innerRadius = getDoubleAttribute("inner-radius");
    outerRadius = getDoubleAttribute("outer-radius");
    colorIndex = getIntAttribute("color-index");
    element = getIntAttribute("element");
    // Slot 2 gets "/" followed by the swatch colour at colorIndex, or "/" alone when no swatch is
    // bound.
    CString slot2("/");
    if (CColorSwatch* swatch = colorSwatch.get())
        slot2 += swatch->getColor(colorIndex);
    viewColors->setSlotColor(0, CString());
    viewColors->setSlotColor(1, CString("Indicator"));
    viewColors->setSlotColor(2, slot2);
    return 0;
}

long CKnob::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    cptr<CUIParamController*> found;
    if (long err = findObjectChecked(found, ".ui-param-controller"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A plain pointer to the child found here; startDrag and the wheel handler do nothing while it
    // is null.
    controller = found.get();
    labels.bindRequired(this, ".knob-labels", CString(), nullptr, CString());
    multiChangePopup.bindByAttr(this, "knob-multichange", CString(), nullptr);
    // Runs after binding so that a knob with a negative element or an inactive parameter starts
    // out disabled.
    if (long err = checkActivity())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::checkActivity()
{
    // Without uiParam only the element decides: any negative element disables the knob.
    bool disable = element < 0;
    if (!disable && uiParam)
        disable = !uiParam->checkActiveState();
    if (long err = setIsDisabled(disable))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::attrElement(CAttribute& attribute)
{
    int const next = attribute.getInt(0);
    // An unchanged element skips the work; a new one updates the disabled state and then reads
    // that element's value, where a count of 0 means no range restriction.
    if (next == element)
        return 0;
    element = next;
    if (long err = checkActivity())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateParamState(uiParam, 0, 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::_attrElement(CObject* object, CAttribute& attribute)
{
    if (long err = static_cast<CKnob*>(object)->attrElement(attribute))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

// Only the child parameter named "ui-param" is kept; other parameters reported to this handler are
// ignored.
void CKnob::registerParam(CUIParam* param)
{
    if (param && param->getStringAttribute("name") == "ui-param")
        uiParam = param;
}

void CKnob::activateParam(CUIParam* param)
{
    if (param && param == uiParam)
        logAndDrop(checkActivity());
}

void CKnob::deactivateParam(CUIParam* param)
{
    if (param && param == uiParam)
        logAndDrop(checkActivity());
}

long CKnob::updateParamState(CUIParam* param, int offset, int count)
{
    if (element < 0 || !param || param != uiParam)
        return 0;
    // A positive count limits the update to elements offset through offset + count - 1: offset 4
    // with count 2 covers elements 4 and 5 only.
    if (count > 0 && (element < offset || element >= offset + count))
        return 0;
    double const next = param->getAutomationValue(element, -1)[0];
    if (std::fabs(next - value) <= ValueEpsilon)
        return 0;
    // The old frame is taken before value changes so that the two frames can be compared.
    int const shown = getFrameIndex(value);
    value = next;
    // The knob shows a frame of its image set: a value on the same frame
    // leaves every pixel as it is (the read-out redraws its own text).
    if (firstFrame <= lastFrame && getFrameIndex(next) == shown)
        return 0;
    // Also reached on every change while the frame range is empty, since frames cannot be compared
    // then.
    redrawAll();
    return 0;
}

long CKnob::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    getAlignedImageCoords(0, true, -1, -1, totalClipRegionIndex, imagePos);
    double const w = viewArea ? viewArea->totalRect.width : total.width;
    double const h = viewArea ? viewArea->totalRect.height : total.height;
    // Both radii scale by the width alone: centerX 0.5 and outerRadius 0.45 on a view 60 pixels
    // wide give a centre at 30 and an outer radius of 27 pixels.
    centerXPixels = w * centerX;
    centerYPixels = h * centerY;
    innerRadiusPixels = w * innerRadius;
    outerRadiusPixels = w * outerRadius;
    // The range is reset to empty (0 to -1) first, so a missing image set or range name leaves
    // getFrameIndex returning -1.
    firstFrame = 0;
    lastFrame = -1;
    if (imageSet) {
        CString const& stateRange = morphTransition.fromState.imageSetRange;
        // A range named by the morph transition's from-state takes priority over the view's own
        // imageSetRange.
        CString const& name = stateRange.isEmpty() ? imageSetRange : stateRange;
        if (auto* range = imageSet->getRanges().findNode(name)) {
            firstFrame = range->value.first;
            lastFrame = range->value.last;
        }
    }
    return 0;
}

int CKnob::getFrameIndex(double shown) const
{
    if (firstFrame > lastFrame)
        return -1;
    // The value is clamped to 0..1 and mapped across the range: frames 0 to 63 with value 0.5 give
    // 31.5, which rounds to 32.
    double const t = shown < 0 ? 0.0 : shown > 1 ? 1.0 : shown;
    return knobRound(firstFrame + (lastFrame - firstFrame) * t);
}

bool CKnob::prepareDraw()
{
    int index = getFrameIndex(value);
    CImage* frame = getImageNoContext(index, true);
    // When the value's frame has no image, the first frame of the range is tried instead, or index
    // -1 when the range is empty.
    if (!frame) {
        index = firstFrame > lastFrame ? -1 : firstFrame;
        frame = getImageNoContext(index, true);
    }
    drawData.frame = frame;
    // The colours are cleared on every call so that a failed prepare leaves nothing stale; draw
    // returns early on a null frame.
    drawData.colors.clear();
    if (!frame)
        return false;
    prepareDrawImage(index, true, drawData.colors);
    return true;
}

void CKnob::draw(CSector const& sector) const
{
    CImage* frame = drawData.frame;
    if (!frame)
        return;
    // Layer l is paired with colour l, and layers beyond the prepared colour list are skipped.
    for (int l = 0; l < frame->getLayerCount() && l < drawData.colors.getItemCount(); ++l)
        drawImageLayer(sector, frame->getLayer(l), imagePos, totalClipRegionIndex, drawData.colors[l], 1.0, false,
                       false);
}

} // namespace ziq
