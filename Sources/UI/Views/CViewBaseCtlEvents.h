#pragma once
// The input layer of every view: the flags that tell the window layer how to
// route pointer and key input to the view, and the input events, whose
// default handlers run the view's commands of the same name and keep its
// state "hover".
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Views/CViewBaseState.h"

namespace ziq {

using CViewBaseCtlEventsBase = CViewBaseState;

class CViewBaseCtlEvents : public CViewBaseCtlEventsBase {
public:
    bool isClickThrough = true;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
    bool isInterceptingHoverOther = false;

    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    // Asks the view's window to drop the keyboard focus.
    long resetFocus();
    // The view a mouse button hitting this one goes to: this view or its
    // nearest ancestor view that is not click-through; none when the whole
    // chain is click-through.
    CViewBaseCtlEvents* getClickReceiver();

    virtual long attrIsClickThrough(CAttribute& value);
    virtual long onBlur();
    virtual long onFocus(CAttributeMap& params);
    virtual long onKeyPress(CAttributeMap& params);
    virtual long onKeyRelease(CAttributeMap& params);
    virtual long onMouseCancel();
    virtual long onMouseCancelR();
    virtual long onMouseEnter();
    virtual long onMouseExit();
    virtual long onMouseTopExit();
    virtual long onMouseMove(CAttributeMap& params);
    virtual long onMousePress(CAttributeMap& params);
    virtual long onMousePressR(CAttributeMap& params);
    virtual long onMouseRelease(CAttributeMap& params);
    virtual long onMouseReleaseR(CAttributeMap& params);
    virtual long onMouseWheel(CAttributeMap& params);
    virtual long onMouseXButtonPress(CAttributeMap& params);
    virtual long onMouseXButtonRelease(CAttributeMap& params);

    static long _attrIsClickThrough(CObject* object, CAttribute& value);
    static long _onBlur(CObject* object);
    static long _onFocus(CObject* object, CAttributeMap& params);
    static long _onKeyPress(CObject* object, CAttributeMap& params);
    static long _onKeyRelease(CObject* object, CAttributeMap& params);
    static long _onMouseCancel(CObject* object);
    static long _onMouseCancelR(CObject* object);
    static long _onMouseEnter(CObject* object);
    static long _onMouseExit(CObject* object);
    static long _onMouseTopExit(CObject* object);
    static long _onMouseMove(CObject* object, CAttributeMap& params);
    static long _onMousePress(CObject* object, CAttributeMap& params);
    static long _onMousePressR(CObject* object, CAttributeMap& params);
    static long _onMouseRelease(CObject* object, CAttributeMap& params);
    static long _onMouseReleaseR(CObject* object, CAttributeMap& params);
    static long _onMouseWheel(CObject* object, CAttributeMap& params);
    static long _onMouseXButtonPress(CObject* object, CAttributeMap& params);
    static long _onMouseXButtonRelease(CObject* object, CAttributeMap& params);

private:
    long runPointerCommand(char const* eventName, CAttributeMap const* params);
};

// Adds nothing: the layer every control's view part derives from.
class CViewBase : public CViewBaseCtlEvents {
public:
    ~CViewBase() override = default;
};

} // namespace ziq
