#pragma once
// The row selector: a view that makes its own row of buttons, one per value
// of the value list named by "button-title-list" (or "button-count" buttons
// without one), and keeps at most one of them active. Each button gets
// commands that run the selector's "button-..." events with the button's
// "index"; a click makes that button the active one. Derived classes say
// what a choice means (setActiveButton) and where the count comes from; the
// base has no tag of its own.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/cptr.h"
#include "Core/Objects/CTarget.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"

namespace ziq {

class CSelector : public CView {
public:
    // A count from the document beyond this makes this many buttons.
    static constexpr int MaxButtonCount = 256;
    // The active index before the first choice: never equal to a real one.
    static constexpr int NoChoiceYet = -2;

    // -1: none active.
    int32_t activeIndex = NoChoiceYet;
    // The generated buttons in index order; children of the selector, not
    // owned here. Never holds a button whose release is queued.
    CInitArray<cptr<CObject*>, 32> buttons;
    CTarget<CValueList*> titleList;
    // "separator-char", read once by initChilds.
    CString separator;

    ~CSelector() override;
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;

    virtual long refreshActiveButton();
    virtual long setActiveButton(int index, bool byUser);
    virtual long attrActiveButton(CAttribute& value);
    virtual long onButtonEnter(CAttributeMap& params);
    virtual long onButtonExit(CAttributeMap& params);
    virtual long onButtonCancelledR(CAttributeMap& params);
    virtual long onButtonPressedR(CAttributeMap& params);
    virtual long onButtonReleased(CAttributeMap& params);
    virtual long onButtonReleasedR(CAttributeMap& params);
    virtual long onButtonXButton(CAttributeMap& params);
    virtual long onRebuildButtons();
    // Keeps the active index when the button now there carries the same
    // value (the part after the separator) as before, else activates the
    // first button.
    virtual long rebuildButtonsFinal(CString const& previousRealTitle);

    // Releases the row and makes it again from the list or the count.
    long rebuildButtons();
    int getButtonCount() const { return buttons.getItemCount(); }

    static long _attrActiveButton(CObject* object, CAttribute& value);
    static long _onButtonEnter(CObject* object, CAttributeMap& params);
    static long _onButtonExit(CObject* object, CAttributeMap& params);
    static long _onButtonCancelledR(CObject* object, CAttributeMap& params);
    static long _onButtonPressedR(CObject* object, CAttributeMap& params);
    static long _onButtonReleased(CObject* object, CAttributeMap& params);
    static long _onButtonReleasedR(CObject* object, CAttributeMap& params);
    static long _onButtonXButton(CObject* object, CAttributeMap& params);
    static long _onRebuildButtons(CObject* object);

private:
    // Button i's parameter holder, parameter and seven commands.
    long makeButtonChildren(CObject* button, int index);
    // The text after the last separator, or the whole text.
    CString keyOf(CString const& text) const;
};

} // namespace ziq
