/*
 * Keeps the pointer record current from three sources: a live query of the platform cursor, key
 * events and mouse events. A mouse event also refreshes the modifier keys through the key-event
 * path. A programmatic move overwrites the position and the reference point, then notifies the
 * joined drag handlers.
 */
#include "UI/Windows/CHIDInfo.h"

#include "Core/Objects/CAttributeReader.h"
#include "Platform/CPlatCursor.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

void CHIDInfo::updateFromCurrentState(bool isUpdatePos, bool isUpdateRefPos)
{
    CPlatPointerState const now = CPlatCursor::get()->query();
    if (isUpdatePos) {
        pos = CPoint{now.x, now.y};
        isPosKnown = true;
    }
    isAlt = now.isAlt;
    isCtrl = now.isCtrl;
    isButtonL = now.isButtonL;
    isButtonR = now.isButtonR;
    isShift = now.isShift;
    // Both flags are required, so a refresh that leaves the position alone never moves the drag
    // reference.
    if (isUpdatePos && isUpdateRefPos)
        refPos = pos;
}

void CHIDInfo::updateFromKeyEvent(CAttributeMap& params)
{
    isAlt = CAttributeReader::flag(params, CViewEventKeys::IsAlt);
    isCtrl = CAttributeReader::flag(params, CViewEventKeys::IsCtrl);
    isShift = CAttributeReader::flag(params, CViewEventKeys::IsShift);
}

void CHIDInfo::updateFromMouseEvent(CAttributeMap& params)
{
    pos.x = CAttributeReader::number(params, CViewEventKeys::X);
    pos.y = CAttributeReader::number(params, CViewEventKeys::Y);
    isPosKnown = true;
    isButtonL = CAttributeReader::flag(params, CViewEventKeys::IsButtonL);
    isButtonR = CAttributeReader::flag(params, CViewEventKeys::IsButtonR);
    updateFromKeyEvent(params);
    refPos = pos;
}

void CHIDInfo::addUpdateHandler(CHIDInfoUpdateHandler* handler)
{
    // A null handler and one already joined are both ignored; find gives a negative index for a
    // handler that is absent.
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
    isPosKnown = true;
    // A handler may end its drag (leave, or make another leave) while it
    // hears: only handlers still joined are told.
    CArray<CHIDInfoUpdateHandler*, 32> joined = updateHandlers;
    // The loop walks the copy because a leaving handler shrinks updateHandlers, which would shift
    // its indices mid-loop.
    for (int i = 0; i < joined.getItemCount(); ++i)
        if (updateHandlers.find(joined[i]) >= 0)
            joined[i]->handleMouseMove();
}

} // namespace ziq
