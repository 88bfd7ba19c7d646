/*
 * Gives each view its input routing flags and default input handlers. init reads the
 * click-through, focus and intercept flags from the view's attributes. The window layer calls the
 * static thunks registered here; each casts the object and calls the virtual handler, so a
 * control's override runs in its place. The pointer handlers run the view's command of the same
 * event name, and enter and exit also set and clear the state "hover". The blur, focus, key,
 * wheel, top-exit and extra-button handlers do nothing and succeed.
 */
#include "UI/Views/CViewBaseCtlEvents.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// A missing attribute, or one that reads as no boolean, gives false.
bool readFlag(CObject const* object, char const* name)
{
    CAttribute const* a = object->findAttribute(name);
    // getBool is asked once with each fallback. A value that is no boolean returns the fallback,
    // so one of the two calls is false; only a value read as true passes both.
    return a && a->getBool(false) && a->getBool(true);
}

} // namespace

void CViewBaseCtlEvents::registerHandlers(CObjectHandlers& handlers)
{
    // The base layer's handlers are registered first; this layer adds the click-through attribute
    // and one thunk for each input event.
    CViewBaseCtlEventsBase::registerHandlers(handlers);
    handlers.regAttribute("is-click-through", &_attrIsClickThrough);
    handlers.regEvent(CViewEvents::Blur, &_onBlur);
    handlers.regEvent(CViewEvents::Focus, &_onFocus);
    handlers.regEvent(CViewEvents::KeyPressed, &_onKeyPress);
    handlers.regEvent(CViewEvents::KeyReleased, &_onKeyRelease);
    handlers.regEvent(CViewEvents::MouseCancel, &_onMouseCancel);
    handlers.regEvent(CViewEvents::MouseCancelR, &_onMouseCancelR);
    handlers.regEvent(CViewEvents::MouseEnter, &_onMouseEnter);
    handlers.regEvent(CViewEvents::MouseExit, &_onMouseExit);
    handlers.regEvent(CViewEvents::MouseTopExit, &_onMouseTopExit);
    handlers.regEvent(CViewEvents::MouseMove, &_onMouseMove);
    handlers.regEvent(CViewEvents::MousePress, &_onMousePress);
    handlers.regEvent(CViewEvents::MousePressR, &_onMousePressR);
    handlers.regEvent(CViewEvents::MouseRelease, &_onMouseRelease);
    handlers.regEvent(CViewEvents::MouseReleaseR, &_onMouseReleaseR);
    handlers.regEvent(CViewEvents::MouseWheel, &_onMouseWheel);
    handlers.regEvent(CViewEvents::MouseXButtonPress, &_onMouseXButtonPress);
    handlers.regEvent(CViewEvents::MouseXButtonRelease, &_onMouseXButtonRelease);
}

long CViewBaseCtlEvents::init()
{
    // When the base layer fails, no flag is read and the fields keep their defaults.
    if (long err = CViewBaseCtlEventsBase::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // This replaces the field's default of true, so after init a view without "is-click-through"
    // receives clicks itself.
    isClickThrough = readFlag(this, "is-click-through");
    isFocusable = readFlag(this, "is-focusable");
    isIntercepting = readFlag(this, "is-intercepting");
    isInterceptingAllowChilds = readFlag(this, "is-intercepting-allow-childs");
    isInterceptingHoverOther = readFlag(this, "is-intercepting-hover-other");
    return 0;
}

long CViewBaseCtlEvents::resetFocus()
{
    // Each missing link ends quietly with success: no root, an empty "window" path, or a path
    // naming no object. Only a failing FocusLost event is reported.
    if (!rootPlacement)
        return 0;
    CString const path = rootPlacement->getStringAttribute("window");
    if (path.isEmpty())
        return 0;
    CObject* window = findObject(path);
    if (!window)
        return 0;
    if (long err = window->runEvent(CViewEvents::FocusLost))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

CViewBaseCtlEvents* CViewBaseCtlEvents::getClickReceiver()
{
    CViewBasePlacement* view = this;
    while (view) {
        // The parent link is a placement view that need not have this input layer, so it is cast
        // and skipped when it lacks one. The walk ends past the root, whose parent is null.
        auto* events = dynamic_cast<CViewBaseCtlEvents*>(view);
        if (events && !events->isClickThrough)
            return events;
        view = view->parentPlacement;
    }
    return nullptr;
}

long CViewBaseCtlEvents::attrIsClickThrough(CAttribute& value)
{
    // Read the same way as readFlag, so a value that is no boolean clears the flag.
    isClickThrough = value.getBool(false) && value.getBool(true);
    return 0;
}

long CViewBaseCtlEvents::runPointerCommand(char const* eventName, CAttributeMap const* params)
{
    // The command is looked up by the event's own name; params is null for events that carry none.
    if (long err = runCommand(eventName, params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseCtlEvents::onBlur()
{
    return 0;
}
long CViewBaseCtlEvents::onFocus(CAttributeMap&)
{
    return 0;
}
long CViewBaseCtlEvents::onKeyPress(CAttributeMap&)
{
    return 0;
}
long CViewBaseCtlEvents::onKeyRelease(CAttributeMap&)
{
    return 0;
}
long CViewBaseCtlEvents::onMouseCancel()
{
    return runPointerCommand(CViewEvents::MouseCancel, nullptr);
}
long CViewBaseCtlEvents::onMouseCancelR()
{
    return runPointerCommand(CViewEvents::MouseCancelR, nullptr);
}

long CViewBaseCtlEvents::onMouseEnter()
{
    // A failing command returns its error before the state changes, so the view is not marked
    // hovered. The error was already wrapped in runPointerCommand.
    if (long err = runPointerCommand(CViewEvents::MouseEnter, nullptr))
        return err;
    if (long err = setState(CString("hover"), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseCtlEvents::onMouseExit()
{
    // Same order as on enter: "hover" stays set when the exit command fails.
    if (long err = runPointerCommand(CViewEvents::MouseExit, nullptr))
        return err;
    if (long err = unsetState(CString("hover"), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseCtlEvents::onMouseTopExit()
{
    return 0;
}
long CViewBaseCtlEvents::onMouseMove(CAttributeMap& params)
{
    return runPointerCommand(CViewEvents::MouseMove, &params);
}
long CViewBaseCtlEvents::onMousePress(CAttributeMap& params)
{
    return runPointerCommand(CViewEvents::MousePress, &params);
}
long CViewBaseCtlEvents::onMousePressR(CAttributeMap& params)
{
    return runPointerCommand(CViewEvents::MousePressR, &params);
}
long CViewBaseCtlEvents::onMouseRelease(CAttributeMap& params)
{
    return runPointerCommand(CViewEvents::MouseRelease, &params);
}
long CViewBaseCtlEvents::onMouseReleaseR(CAttributeMap& params)
{
    return runPointerCommand(CViewEvents::MouseReleaseR, &params);
}
long CViewBaseCtlEvents::onMouseWheel(CAttributeMap&)
{
    return 0;
}
long CViewBaseCtlEvents::onMouseXButtonPress(CAttributeMap&)
{
    return 0;
}
long CViewBaseCtlEvents::onMouseXButtonRelease(CAttributeMap&)
{
    return 0;
}

// Each thunk casts the object without a check, so it may be registered only for objects of this
// layer. A nonzero result is wrapped with this file and line.
#define ZIQ_CTL_PLAIN(name) \
    long CViewBaseCtlEvents::_##name(CObject* object) \
    { \
        if (long err = static_cast<CViewBaseCtlEvents*>(object)->name()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
#define ZIQ_CTL_PARAMS(name, Arg) \
    long CViewBaseCtlEvents::_##name(CObject* object, Arg& value) \
    { \
        if (long err = static_cast<CViewBaseCtlEvents*>(object)->name(value)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
// One thunk per handler in the header; the plain form serves events without parameters.
ZIQ_CTL_PARAMS(attrIsClickThrough, CAttribute)
ZIQ_CTL_PLAIN(onBlur)
ZIQ_CTL_PARAMS(onFocus, CAttributeMap)
ZIQ_CTL_PARAMS(onKeyPress, CAttributeMap)
ZIQ_CTL_PARAMS(onKeyRelease, CAttributeMap)
ZIQ_CTL_PLAIN(onMouseCancel)
ZIQ_CTL_PLAIN(onMouseCancelR)
ZIQ_CTL_PLAIN(onMouseEnter)
ZIQ_CTL_PLAIN(onMouseExit)
ZIQ_CTL_PLAIN(onMouseTopExit)
ZIQ_CTL_PARAMS(onMouseMove, CAttributeMap)
ZIQ_CTL_PARAMS(onMousePress, CAttributeMap)
ZIQ_CTL_PARAMS(onMousePressR, CAttributeMap)
ZIQ_CTL_PARAMS(onMouseRelease, CAttributeMap)
ZIQ_CTL_PARAMS(onMouseReleaseR, CAttributeMap)
ZIQ_CTL_PARAMS(onMouseWheel, CAttributeMap)
ZIQ_CTL_PARAMS(onMouseXButtonPress, CAttributeMap)
ZIQ_CTL_PARAMS(onMouseXButtonRelease, CAttributeMap)
#undef ZIQ_CTL_PLAIN
#undef ZIQ_CTL_PARAMS

} // namespace ziq
