// The UI parameter handle's binding: its sources, its events and the
// refreshes it asks of its owner.
#include "UI/Params/CUIParam.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Objects/CSharedAttribute.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

// Past this many elements a held change is recorded as a full refresh: one
// map entry per element would cost more than redrawing everything.
constexpr int MaxHeldRange = 1024;

} // namespace

CUIParamGroupSource::~CUIParamGroupSource() = default;

CUIParam::~CUIParam() = default;

CObject* CUIParam::create()
{
    return new CUIParam;
}

void CUIParam::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    // Each attribute and event goes to a static function that forwards it to the matching member
    // of the object it arrives on.
    handlers.regAttribute("bridge", &_attrBridge);
    handlers.regAttribute("element", &_attrElement);
    handlers.regAttribute("shared-attribute-value", &_attrSharedAttributeValue);
    handlers.regEvent(CParamEvents::GroupChange, &_onGroupChange);
    handlers.regEvent(CParamEvents::ParamChange, &_onParamChange);
}

long CUIParam::_attrBridge(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CUIParam*>(object)->attrBridge(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParam::_attrElement(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CUIParam*>(object)->attrElement(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParam::_attrSharedAttributeValue(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CUIParam*>(object)->attrSharedAttributeValue(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParam::_onGroupChange(CObject* object, CAttributeMap& attributes)
{
    if (long code = static_cast<CUIParam*>(object)->onGroupChange(attributes))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParam::_onParamChange(CObject* object, CAttributeMap& attributes)
{
    if (long code = static_cast<CUIParam*>(object)->onParamChange(attributes))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

void CUIParam::logFailure(long code)
{
    logAndDrop(code);
}

CObject* CUIParam::selectorObject() const
{
    // The selector is known only through its interface; the cross-cast gives the object whose name
    // is listened to, or null if it is not a CObject.
    return dynamic_cast<CObject*>(groupSelector.get());
}

long CUIParam::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    updateOnAnyGroup = getBoolAttribute("is-update-on-any-group");
    simpleAttr = getBoolAttribute("is-simple-attr");
    // The parent must implement the handler interface; any other parent fails init.
    owner = dynamic_cast<CUIParamUpdateHandler*>(getParent());
    if (!owner)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");

    CString const path = getStringAttribute("shared-attribute");
    if (!path.isEmpty()) {
        // A shared value: "bridge", "element" and "group-selector" are not read.
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObjectInternal(path));
        if (!sharedAttribute)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                                   path);
        active = true;
    } else {
        if (long code = findObjectByAttr(bridge, "bridge", false))
            return ZIQ_PASS_OBJECT_ERROR(code);
        elementOffset = getIntAttribute("element");
        // A "bridge" that finds no object leaves the bridge null and the handle inactive.
        active = bridge.get() != nullptr;
        if (long code = findObjectByAttr(groupSelector, "group-selector", false))
            return ZIQ_PASS_OBJECT_ERROR(code);
        // Without a selector the handle stays on group 0 and listens to no group changes.
        if (CObject* selector = selectorObject()) {
            groupIndex = groupSelector->getGroupIndex();
            listenObject(selector->getFullName(), CParamEvents::GroupChange, CParamEvents::GroupChange);
        } else {
            groupIndex = 0;
        }
    }

    // Registering comes before the activation call, so the owner knows the handle when it is told
    // its state.
    if (long code = owner->performRegisterParam(this))
        return ZIQ_PASS_OBJECT_ERROR(code);

    // A handle with neither a bridge nor a shared attribute returns here without telling the owner
    // anything.
    if (!bridge) {
        // A simple handle turns active at its first check.
        if (sharedAttribute) {
            if (long code = owner->performActivateParam(this))
                return ZIQ_PASS_OBJECT_ERROR(code);
        }
        return 0;
    }
    // A negative offset addresses nothing: inactive from the start rather
    // than reported active and dropped at the first use.
    active = bridge->isValid() && elementOffset >= 0;
    // A single-group bridge has no other group to filter out, so every change is taken.
    if (bridge->isSingleGroup())
        updateOnAnyGroup = true;
    // The owner is told the starting state exactly once, active or not.
    long code = active ? owner->performActivateParam(this) : owner->performDeactivateParam(this);
    return code ? ZIQ_PASS_OBJECT_ERROR(code) : 0;
}

long CUIParam::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    if (bridge)
        listenBridge();
    // Count 0 asks the owner to refresh every element, so it reads the initial values.
    if (long code = reportUpdate(0, 0))
        return ZIQ_PASS_OBJECT_ERROR(code);
    if (long code = sendEvent(CParamEvents::UIParamReady, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CUIParam::performRelease()
{
    // The owner outlives its children's release: it must not keep a pointer
    // to this handle once it is gone.
    if (owner)
        owner->forgetUIParam(this);
    owner = nullptr;
    // A gesture cut short still closes its record, or the bridge would keep
    // writing under it; the bridge may have gone first.
    if (changeStarted && !listenedBridge.isEmpty() && findObjectInternal(listenedBridge) == bridge.get())
        bridge->finishParamChange();
    // Cleared so that a second release does not finish the record again.
    changeStarted = false;
    CObject::performRelease();
}

void CUIParam::listenBridge()
{
    // The name is kept so that unlistening after a rebinding still names the bridge that was
    // listened to.
    listenedBridge = bridge->getFullName();
    listenObject(listenedBridge, CParamEvents::ParamChange, CParamEvents::ParamChange);
}

void CUIParam::unlistenBridge()
{
    if (listenedBridge.isEmpty())
        return;
    unlistenObject(listenedBridge, CParamEvents::ParamChange);
    listenedBridge.clear();
}

bool CUIParam::computeActive()
{
    // Text sources are always usable; a bridge needs a non-negative offset and must report itself
    // valid.
    if (sharedAttribute || simpleAttr)
        return true;
    return bridge && elementOffset >= 0 && bridge->isValid();
}

bool CUIParam::checkActiveState()
{
    bool const wanted = computeActive();
    // An unchanged state is not told to the owner.
    if (wanted == active)
        return active;
    active = wanted;
    if (owner)
        logFailure(active ? owner->performActivateParam(this) : owner->performDeactivateParam(this));
    return active;
}

long CUIParam::reportUpdate(int offset, int count)
{
    if (!owner)
        return 0;
    if (long code = owner->performUpdateParamState(this, offset, count))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CUIParam::requestUpdate(int offset, int count)
{
    if (!holdingUpdates)
        return reportUpdate(offset, count);
    // A full refresh, or a range longer than MaxHeldRange (for example 2000 elements), is recorded
    // as the single key -1.
    if (count <= 0 || count > MaxHeldRange) {
        heldUpdates[-1] = true;
        return 0;
    }
    // Marks merge in the map, so holding 3..5 and then 4..6 records keys 3, 4, 5 and 6 once each.
    for (int i = 0; i < count; ++i)
        heldUpdates[offset + i] = true;
    return 0;
}

long CUIParam::attrBridge(CAttribute&)
{
    // While loading, init and initChilds bind the first bridge; a shared
    // value never takes one.
    if (getState() < StateChildsDone || sharedAttribute)
        return 0;
    // The old bridge's events are dropped before rebinding, so only the new bridge drives
    // refreshes.
    unlistenBridge();
    if (long code = findObjectByAttr(bridge, "bridge", false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    // Unlike checkActiveState, the owner is told the state here even when it has not changed.
    active = bridge && bridge->isValid() && elementOffset >= 0;
    long code = 0;
    if (owner) {
        code = active ? owner->performActivateParam(this) : owner->performDeactivateParam(this);
        // The full refresh follows only a successful state report.
        if (!code)
            code = owner->performUpdateParamState(this, 0, 0);
    }
    if (bridge)
        listenBridge();
    return code ? ZIQ_PASS_OBJECT_ERROR(code) : 0;
}

long CUIParam::attrElement(CAttribute& value)
{
    int const offset = value.getInt(0);
    // A moved window changes every element the handle shows, hence the full refresh; an unchanged
    // offset asks for none.
    if (offset == elementOffset)
        return 0;
    elementOffset = offset;
    if (long code = reportUpdate(0, 0))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CUIParam::attrSharedAttributeValue(CAttribute& value)
{
    // The refresh goes through requestUpdate, so a held handle records it instead.
    simpleValue = value.getString();
    if (long code = requestUpdate(0, 0))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CUIParam::onParamChange(CAttributeMap& attributes)
{
    int const group = CAttributeReader::integer(attributes, CParamEventKeys::Group);
    // Changes to another group are ignored unless the handle follows every group or the change
    // carries default values.
    if (group != groupIndex && !updateOnAnyGroup && group != DefaultsGroup)
        return 0;
    // The active state is rechecked first, so the owner hears of an activation before the refresh.
    checkActiveState();
    // The parameter's numbering, as the bridge sends it.
    int const offset = CAttributeReader::integer(attributes, CParamEventKeys::ElementOffset);
    // A replacing change refreshes everything (count 0).
    int const count = CAttributeReader::flag(attributes, CParamEventKeys::IsReplacing)
                          ? 0
                          : CAttributeReader::integer(attributes, CParamEventKeys::ElementCount);
    long code = 0;
    // A negative count becomes 0, a full refresh; while held, requestUpdate treats it as full as
    // well.
    if (!holdingUpdates)
        code = reportUpdate(offset, count < 0 ? 0 : count);
    else
        code = requestUpdate(offset, count);
    return code ? ZIQ_PASS_OBJECT_ERROR(code) : 0;
}

long CUIParam::onGroupChange(CAttributeMap& attributes)
{
    auto* node = attributes.findNode(CString(CParamEventKeys::Index));
    // A missing index reads as -1.
    int const index = node ? node->value.getString().getInt(-1) : -1;
    if (index == groupIndex)
        return 0;
    groupIndex = index;
    checkActiveState();
    // Every element now reads another group, so all are refreshed.
    if (long code = requestUpdate(0, 0))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CUIParam::holdUpdates()
{
    // Holding does not nest: a second hold changes nothing and one unhold ends it.
    if (holdingUpdates)
        return;
    holdingUpdates = true;
    heldUpdates.clear();
}

long CUIParam::unholdUpdates()
{
    if (!holdingUpdates)
        return 0;
    // The flag is cleared first, so the reports below go straight to the owner.
    holdingUpdates = false;
    // A full-refresh mark replaces all recorded ranges with a single full refresh.
    if (heldUpdates.findNode(-1)) {
        if (long code = reportUpdate(0, 0))
            return ZIQ_PASS_OBJECT_ERROR(code);
        heldUpdates.clear();
        return 0;
    }
    // Keys that follow one another in the map's order form one run: keys 3, 4, 5, 9 give reports
    // (3, 3) and (9, 1).
    auto it = heldUpdates.begin();
    while (it != heldUpdates.end()) {
        int const first = it->key;
        int last = first;
        for (++it; it != heldUpdates.end() && it->key == last + 1; ++it)
            last = it->key;
        if (long code = reportUpdate(first, last - first + 1))
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    heldUpdates.clear();
    return 0;
}

} // namespace ziq
