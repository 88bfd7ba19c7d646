#pragma once
// "core:shared-attribute": keeps one attribute of its own ("attribute") equal
// to a string item of the application data, local or global ("is-global"),
// named by "data-name" or else by the object's own name, with "def-value"
// while the item is absent. A write of the item anywhere in the process
// (setValue here included) queues "update" to every such object on its own
// thread, which then reads the item again. The stored text is set as it
// stands: it comes from a file and is never resolved.
#include "Core/App/CAppData.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CSharedAttribute;

// Follows the item for its owner; only queues, never touches the attribute.
class CSharedAttributeBridge : public CAppDataBridge<CSharedAttribute> {
public:
    explicit CSharedAttributeBridge(CSharedAttribute* owner) : CAppDataBridge<CSharedAttribute>(owner) {}
    // Leaves the store before the owner can no longer take events.
    ~CSharedAttributeBridge() override;

    void onEvent(CBridgeEventData const* data) override;
};

class CSharedAttribute : public CObject {
public:
    static constexpr char const* Tag = "core:shared-attribute";

    CSharedAttribute();
    ~CSharedAttribute() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void releaseBridges() override;

    // Sets the attached attribute from the item (or the default).
    virtual long onUpdate();
    static long _onUpdate(CObject* object)
    {
        if (long err = static_cast<CSharedAttribute*>(object)->onUpdate())
            return ZIQ_PASS_ERROR(err);
        return 0;
    }

    // Any thread: queues "update" to this object's thread owner.
    void postUpdate();
    // Writes the item. The attached attribute changes only when the queued
    // "update" runs. A write that was not stored is an error.
    long setValue(CString const& value);

    CAppData* getStore() const { return store; }
    CString const& getAttachedName() const { return attrName; }
    CString const& getItemName() const { return itemName; }
    CString const& getDefaultValue() const { return defValue; }

private:
    CSharedAttributeBridge bridge;
    CAppData* store = nullptr; // not owned
    CString attrName;
    CString itemName;
    CString defValue;
};

} // namespace ziq
