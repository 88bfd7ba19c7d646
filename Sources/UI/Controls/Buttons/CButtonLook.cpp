// The button's compact size and picture position in picture mode, and the
// hard shadow's visibility.
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Display/CPicture.h"

namespace ziq {

long CButton::updateCompactSize()
{
    // Only picture mode has a compact size.
    if (!isPicture)
        return 0;
    double w = 0.0, h = 0.0;
    // The first layer's size for the current image set, divided by the UI scale: 48 by 24 pixels
    // at scale 2 gives 24 by 12.
    getFirstLayerSize(imageSetIndex, true, w, h);
    double const scale = CPicture::getUIScale();
    if (long err = setAttributePlain<double>("compact-width", w / scale, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributePlain<double>("compact-height", h / scale, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CFrame::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isPicture)
        getAlignedImageCoords(imageSetIndex, true, picAlignmentH, picAlignmentV, totalClipRegionIndex, picturePos);
    return 0;
}

long CButton::updateShadow(int pushed)
{
    bool hidden = getBoolAttribute("ui-style-shadow-hidden");
    // "ui-style-shadow-hidden" hides the shadow outright; otherwise it hides while pushed, or
    // while active unless the button is a checkbox.
    if (!hidden)
        hidden = pushed != 0 || (isActive && !isCheckbox);
    if (long err = setAttributePlain<int>("is-shadow-hidden", hidden ? 1 : 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
