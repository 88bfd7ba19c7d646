/*
 * Aligns and draws image 0 of a view, optionally inside a clip region cut in from the view's
 * edges. init reads the alignment, crop and tiling once. Each area update resizes the crop region
 * and re-aligns the image in it, and draw paints the image with the colours prepareDraw gathered.
 */
#include "UI/Controls/Display/CPicture.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

int alignmentOf(CString const& text, char const* farSide)
{
    // Any text other than "center" or the far side's name aligns to -1.
    if (text == "center")
        return 0;
    return text == farSide ? 1 : -1;
}

} // namespace

CPicture::~CPicture() = default;

CObject* CPicture::create()
{
    return new CPicture;
}

double CPicture::getUIScale()
{
    // A setting of zero or less counts as no scaling.
    return LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
}

long CPicture::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    alignH = alignmentOf(getStringAttribute("pic-alignment-h"), "right");
    alignV = alignmentOf(getStringAttribute("pic-alignment-v"), "bottom");
    CString const crop = getStringAttribute("crop");
    isCropped = !(crop == "0");
    isTilingX = getBoolAttribute("is-tiling-x");
    isTilingY = getBoolAttribute("is-tiling-y");
    // An uncropped picture draws in the view's whole clip region and needs no region of its own.
    if (!isCropped) {
        imageRegion = totalClipRegionIndex;
        return 0;
    }
    convertStringToBorders(crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
    imageRegion = addClipRegion();
    return 0;
}

long CPicture::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The crop region is the total size less the borders: 100 x 50 with borders 10, 5, 10, 5 gives
    // 80 x 40 at 10, 5.
    if (isCropped)
        changeClipRegion(imageRegion, CRectangle{cropLeft, cropTop, total.width - cropLeft - cropRight,
                                                 total.height - cropTop - cropBottom});
    getAlignedImageCoords(0, true, alignH, alignV, imageRegion, imagePos);
    return 0;
}

bool CPicture::prepareDraw()
{
    prepareDrawImage(0, true, imageColors);
    return true;
}

void CPicture::draw(CSector const& sector) const
{
    drawImage(sector, 0, true, imageColors, imagePos, imageRegion, 1.0, isTilingX, isTilingY, false);
}

long CPicture::updateCompactSize()
{
    double w = 0.0, h = 0.0;
    getFirstLayerSize(0, true, w, h);
    // The compact size is in unscaled units: a 64-pixel image at scale 2 gives 32.
    double const scale = getUIScale();
    if (long err = setAttributePlain<double>("compact-width", w / scale, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributePlain<double>("compact-height", h / scale, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
