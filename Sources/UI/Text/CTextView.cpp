/*
 * Creates text views and binds the framework's attribute and event names to them. registerHandlers
 * maps each name to a static thunk, and each thunk casts the object back to CTextView and calls
 * the virtual member of the same name, so a subclass can override the member without touching
 * registration. The view is also its editor's CTextOwner: it turns the editor's redraw and resize
 * requests into view redraws and layout recompaction, and it reports edits as "text-changed".
 */
#include "UI/Text/CTextView.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Text/CTextEvents.h"

namespace ziq {

CTextView::CTextView() = default;

CTextView::~CTextView() = default;

// The new view has no editor yet. Until initialisation gives it one, every registered handler
// returns noEditorError instead of calling its member.
CObject* CTextView::create()
{
    return new CTextView;
}

void CTextView::registerHandlers(CObjectHandlers& handlers)
{
    // The base view's attributes and events are registered before the text view's own. Each name
    // here is bound to a thunk generated below, so adding an attribute takes an entry here, a pair
    // of declarations in the header and a thunk line.
    CView::registerHandlers(handlers);
    handlers.regAttribute("font-name", &_attrFontName);
    handlers.regAttribute("is-paragraph-hoverable", &_attrIsParagraphHoverable);
    handlers.regAttribute("is-paragraph-selectable", &_attrIsParagraphSelectable);
    handlers.regAttribute("is-text-wrapped", &_attrIsTextWrapped);
    handlers.regAttribute("line-height-modifier", &_attrLineHeightModifier);
    handlers.regAttribute("max-text-height", &_attrMaxTextHeight);
    handlers.regAttribute("paragraph-hover-color", &_attrParagraphHoverColor);
    handlers.regAttribute("paragraph-select-color", &_attrParagraphSelectColor);
    handlers.regAttribute("paragraph-select-text-color", &_attrParagraphSelectTextColor);
    handlers.regAttribute("paragraph-spacing", &_attrParagraphSpacing);
    handlers.regAttribute("text-alignment", &_attrTextAlignment);
    handlers.regAttribute("text-alignment-v", &_attrTextAlignmentV);
    handlers.regAttribute("text-color", &_attrTextColor);
    handlers.regAttribute("text-color1", &_attrTextColor1);
    handlers.regAttribute("text-color2", &_attrTextColor2);
    handlers.regAttribute("title", &_attrTitle);
    handlers.regEvent(CViewEvents::AutoClick, &_onAutoClick);
    handlers.regEvent(CTextEvents::Copy, &_onCopy);
    handlers.regEvent(CTextEvents::CursorTimer, &_onCursorTimer);
    handlers.regEvent(CTextEvents::EditBoxTextChanged, &_onEditBoxTextChanged);
    handlers.regEvent(CTextEvents::EditBoxTimer, &_onEditBoxTimer);
    handlers.regEvent(CTextEvents::Paste, &_onPaste);
    handlers.regEvent(CTextEvents::TextSourceUpdate, &_onTextSourceUpdate);
    handlers.regEvent(CTextEvents::VirtualKeyboardPress, &_onVirtualKeyboardPress);
}

long CTextView::handleTextChange()
{
    // A nonzero code from sending the event is passed up wrapped, so the caller learns that the
    // change report failed.
    if (long err = sendEvent(CTextEvents::TextChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CTextView::redrawTextArea(CRectangle const& area)
{
    // updateClipRegions runs the editor's layout update and moves the hover, selected-row,
    // selection and cursor regions before the area is queued, so the redraw is clipped to the
    // current layout.
    updateClipRegions();
    redrawArea(area);
}

void CTextView::recompactTextArea()
{
    // Until the view has a layout area with an expression system, the request is dropped without
    // an error.
    if (viewArea && viewArea->expressionSystem)
        viewArea->expressionSystem->recompactObject(viewArea);
}

long CTextView::noEditorError() const
{
    // The code carries this file, this line and the view's full name; the thunks then wrap it
    // again without a name.
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CTextView_NotInitialised Text view has no editor: its initialisation failed or "
                           "has not run.");
}

// Handlers wrap a failure with this file and no object name; the operation
// already named the object. A view whose init failed has no editor: its
// handlers refuse to run.
#define ZIQ_TEXTVIEW_ATTR_THUNK(name) \
    long CTextView::_##name(CObject* object, CAttribute& value) \
    { \
        auto* view = static_cast<CTextView*>(object); \
        if (long err = view->editor ? view->name(value) : view->noEditorError()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
// The three thunk forms match the three handler signatures: attribute setters take a value, plain
// events take nothing, and parameterised events take an attribute map.
#define ZIQ_TEXTVIEW_EVENT_THUNK(name) \
    long CTextView::_##name(CObject* object) \
    { \
        auto* view = static_cast<CTextView*>(object); \
        if (long err = view->editor ? view->name() : view->noEditorError()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
#define ZIQ_TEXTVIEW_PARAMS_THUNK(name) \
    long CTextView::_##name(CObject* object, CAttributeMap& params) \
    { \
        auto* view = static_cast<CTextView*>(object); \
        if (long err = view->editor ? view->name(params) : view->noEditorError()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }

// Each line expands to the static _name that registerHandlers binds, which forwards to the virtual
// member of the same name.
ZIQ_TEXTVIEW_ATTR_THUNK(attrFontName)
ZIQ_TEXTVIEW_ATTR_THUNK(attrIsParagraphHoverable)
ZIQ_TEXTVIEW_ATTR_THUNK(attrIsParagraphSelectable)
ZIQ_TEXTVIEW_ATTR_THUNK(attrIsTextWrapped)
ZIQ_TEXTVIEW_ATTR_THUNK(attrLineHeightModifier)
ZIQ_TEXTVIEW_ATTR_THUNK(attrMaxTextHeight)
ZIQ_TEXTVIEW_ATTR_THUNK(attrParagraphHoverColor)
ZIQ_TEXTVIEW_ATTR_THUNK(attrParagraphSelectColor)
ZIQ_TEXTVIEW_ATTR_THUNK(attrParagraphSelectTextColor)
ZIQ_TEXTVIEW_ATTR_THUNK(attrParagraphSpacing)
ZIQ_TEXTVIEW_ATTR_THUNK(attrTextAlignment)
ZIQ_TEXTVIEW_ATTR_THUNK(attrTextAlignmentV)
ZIQ_TEXTVIEW_ATTR_THUNK(attrTextColor)
ZIQ_TEXTVIEW_ATTR_THUNK(attrTextColor1)
ZIQ_TEXTVIEW_ATTR_THUNK(attrTextColor2)
ZIQ_TEXTVIEW_ATTR_THUNK(attrTitle)
ZIQ_TEXTVIEW_PARAMS_THUNK(onAutoClick)
ZIQ_TEXTVIEW_EVENT_THUNK(onCopy)
ZIQ_TEXTVIEW_EVENT_THUNK(onCursorTimer)
ZIQ_TEXTVIEW_PARAMS_THUNK(onEditBoxTextChanged)
ZIQ_TEXTVIEW_EVENT_THUNK(onEditBoxTimer)
ZIQ_TEXTVIEW_EVENT_THUNK(onPaste)
ZIQ_TEXTVIEW_EVENT_THUNK(onTextSourceUpdate)
ZIQ_TEXTVIEW_PARAMS_THUNK(onVirtualKeyboardPress)

#undef ZIQ_TEXTVIEW_ATTR_THUNK
#undef ZIQ_TEXTVIEW_EVENT_THUNK
#undef ZIQ_TEXTVIEW_PARAMS_THUNK

} // namespace ziq
