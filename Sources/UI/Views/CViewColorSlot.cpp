/*
 * Reads the slot-index and color attributes once, at initialisation, and stores that colour name
 * in the parent view's colour table.
 */
#include "UI/Views/CViewColorSlot.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CView.h"

namespace ziq {

CObject* CViewColorSlot::create()
{
    return new CViewColorSlot;
}

long CViewColorSlot::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    parentView = dynamic_cast<CView*>(getParent());
    if (!parentView || !parentView->viewColors) {
        parentView = nullptr;
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    }
    bool ok = false;
    int slot = getStringAttribute("slot-index").getInt(0, &ok);
    // An unparsable or out-of-range index, such as -1 or 300, sets slot 0 instead.
    if (!ok || slot < 0 || slot > MaxSlotIndex)
        slot = 0;
    parentView->viewColors->setSlotColor(slot, getStringAttribute("color"));
    return 0;
}

} // namespace ziq
