/*
 * Keeps one attribute of this object equal to a string item of the application data. init picks
 * the local or global store, the item name and the default, attaches the bridge to that item and
 * copies the item once. The bridge's onEvent only queues the update event; the registered handler
 * then runs onUpdate on the object's own thread, which reads the item again. setValue writes to
 * the store and relies on that same queued path to change the attribute. The destructor,
 * releaseBridges and the bridge's own destructor each detach the bridge from the store.
 */
#include "Core/Objects/CSharedAttribute.h"
#include "Core/Objects/CBridgedEvents.h"

namespace ziq {

CSharedAttributeBridge::~CSharedAttributeBridge()
{
    setBridgeBase(nullptr, nullptr);
}

void CSharedAttributeBridge::onEvent(CBridgeEventData const*)
{
    // Runs on whichever thread wrote the item, so it only queues; the attribute is set later by
    // the handler.
    owner->postUpdate();
}

// The bridge keeps this object as its owner but is attached to no store until init.
CSharedAttribute::CSharedAttribute() : bridge(this) {}

CSharedAttribute::~CSharedAttribute()
{
    // No event may reach the owner's strings while they are destroyed.
    bridge.setBridgeBase(nullptr, nullptr);
}

CObject* CSharedAttribute::create()
{
    return new CSharedAttribute;
}

void CSharedAttribute::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    // The event queued by postUpdate arrives here and runs onUpdate through _onUpdate.
    handlers.regEvent(CBridgedEvents::SharedAttributeUpdate, &_onUpdate);
}

long CSharedAttribute::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A true "is-global" selects AppDataGlobal; anything else selects the local data.
    CAppData* const chosen =
        getBoolAttribute("is-global") ? static_cast<CAppData*>(&AppDataGlobal) : static_cast<CAppData*>(&AppDataLocal);
    attrName = getStringAttribute("attribute");
    if (attrName.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    // store is set only after the attribute name was found, so a failed init leaves onUpdate and
    // setValue seeing no store.
    store = chosen;
    itemName = getStringAttribute("data-name");
    // Example: with no "data-name", an object named "volume" follows the item "volume".
    if (itemName.isEmpty())
        itemName = getStringAttribute("name");
    defValue = getStringAttribute("def-value");
    // The bridge gets the address of itemName, not a copy, and is attached only after every name
    // is set.
    bridge.setBridgeBase(store, &itemName);
    // The first read sets the attribute before any write arrives; its error fails init.
    if (long err = onUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CSharedAttribute::releaseBridges()
{
    bridge.setBridgeBase(nullptr, nullptr);
    // Detaching first stops the store from queueing updates while the base releases the rest.
    CObject::releaseBridges();
}

long CSharedAttribute::onUpdate()
{
    // Before a successful init there is no store, and an update does nothing.
    if (!store)
        return 0;
    // An absent item yields defValue.
    CString const value = store->getString(itemName, defValue);
    // Read from a file: typed, but never resolved as an expression.
    if (long err = setAttributeLiteral(attrName, value, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CSharedAttribute::postUpdate()
{
    CAttributeMap attributes;
    // The empty attribute map is sent only to name the event; the object is addressed by its full
    // name.
    runEventBridged(getFullName(), CBridgedEvents::SharedAttributeUpdate, attributes);
}

long CSharedAttribute::setValue(CString const& value)
{
    if (!store)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSharedAttribute_setValue_NoStore Shared attribute '%1' is not attached to "
                               "the application data.",
                               attrName);
    // A false result from the store becomes an error naming the item.
    if (!store->setString(itemName, value, this))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSharedAttribute_setValue_WriteFailed The shared value '%1' could not be "
                               "stored.",
                               itemName);
    return 0;
}

} // namespace ziq
