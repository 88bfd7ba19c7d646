#include "UI/Windows/CHIDInfo.h"

#include "Platform/CPlatCursor.h"

namespace ziq {

void CHIDInfo::updateFromCurrentState(bool isUpdatePos, bool isUpdateRefPos)
{
    CPlatPointerState const now = CPlatCursor::get()->query();
    if (isUpdatePos)
        pos = CPoint{now.x, now.y};
    isAlt = now.isAlt;
    isCtrl = now.isCtrl;
    isButtonL = now.isButtonL;
    isButtonR = now.isButtonR;
    isShift = now.isShift;
    if (isUpdatePos && isUpdateRefPos)
        refPos = pos;
}

void CHIDInfo::updateFromKeyEvent(CAttributeMap& params)
{
    isAlt = params["is-alt"].getBool(false);
    isCtrl = params["is-ctrl"].getBool(false);
    isShift = params["is-shift"].getBool(false);
}

void CHIDInfo::updateFromMouseEvent(CAttributeMap& params)
{
    pos.x = params["x"].getDouble(0.0);
    pos.y = params["y"].getDouble(0.0);
    isButtonL = params["is-button-l"].getBool(false);
    isButtonR = params["is-button-r"].getBool(false);
    updateFromKeyEvent(params);
    refPos = pos;
}

void CHIDInfo::addUpdateHandler(CHIDInfoUpdateHandler* handler)
{
    if (handler && updateHandlers.find(handler) < 0)
        updateHandlers.add(handler);
}

void CHIDInfo::removeUpdateHandler(CHIDInfoUpdateHandler* handler)
{
    updateHandlers.erase(updateHandlers.find(handler));
}

void CHIDInfo::setProgrammaticPosition(CPoint const& point)
{
    pos = refPos = point;
    // A handler may end its drag (leave, or make another leave) while it
    // hears: only handlers still joined are told.
    CArray<CHIDInfoUpdateHandler*, 32> joined = updateHandlers;
    for (int i = 0; i < joined.getItemCount(); ++i)
        if (updateHandlers.find(joined[i]) >= 0)
            joined[i]->handleMouseMove();
}

} // namespace ziq
