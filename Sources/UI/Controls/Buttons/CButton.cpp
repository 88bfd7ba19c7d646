/*
 * A button control built on the frame. init reads its flags and binds the shared attribute and two
 * item-list targets. initChilds then applies the starting active look. Picture buttons prepare and
 * draw an image from the image set at imageSetIndex in place of the frame. The static handlers
 * registered in registerHandlers cast the object to CButton and wrap any failure in an error code
 * that carries the source position.
 */
#include "UI/Controls/Buttons/CButton.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CSharedAttribute.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// Exact words only: any other text, in any letter case, is the first side.
int buttonAlignmentOf(CString const& text, char const* farSide)
{
    // For example, with farSide "right": "center" gives 0, "right" gives 1, and "Right" or an
    // empty text gives -1.
    if (text == "center")
        return 0;
    return text == farSide ? 1 : -1;
}

} // namespace

CButton::~CButton()
{
    // Drops the three bindings in the destructor body, before the member and base destructors run.
    sharedAttribute.reset();
    itemList.reset();
    itemDynList.reset();
}

CObject* CButton::create()
{
    return new CButton;
}

void CButton::registerHandlers(CObjectHandlers& handlers)
{
    // The base view's attributes and events are registered first, then the button's own.
    CView::registerHandlers(handlers);
    handlers.regAttribute("image-set-index", &_attrImageSetIndex);
    handlers.regAttribute("is-active", &_attrIsActive);
    handlers.regAttribute("is-item-list-empty", &_attrIsItemListEmpty);
    handlers.regAttribute("is-temp-pushed", &_attrIsTempPushed);
    handlers.regAttribute("selected-item", &_attrSelectedItem);
    handlers.regAttribute("title", &_attrTitle);
    handlers.regAttribute("ui-style-shadow-hidden", &_attrUIStyleShadowHidden);
    // ItemListUpdated is also the name under which init's listen calls forward value-list and
    // dynamic-list changes.
    handlers.regEvent(CControlEvents::ItemListUpdated, CPlainEventHandler(&_onItemListUpdated));
    handlers.regEvent(CControlEvents::PopupToggleCheckPress, CAttrEventHandler(&_onPopupToggleCheckPress));
    handlers.regEvent(CControlEvents::PopupToggleCheckRelease, CPlainEventHandler(&_onPopupToggleCheckRelease));
    handlers.regEvent(CControlEvents::SharedAttrToggle, CPlainEventHandler(&_onSharedAttrToggle));
}

long CButton::init()
{
    // A failure in the frame's init stops here, before any attribute is read.
    if (long err = CFrame::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    sharedAttribute.bind(this, CString(), CString(), nullptr, "shared-attribute");
    activityParamId = registerUIParam(ActivityParamName, true);
    isPicture = getBoolAttribute("is-picture");
    isXButtonAllowed = getBoolAttribute("is-x-button-allowed");
    // Alignments are read only for picture buttons; other buttons keep their initial values.
    if (isPicture) {
        picAlignmentH = buttonAlignmentOf(getStringAttribute("pic-alignment-h"), "right");
        picAlignmentV = buttonAlignmentOf(getStringAttribute("pic-alignment-v"), "bottom");
    }
    isInverse = getBoolAttribute("is-inverse");
    isCheckbox = getBoolAttribute("is-checkbox");
    isRightClickAllowed = getBoolAttribute("is-right-click-allowed");
    // A value list's change reaches the button under the list's event name.
    itemList.bind(this, CString(), CControlEvents::ItemListUpdated, nullptr, "item-list");
    itemList.listen(CParamEvents::ValuesChanged, CControlEvents::ItemListUpdated);
    // Both targets bind to the same "item-list" attribute, one following a value list and the
    // other a dynamic list; a change from either arrives as ItemListUpdated.
    itemDynList.bind(this, CString(), CControlEvents::ItemListUpdated, nullptr, "item-list");
    itemDynList.listen(CParamEvents::DynamicListUpdated, CControlEvents::ItemListUpdated);
    // Runs after every flag above has been read, so the disabled state sees them all.
    if (long err = updateDisabledState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::initChilds()
{
    if (long err = CFrame::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The active look of the starting state: an inverse button is "active"
    // while off, before any change of the flag.
    if (long err = applyActiveLook())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::attrImageSetIndex(CAttribute& value)
{
    imageSetIndex = value.getInt(0);
    // Only picture buttons draw with the index, so only they redraw; other buttons just store it.
    if (isPicture)
        redrawAll();
    return 0;
}

long CButton::attrUIStyleShadowHidden(CAttribute&)
{
    // Any change of this attribute recomputes the shadow from the push state, 1 while pushed and 0
    // otherwise; the attribute's value itself is not read.
    if (long err = updateShadow(isPushed ? 1 : 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

bool CButton::prepareDraw()
{
    // Non-picture buttons prepare and draw as a plain frame.
    if (!isPicture)
        return CFrame::prepareDraw();
    // Picture buttons prepare the image at imageSetIndex with the draw colours and always report
    // that they are ready.
    prepareDrawImage(imageSetIndex, true, drawData.colors);
    return true;
}

void CButton::draw(CSector const& sector) const
{
    if (!isPicture) {
        CFrame::draw(sector);
        return;
    }
    // Draws the prepared image at picturePos, clipped to the total clip region.
    drawImage(sector, imageSetIndex, true, drawData.colors, picturePos, totalClipRegionIndex, 1.0, false, false, false);
}

// Each macro defines a static handler that casts the object to CButton and calls the member. A
// nonzero result is wrapped in an error code that carries this file's path and line; 0 passes
// through.
#define ZIQ_BUTTON_ATTR(name) \
    long CButton::_##name(CObject* object, CAttribute& value) \
    { \
        if (long err = static_cast<CButton*>(object)->name(value)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
#define ZIQ_BUTTON_PLAIN(name) \
    long CButton::_##name(CObject* object) \
    { \
        if (long err = static_cast<CButton*>(object)->name()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
// There is one handler for each registered attribute and plain event; the press handler takes
// parameters, so it is written out below.
ZIQ_BUTTON_ATTR(attrImageSetIndex)
ZIQ_BUTTON_ATTR(attrIsItemListEmpty)
ZIQ_BUTTON_ATTR(attrIsActive)
ZIQ_BUTTON_ATTR(attrIsTempPushed)
ZIQ_BUTTON_ATTR(attrSelectedItem)
ZIQ_BUTTON_ATTR(attrTitle)
ZIQ_BUTTON_ATTR(attrUIStyleShadowHidden)
ZIQ_BUTTON_PLAIN(onItemListUpdated)
ZIQ_BUTTON_PLAIN(onPopupToggleCheckRelease)
ZIQ_BUTTON_PLAIN(onSharedAttrToggle)

long CButton::_onPopupToggleCheckPress(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CButton*>(object)->onPopupToggleCheckPress(params))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
