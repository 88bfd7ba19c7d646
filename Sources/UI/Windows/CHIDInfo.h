#pragma once
// The editor's record of the pointing device and the modifier keys: where
// the pointer is, which buttons and which of Alt, Ctrl and Shift are held,
// the balance of requests to hide the pointer, and the handlers (running
// drags) that must hear when the program itself moves the pointer. One per
// editor, held by the window shared data; positions are global.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Objects/CAttribute.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CHIDInfoUpdateHandler : public CCheckedObject {
public:
    ~CHIDInfoUpdateHandler() override = default;
    // The program has put the pointer at `pos` (already stored in the
    // record); the system pointer follows after every handler has heard.
    virtual void handleMouseMove() = 0;
};

class CHIDInfo {
public:
    CPoint pos;
    // Whether `pos` is where the pointer is: false from the moment the
    // pointer left the editor's windows until a mouse event tells again,
    // so that no window shown meanwhile takes a hover from a place the
    // pointer left.
    bool isPosKnown = true;
    // The pointer as of the last mouse event or programmatic move; drags
    // measure movement from here.
    CPoint refPos;
    int32_t cursorHideCount = 0;
    bool isAlt = false;
    bool isCtrl = false;
    bool isCursorHidden = false;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    // In joining order; not owned.
    CArray<CHIDInfoUpdateHandler*, 32> updateHandlers;

    CHIDInfo() = default;
    CHIDInfo(CHIDInfo const&) = delete;
    CHIDInfo& operator=(CHIDInfo const&) = delete;

    // From what the system reports now rather than from an event. The
    // reference point follows only when both the position and it are asked.
    void updateFromCurrentState(bool isUpdatePos, bool isUpdateRefPos);
    // The modifier keys of a key event; position and buttons stay.
    void updateFromKeyEvent(CAttributeMap& params);
    // Position, buttons and keys of a mouse event; the reference point
    // becomes the new position. Missing values read as 0 and false.
    void updateFromMouseEvent(CAttributeMap& params);

    // A handler joins once; leaving keeps the others' order.
    void addUpdateHandler(CHIDInfoUpdateHandler* handler);
    void removeUpdateHandler(CHIDInfoUpdateHandler* handler);
    // The program moves the pointer to `point`: position and reference point
    // take it and every handler hears, before the system pointer is moved.
    void setProgrammaticPosition(CPoint const& point);
};

} // namespace ziq
