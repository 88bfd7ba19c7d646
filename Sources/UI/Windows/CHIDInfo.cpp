#include "UI/Windows/CHIDInfo.h"

#include "Core/CAttributeReader.h"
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
    isAlt = CAttributeReader::flag(params, "is-alt");
    isCtrl = CAttributeReader::flag(params, "is-ctrl");
    isShift = CAttributeReader::flag(params, "is-shift");
}

void CHIDInfo::updateFromMouseEvent(CAttributeMap& params)
{
    pos.x = CAttributeReader::number(params, "x");
    pos.y = CAttributeReader::number(params, "y");
    isButtonL = CAttributeReader::flag(params, "is-button-l");
    isButtonR = CAttributeReader::flag(params, "is-button-r");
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
