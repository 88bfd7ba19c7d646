/*
 * Places a picture so that its centre sits at a fixed fraction of the root view's size, shifted by
 * a quarter of the view's own offset.
 */
#include "UI/Controls/Display/CGlobalTexture.h"

#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

CGlobalTexture::~CGlobalTexture() = default;

CObject* CGlobalTexture::create()
{
    return new CGlobalTexture;
}

long CGlobalTexture::init()
{
    if (long err = CPicture::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    posX = getDoubleAttribute("pos-x");
    posY = getDoubleAttribute("pos-y");
    return 0;
}

long CGlobalTexture::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CPicture::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CRectangle const window = rootView && rootView->viewArea ? rootView->viewArea->totalRect : CRectangle{};
    double lw = 0.0, lh = 0.0;
    getFirstLayerSize(0, true, lw, lh);
    // Example: a window 800 wide, posX 0.5, an image 200 wide and a view x of 100 give round(400 -
    // 100 + 25) - 100 = 225, which is added to the base position.
    imagePos.x +=
        static_cast<int32_t>(std::round(window.width * posX - lw * 0.5 + total.x * 0.25) - std::round(total.x));
    imagePos.y +=
        static_cast<int32_t>(std::round(window.height * posY - lh * 0.5 + total.y * 0.25) - std::round(total.y));
    return 0;
}

} // namespace ziq
