// Keys of a window: the editing shortcuts and delivery to the focused view;
// focus requests and losses; the pointer carried across the display when an
// endless drag nears an edge. Also the input handlers' registration.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Platform/CPlatWindow.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

namespace {

// Framework key codes the shortcuts produce or read.
constexpr int KeyFirstSpecial = 0x7F00;
// Ctrl with this code gives KeyCopy, and Shift with it as a special key gives KeyPaste, so the
// same key copies or pastes depending on the modifier.
constexpr int KeyCopyOrPaste = 0x7F02;
// A special key with this code or the next is dropped by translateKey, unless an earlier rule
// already marked the key as final.
constexpr int KeyNever1 = 0x7F0F;
constexpr int KeyNever2 = 0x7F10;
constexpr int KeySelectAll = 0x7F14;
constexpr int KeyCut = 0x7F15;
constexpr int KeyCopy = 0x7F16;
constexpr int KeyPaste = 0x7F17;
constexpr int KeyUndo = 0x7F18;
constexpr int KeyRedo = 0x7F19;

// Distance from a display edge at which a wrap happens.
constexpr double WrapMargin = 70.0;

// The code Ctrl makes of a key: 0 for a key without a shortcut.
int ctrlShortcut(int code, bool isShift)
{
    // Upper and lower case give the same shortcut; Z is the only key whose result depends on
    // Shift. For example, Ctrl+'C' gives KeyCopy and Ctrl+'q' gives 0, which translateKey then
    // drops.
    switch (code) {
    case 'a':
    case 'A':
        return KeySelectAll;
    case 'x':
    case 'X':
        return KeyCut;
    case 'c':
    case 'C':
    case KeyCopyOrPaste:
        return KeyCopy;
    case 'v':
    case 'V':
        return KeyPaste;
    case 'z':
    case 'Z':
        return isShift ? KeyRedo : KeyUndo;
    case 'y':
    case 'Y':
        return KeyRedo;
    default:
        return 0;
    }
}

} // namespace

// Each event is bound to a static thunk defined at the end of this file; the thunk casts the
// object back to CWindowRenderer.
void CWindowRenderer::registerInputHandlers(CObjectHandlers& handlers)
{
    handlers.regEvent(CViewEvents::ChangeKeyFocus, &_onChangeKeyFocus);
    handlers.regEvent(CViewEvents::FocusLost, &_onFocusLost);
    handlers.regEvent(CViewEvents::KeyPressed, &_onKeyPress);
    handlers.regEvent(CViewEvents::KeyReleased, &_onKeyRelease);
    handlers.regEvent(CViewEvents::MouseButton, &_onMouseButton);
    handlers.regEvent(CViewEvents::MouseExit, &_onMouseExit);
    handlers.regEvent(CViewEvents::MouseWheel, &_onMouseWheel);
    handlers.regEvent(CViewEvents::MouseXButton, &_onMouseXButton);
    handlers.regEvent(CViewEvents::ResetAutoClick, &_onResetAutoClick);
    handlers.regEvent(CViewEvents::WrapAroundMouseCursor, &_onWrapAroundMouseCursor);
}

namespace {

// Both key handlers: the modifiers recorded, then the key delivered unless
// a modal window blocks this one.
long handleKey(CWindowRenderer& window, CAttributeMap& params, bool isPress)
{
    // The modifiers are recorded before the blocking test, so the shared input state stays current
    // even while a modal window swallows the key.
    if (CWindowSharedData* shared = window.windowSharedData.get())
        shared->hidInfo.updateFromKeyEvent(params);
    // A blocked window swallows the key without an error.
    if (window.getBoolAttribute("is-blocked"))
        return 0;
    // Errors are wrapped with this window's full name so the report shows which window failed.
    if (long err = window.translateKey(params, isPress))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, window.getFullName());
    return 0;
}

} // namespace

long CWindowRenderer::onKeyPress(CAttributeMap& params)
{
    return handleKey(*this, params, true);
}

long CWindowRenderer::onKeyRelease(CAttributeMap& params)
{
    return handleKey(*this, params, false);
}

// Normalizes the modifiers and code in steps: Ctrl shortcuts, then the Shift rules, then dropping
// keys that carry nothing. The result is sent as a fresh event to the focused view of the shared
// data.
long CWindowRenderer::translateKey(CAttributeMap& params, bool isPress)
{
    bool const isAlt = CAttributeReader::flag(params, CViewEventKeys::IsAlt);
    bool const isCtrl = CAttributeReader::flag(params, CViewEventKeys::IsCtrl);
    bool const isShift = CAttributeReader::flag(params, CViewEventKeys::IsShift);
    auto* codeNode = params.findNode(CViewEventKeys::KeyCode);
    // A missing code reads as 0 and is later dropped, unless a Ctrl rule replaces it.
    int code = codeNode ? codeNode->value.getInt(0) : 0;
    // Typed characters U+7F01.. share codes with the special keys: the event
    // says which it is; a source that does not say uses the code's range.
    auto* specialNode = params.findNode(CViewEventKeys::IsSpecialKey);
    bool isSpecial = specialNode ? specialNode->value.getBool(false) : code >= KeyFirstSpecial;
    bool isFinal = false;
    if (isCtrl) {
        // Ctrl+Z is marked final so neither the Shift rule nor the drop test can touch it
        // afterwards.
        isFinal = !isSpecial && (code == 'z' || code == 'Z');
        // A typed character in the special range means nothing under Ctrl and becomes 0. Every
        // other code goes through ctrlShortcut, so Ctrl+'y' gives KeyRedo.
        code = !isSpecial && code >= KeyFirstSpecial ? 0 : ctrlShortcut(code, isShift);
        // Every Ctrl result travels as a special key, so the view cannot mistake it for typed
        // text.
        isSpecial = true;
    }
    // This fires only without Ctrl: Ctrl never yields KeyCopyOrPaste, and it yields KeyUndo only
    // when Shift is up. So Shift turns the special KeyUndo into KeyRedo.
    if (!isFinal && isShift && isSpecial && (code == KeyCopyOrPaste || code == KeyUndo)) {
        code = code == KeyCopyOrPaste ? KeyPaste : KeyRedo;
        isFinal = true;
    }
    // A key with no code, or one of the two never-delivered special keys, ends here without an
    // error.
    if (!isFinal && (code == 0 || (isSpecial && (code == KeyNever1 || code == KeyNever2))))
        return 0;

    CWindowSharedData* shared = windowSharedData.get();
    CString const& path = shared ? shared->focusedViewPath : CString();
    // No shared data or an empty focus path means no view, and the key is dropped.
    auto* view = path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(path));
    if (!view || view->getIsDisabled())
        return 0;
    // Only the five normalized values reach the view; any other entries of params stay behind.
    CAttributeMap map;
    map[CViewEventKeys::IsAlt] = isAlt ? 1 : 0;
    map[CViewEventKeys::IsCtrl] = isCtrl ? 1 : 0;
    map[CViewEventKeys::IsShift] = isShift ? 1 : 0;
    map[CViewEventKeys::KeyCode] = code;
    map[CViewEventKeys::IsSpecialKey] = isSpecial ? 1 : 0;
    // The same map serves press and release; only the event differs.
    if (long err = view->runEvent(isPress ? CViewEvents::KeyPressed : CViewEvents::KeyReleased, map))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// A missing or empty KeyFocusView path passes a null view to setFocusedView, together with the
// IsTab flag.
long CWindowRenderer::onChangeKeyFocus(CAttributeMap& params)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    CView* view = nullptr;
    if (auto* node = params.findNode(CViewEventKeys::KeyFocusView)) {
        CString const& path = node->value.getString();
        if (!path.isEmpty())
            view = dynamic_cast<CView*>(findObjectInternal(path));
    }
    if (long err = shared->setFocusedView(this, view, CAttributeReader::flag(params, CViewEventKeys::IsTab)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = windowSharedData.get();
    // A text view that just took the focus keeps it for a moment.
    if (!shared || !(shared->currentTime() > focusKeepUntil))
        return 0;
    if (long err = shared->setFocusedView(nullptr, nullptr, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// A screen matches when the point lies inside its full bounds, with the right and bottom edges
// excluded. The first matching screen wins, but its visible area is what is returned. A point on
// no screen gives false and leaves desktop untouched.
bool CWindowRenderer::getDesktopRectAt(CPoint const& point, CRectangle& desktop) const
{
    CPlatWindowBackend* backend = CPlatWindowBackend::get();
    for (int i = 0; i < backend->getScreenCount(); ++i) {
        CPlatScreen const s = backend->getScreen(i);
        if (s.x <= point.x && point.x < s.x + s.width && s.y <= point.y && point.y < s.y + s.height) {
            desktop = CRectangle{s.visibleX, s.visibleY, s.visibleWidth, s.visibleHeight};
            return true;
        }
    }
    return false;
}

// The pointer comes from the shared input state. For example, with desktop x 0 and width 1920,
// jumpX is 1780: x 1860 is past 1850 and wraps to 80, which the left test then leaves alone. An x
// of 60 wraps to 1840.
long CWindowRenderer::onWrapAroundMouseCursor()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    double x = shared->hidInfo.pos.x, y = shared->hidInfo.pos.y;
    CRectangle desktop;
    if (!getDesktopRectAt(CPoint{x, y}, desktop))
        return 0;
    double const right = desktop.x + desktop.width, bottom = desktop.y + desktop.height;
    // Each jump is the desktop size less both margins, so a wrapped pointer lands just inside the
    // opposite margin.
    double const jumpX = desktop.width - 2 * WrapMargin, jumpY = desktop.height - 2 * WrapMargin;
    bool isWrapped = false;
    // In this order, each test on the values the earlier ones left.
    if (x > right - WrapMargin) {
        x -= jumpX;
        isWrapped = true;
    }
    if (desktop.x + WrapMargin > x) {
        x += jumpX;
        isWrapped = true;
    }
    if (y > bottom - WrapMargin) {
        y -= jumpY;
        isWrapped = true;
    }
    if (desktop.y + WrapMargin > y) {
        y += jumpY;
        isWrapped = true;
    }
    if (!isWrapped)
        return 0;
    CAttributeMap map;
    map[CViewEventKeys::X] = x;
    map[CViewEventKeys::Y] = y;
    // The window moves the pointer through its own MoveMouseCursor event. The map marks the move
    // as a wrap and asks that it be skipped as an update.
    map[CViewEventKeys::IsSkipUpdate] = 1;
    map[CViewEventKeys::IsWrapAround] = 1;
    if (long err = runEvent(CViewEvents::MoveMouseCursor, map))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Each thunk casts the object to CWindowRenderer and calls the member. It returns 0 on success and
// wraps any error without a name.
#define ZIQ_INPUT_THUNK(name, call) \
    long CWindowRenderer::name \
    { \
        if (long err = static_cast<CWindowRenderer*>(object)->call) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
ZIQ_INPUT_THUNK(_onMouseButton(CObject* object, CAttributeMap& params), onMouseButton(params))
ZIQ_INPUT_THUNK(_onMouseXButton(CObject* object, CAttributeMap& params), onMouseXButton(params))
ZIQ_INPUT_THUNK(_onMouseWheel(CObject* object, CAttributeMap& params), onMouseWheel(params))
ZIQ_INPUT_THUNK(_onMouseExit(CObject* object), onMouseExit())
ZIQ_INPUT_THUNK(_onResetAutoClick(CObject* object), onResetAutoClick())
ZIQ_INPUT_THUNK(_onKeyPress(CObject* object, CAttributeMap& params), onKeyPress(params))
ZIQ_INPUT_THUNK(_onKeyRelease(CObject* object, CAttributeMap& params), onKeyRelease(params))
ZIQ_INPUT_THUNK(_onChangeKeyFocus(CObject* object, CAttributeMap& params), onChangeKeyFocus(params))
ZIQ_INPUT_THUNK(_onFocusLost(CObject* object), onFocusLost())
ZIQ_INPUT_THUNK(_onWrapAroundMouseCursor(CObject* object), onWrapAroundMouseCursor())
#undef ZIQ_INPUT_THUNK

} // namespace ziq
