/*
 * Builds the settings window's precision sliders at run time. Each Sliders entry names a frame
 * path in the body and a setting, and initChilds creates one full-size slider from SliderTemplate
 * inside each frame before running the drag body's own child pass.
 */
#include "UI/Controls/Dialogs/CGlobalSettingsWindow.h"

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CObject* CGlobalSettingsWindow::create()
{
    return new CGlobalSettingsWindow;
}

long CGlobalSettingsWindow::initChilds()
{
    // Before the body's own pass, so that its first layout holds them.
    for (SliderPlace const& place : Sliders) {
        CObject* frame = findObject(place.frame);
        // A path that finds nothing, or finds an object that is not a view, stops the window's
        // init with an error naming that path.
        if (!dynamic_cast<CView*>(frame))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CGlobalSettingsWindow_initChilds_NoFrame No view '%1' for a precision "
                                   "slider.",
                                   CString(place.frame));
        CAttributeMap creation;
        creation["setting"] = place.setting;
        creation["placement"] = "full";
        creation["width"] = "full";
        creation["height"] = "full";
        CView* slider = nullptr;
        if (long err = frame->createChild(slider, SliderTemplate, "precision", true, &creation, nullptr))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName());
    }
    if (long err = CWinDrag::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
