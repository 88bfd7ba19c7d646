/*
 * Makes the base row selector's buttons and tracks which one is active. initChilds reads the
 * separator, binds the title list and builds the row. rebuildButtons releases the old buttons,
 * then makes one per list value (or per "button-count"), each with a parameter holder and seven
 * commands that call back into the selector's events, and finally keeps or resets the active
 * index. Clicks arrive with the button's index and go through the virtual setActiveButton. A
 * change to the list's values queues a rebuild.
 */
#include "UI/Controls/Selectors/CSelector.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// The seven commands of each button: their names, the button's event and
// the selector's event it runs.
struct CSelectorCommand {
    char const* name;
    char const* onEvent;
    char const* runEvent;
};

// Each entry becomes one command child per button, named by its first field, which turns that view
// event into that selector event. The xbutton entry must stay last: the command map is reused
// across entries, so the forwarded-params key it adds would stay on any command made after it.
constexpr CSelectorCommand SelectorCommands[] = {
    {"cmd-release", CViewEvents::MouseRelease, CControlEvents::ButtonReleased},
    {"cmd-cancel", CViewEvents::MouseCancelR, CControlEvents::ButtonCancelledR},
    {"cmd-press-r", CViewEvents::MousePressR, CControlEvents::ButtonPressedR},
    {"cmd-release-r", CViewEvents::MouseReleaseR, CControlEvents::ButtonReleasedR},
    {"cmd-enter", CViewEvents::MouseEnter, CControlEvents::ButtonEnter},
    {"cmd-exit", CViewEvents::MouseExit, CControlEvents::ButtonExit},
    {"cmd-xbutton", CViewEvents::MouseXButtonRelease, CControlEvents::ButtonXButton},
};

// Both title and real-title of a button past the list's values, as when the count comes from
// "button-count" with no list bound.
char const* const SelectorMissingTitle = "?";

} // namespace

CSelector::~CSelector()
{
    titleList.reset();
}

void CSelector::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regAttribute("active-button", &_attrActiveButton);
    handlers.regEvent(CControlEvents::ButtonReleased, CAttrEventHandler(&_onButtonReleased));
    handlers.regEvent(CControlEvents::ButtonEnter, CAttrEventHandler(&_onButtonEnter));
    handlers.regEvent(CControlEvents::ButtonExit, CAttrEventHandler(&_onButtonExit));
    handlers.regEvent(CControlEvents::ButtonCancelledR, CAttrEventHandler(&_onButtonCancelledR));
    handlers.regEvent(CControlEvents::ButtonPressedR, CAttrEventHandler(&_onButtonPressedR));
    handlers.regEvent(CControlEvents::ButtonReleasedR, CAttrEventHandler(&_onButtonReleasedR));
    handlers.regEvent(CControlEvents::ButtonXButton, CAttrEventHandler(&_onButtonXButton));
    handlers.regEvent(CControlEvents::RebuildButtons, CPlainEventHandler(&_onRebuildButtons));
}

long CSelector::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Read before the row is made, since button titles and the kept-active check both split on it.
    separator = getStringAttribute("separator-char");
    titleList.bind(this, CString(), CString(), nullptr, "button-title-list");
    // A change of the list's values comes back as RebuildButtons, so the row is remade each time
    // the list changes.
    titleList.listen(CParamEvents::ValuesChanged, CControlEvents::RebuildButtons);
    if (long err = rebuildButtons())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // On first init activeIndex is still NoChoiceYet, so even an "active-button" of -1 differs and
    // runs the loop that clears is-active on every button.
    if (long err = setActiveButton(getIntAttribute("active-button"), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

CString CSelector::keyOf(CString const& text) const
{
    if (separator.isEmpty())
        return text;
    // The last separator counts: with "|", the key of "a|b|c" is "c".
    int const at = text.rfind(separator);
    return at < 0 ? text : text.substr(at + separator.getLength(), -1);
}

long CSelector::rebuildButtons()
{
    // The active button's full title is kept before the row goes, so rebuildButtonsFinal can tell
    // whether the same value sits at that index afterwards.
    CString previousRealTitle;
    for (int i = 0; i < buttons.getItemCount(); ++i) {
        if (i == activeIndex)
            previousRealTitle = buttons[i]->getStringAttribute("real-title");
        buttons[i]->releaseBridged();
    }
    // The old buttons leave the tree later: from here on the array only
    // ever names buttons that stay, also after a failure part-way.
    buttons.clear();

    int count = getIntAttribute("button-count");
    CStructArray<CString, 32> values;
    // A bound list decides the count even with no values, giving no buttons; the cap then applies
    // to either source.
    if (CValueList* list = titleList.get()) {
        values = list->getValues(false);
        count = values.getItemCount();
    }
    if (count > MaxButtonCount)
        count = MaxButtonCount;

    // One map serves all buttons: the shared attributes are set once, and is-active, title and
    // real-title are overwritten on each pass.
    CAttributeMap attrs;
    CString const& innerBorder = getStringAttribute("button-inner-border");
    if (!innerBorder.isEmpty())
        attrs["inner-border"] = innerBorder;
    attrs["is-right-click-allowed"] = getBoolAttribute("is-right-click-allowed") ? 1 : 0;
    attrs["placement"] = "left";
    attrs["width"] = getStringAttribute("button-width");
    CString const& height = getStringAttribute("button-height");
    if (!height.isEmpty())
        attrs["height"] = height;
    CString const& color = getStringAttribute("button-color");
    if (!color.isEmpty())
        attrs["color"] = color;
    CString const buttonTag = getStringAttribute("button-tag");

    for (int i = 0; i < count; ++i) {
        attrs["is-active"] = i == activeIndex ? 1 : 0;
        if (i < values.getItemCount()) {
            CString const& text = values[i];
            attrs["real-title"] = text;
            // With "|", "Red|3" shows "Red" and keys on "3".
            int const at = separator.isEmpty() ? -1 : text.rfind(separator);
            attrs["title"] = at < 0 ? text : text.substr(0, at);
        } else {
            attrs["real-title"] = SelectorMissingTitle;
            attrs["title"] = SelectorMissingTitle;
        }
        CObject* button = nullptr;
        // A button made before a failure is released here, since it never reached the array.
        if (long err =
                createChild<CObject>(button, buttonTag, CString("button") + CString::itos(i), true, &attrs, nullptr)) {
            if (button)
                button->releaseBridged();
            return ZIQ_PASS_OBJECT_ERROR(err);
        }
        buttons.add(button);
        // A failure here leaves this button in the array, so the row still names every button made
        // so far.
        if (long err = makeButtonChildren(button, i))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    if (long err = updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The index is unchanged, so the base setActiveButton returns at once; the new buttons already
    // got is-active from the map.
    if (long err = refreshActiveButton())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = rebuildButtonsFinal(previousRealTitle))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelector::makeButtonChildren(CObject* button, int index)
{
    CObject* holder = nullptr;
    if (long err = button->createChild<CObject>(holder, getStringAttribute("run-event-params-tag"),
                                                CString("run-event-params"), true, nullptr, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CAttributeMap paramAttrs;
    paramAttrs["attr"] = "index";
    paramAttrs["value"] = index;
    CObject* param = nullptr;
    if (long err = holder->createChild<CObject>(param, getStringAttribute("param-data-tag"), CString("param"), true,
                                                &paramAttrs, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);

    CString const commandTag = getStringAttribute("view-command-tag");
    CAttributeMap commandAttrs;
    commandAttrs["run-event-target"] = getFullName();
    commandAttrs["run-event-params"] = holder->getFullName();
    for (CSelectorCommand const& command : SelectorCommands) {
        commandAttrs["on-event"] = command.onEvent;
        commandAttrs["run-event"] = command.runEvent;
        bool const isXButton = CString(command.onEvent) == CViewEvents::MouseXButtonRelease;
        if (isXButton)
            commandAttrs["run-event-forward-params"] = "xbutton";
        CObject* made = nullptr;
        if (long err =
                button->createChild<CObject>(made, commandTag, CString(command.name), true, &commandAttrs, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSelector::refreshActiveButton()
{
    if (long err = setActiveButton(activeIndex, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelector::setActiveButton(int index, bool)
{
    // Repeating the current index touches no button, which is why NoChoiceYet is used to force a
    // pass.
    if (index == activeIndex)
        return 0;
    // An index outside the row matches no button and leaves -1 with all buttons inactive: index 5
    // with three buttons gives -1.
    activeIndex = -1;
    for (int i = 0; i < buttons.getItemCount(); ++i) {
        if (i == index)
            activeIndex = i;
        if (long err = buttons[i]->setAttribute("is-active", i == index ? 1 : 0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSelector::rebuildButtonsFinal(CString const& previousRealTitle)
{
    if (activeIndex < 0 || previousRealTitle.isEmpty())
        return 0;
    // A list that shrank below the active index has changed there too.
    bool changed = activeIndex >= buttons.getItemCount();
    if (!changed)
        changed = keyOf(buttons[activeIndex]->getStringAttribute("real-title")) != keyOf(previousRealTitle);
    if (!changed)
        return 0;
    // NoChoiceYet makes setActiveButton(0) run even when 0 was already active; an empty row ends
    // at -1. With "|", active 2 holding "Red|3" before and "Blue|4" now gives keys "3" and "4", so
    // button 0 becomes active.
    activeIndex = NoChoiceYet;
    if (long err = setActiveButton(0, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelector::attrActiveButton(CAttribute& value)
{
    if (long err = setActiveButton(value.getInt(0), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelector::onButtonReleased(CAttributeMap& params)
{
    // A release without an index gives -1 and clears the active button.
    auto const* found = params.findNode(CControlEventKeys::Index);
    int const index = found ? found->value.getInt(-1) : -1;
    if (long err = setActiveButton(index, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Hooks for derived classes; the base ignores these events.
long CSelector::onButtonEnter(CAttributeMap&)
{
    return 0;
}

long CSelector::onButtonExit(CAttributeMap&)
{
    return 0;
}

long CSelector::onButtonCancelledR(CAttributeMap&)
{
    return 0;
}

long CSelector::onButtonPressedR(CAttributeMap&)
{
    return 0;
}

long CSelector::onButtonReleasedR(CAttributeMap&)
{
    return 0;
}

long CSelector::onButtonXButton(CAttributeMap&)
{
    return 0;
}

long CSelector::onRebuildButtons()
{
    if (long err = rebuildButtons())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelector::_attrActiveButton(CObject* object, CAttribute& value)
{
    // Static entry points: each casts the object to CSelector and wraps a failure with this source
    // location.
    if (long err = static_cast<CSelector*>(object)->attrActiveButton(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

#define ZIQ_SELECTOR_EVENT(name) \
    long CSelector::_##name(CObject* object, CAttributeMap& params) \
    { \
        if (long err = static_cast<CSelector*>(object)->name(params)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
ZIQ_SELECTOR_EVENT(onButtonEnter)
ZIQ_SELECTOR_EVENT(onButtonExit)
ZIQ_SELECTOR_EVENT(onButtonCancelledR)
ZIQ_SELECTOR_EVENT(onButtonPressedR)
ZIQ_SELECTOR_EVENT(onButtonReleased)
ZIQ_SELECTOR_EVENT(onButtonReleasedR)
ZIQ_SELECTOR_EVENT(onButtonXButton)
#undef ZIQ_SELECTOR_EVENT

long CSelector::_onRebuildButtons(CObject* object)
{
    if (long err = static_cast<CSelector*>(object)->onRebuildButtons())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
