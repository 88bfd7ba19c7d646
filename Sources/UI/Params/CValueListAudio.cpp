// The audio value list's set-up, its child UI parameters and what makes it
// rebuild; the entries themselves are built in CValueListAudioValues.cpp
// and CValueListAudioRouting.cpp.
#include "UI/Params/CValueListAudio.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CParamMessages.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

// One row of the keyword tables: a document word and the enum value it selects.
struct CValueListAudioKeyword {
    char const* text;
    int value;
};

// The words "mode" accepts; init refuses any other with an error.
constexpr CValueListAudioKeyword ListModes[] = {
    {"manual", CValueListAudio::ModeManual},
    {"audio-groups", CValueListAudio::ModeAudioGroups},
    {"audio-curgroup", CValueListAudio::ModeAudioCurGroup},
    {"audio-channels", CValueListAudio::ModeAudioChannels},
    {"audio-ins", CValueListAudio::ModeAudioIns},
    {"audio-min-max", CValueListAudio::ModeAudioMinMax},
    {"audio-outs", CValueListAudio::ModeAudioOuts},
    {"audio-routing-labels", CValueListAudio::ModeAudioRoutingLabels},
    {"audio-enum-value", CValueListAudio::ModeAudioEnumValue},
    {"audio-param-values", CValueListAudio::ModeAudioParamValues},
};

constexpr CValueListAudioKeyword RoutingModes[] = {
    {"full", CValueListAudio::RoutingFull},
    {"active-channels", CValueListAudio::RoutingActiveChannels},
    {"active-channel-names", CValueListAudio::RoutingActiveChannelNames},
    {"active-groups", CValueListAudio::RoutingActiveGroups},
    {"active-groups-with-channels", CValueListAudio::RoutingActiveGroupsWithChannels},
    {"active-group-per-channel", CValueListAudio::RoutingActiveGroupPerChannel},
};

// The slots a UI parameter fills by its name.
constexpr CValueListAudioKeyword SlotNames[] = {
    {"ui-param-grouping", CValueListAudio::ParamSlotGrouping},
    {"ui-param-group-names", CValueListAudio::ParamSlotGroupNames},
    {"ui-param-in-channel-names", CValueListAudio::ParamSlotInChannelNames},
    {"ui-param-in-routing", CValueListAudio::ParamSlotInRouting},
    {"ui-param-ms-pairs", CValueListAudio::ParamSlotMsPairs},
    {"ui-param-sidechain", CValueListAudio::ParamSlotSidechain},
    {"ui-param-channel-mute", CValueListAudio::ParamSlotChannelMute},
    {"ui-param-value", CValueListAudio::ParamSlotValue},
    {"ui-param-group-color", CValueListAudio::ParamSlotGroupColor},
};

// Exact, case-sensitive match in table order. -1 means unknown, which no enum value in these
// tables uses, so callers test for a negative result.
template <size_t N>
int keywordValue(CValueListAudioKeyword const (&table)[N], CString const& text)
{
    for (auto const& entry : table) {
        if (text == entry.text)
            return entry.value;
    }
    return -1;
}

} // namespace

CGroupColorSwatchSource::~CGroupColorSwatchSource() = default;

// Both bindings are dropped in the body, that is, before the base part and the remaining members
// are destroyed.
CValueListAudio::~CValueListAudio()
{
    interfaceClient.reset();
    groupSelector.reset();
}

CObject* CValueListAudio::create()
{
    return new CValueListAudio;
}

// Adds to the base registration, so "max-capacity" and UpdateValues still work on this list.
void CValueListAudio::registerHandlers(CObjectHandlers& handlers)
{
    CValueList::registerHandlers(handlers);
    handlers.regAttribute("routing-label-show-all-groups", &_attrRoutingLabelShowAllGroups);
    handlers.regAttribute("value-count", &_attrValueCount);
    handlers.regEvent(CParamEvents::GroupChange, &_onGroupChange);
}

long CValueListAudio::_attrRoutingLabelShowAllGroups(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CValueListAudio*>(object)->attrRoutingLabelShowAllGroups(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CValueListAudio::_attrValueCount(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CValueListAudio*>(object)->attrValueCount(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CValueListAudio::_onGroupChange(CObject* object, CAttributeMap& attributes)
{
    if (long code = static_cast<CValueListAudio*>(object)->onGroupChange(attributes))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CValueListAudio::init()
{
    if (long code = CValueList::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // The mode is read after the base init, so the "---" and manual-item flags are already set.
    // "manual" returns with no client, selector or child parameters.
    CString const& modeText = getStringAttribute("mode");
    int const modeValue = keywordValue(ListModes, modeText);
    if (modeValue < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1",
                               modeText);
    mode = EListMode(modeValue);
    isHideReserve = getBoolAttribute("is-hide-reserve");
    if (mode == ModeManual)
        return 0;

    // Only these modes take counts from the interface client. Other modes need no client;
    // "audio-outs" binds one but creates no UI parameter.
    char const* countEvent = nullptr;
    switch (mode) {
    case ModeAudioGroups:
        countEvent = CParamMessages::UpdateGroupCount;
        break;
    case ModeAudioChannels:
        countEvent = CParamMessages::UpdateInternalChannelCount;
        break;
    case ModeAudioIns:
    case ModeAudioOuts:
    case ModeAudioRoutingLabels:
        countEvent = CParamMessages::UpdateIOChannelCounts;
        break;
    default:
        break;
    }
    if (countEvent) {
        // In these modes a missing client is an error, not an empty list.
        interfaceClient.bindRequired(this, "ui.interface-client", CString(), nullptr, CString());
        if (!interfaceClient.get())
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate "
                                   "interface client.");
        // Required slots must all be registered before checkParamActivation treats the list as
        // all-active.
        if (mode == ModeAudioGroups)
            requireParam(ParamSlotGroupNames);
        if (mode == ModeAudioRoutingLabels) {
            requireParam(ParamSlotInRouting);
            requireParam(ParamSlotGroupNames);
            requireParam(ParamSlotInChannelNames);
            requireParam(ParamSlotGrouping);
            // The routing-label mode is checked only here, so an invalid "routing-label-mode"
            // fails init only in mode "audio-routing-labels".
            CString const& routingText = getStringAttribute("routing-label-mode");
            int const routingValue = keywordValue(RoutingModes, routingText);
            if (routingValue < 0)
                return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                       "@ziqstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label "
                                       "mode specified: %1",
                                       routingText);
            routingLabelMode = ERoutingLabelMode(routingValue);
            // The group modes link only when they disable the current group.
            if (routingLabelMode != RoutingActiveGroups && routingLabelMode != RoutingActiveGroupsWithChannels) {
                if (long code = linkToGroupSelector())
                    return ZIQ_PASS_OBJECT_ERROR(code);
            }
        }
        // Each count message from the client arrives as UpdateValues, which the base handler turns
        // into a rebuild.
        interfaceClient.listen(countEvent, CParamEvents::UpdateValues);
    }

    // "audio-curgroup" follows the selector whether or not a client is bound.
    if (mode == ModeAudioCurGroup) {
        requireParam(ParamSlotGroupNames);
        if (long code = linkToGroupSelector())
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    // Read for every mode but used only by the value modes below. A non-empty bridge also exempts
    // "format" from the check.
    CString const& bridgeName = getStringAttribute("bridge");
    if (mode == ModeAudioMinMax) {
        format = getStringAttribute("format");
        maxValue = getDoubleAttribute("max-value");
        minValue = getDoubleAttribute("min-value");
        CString const& formIdText = getStringAttribute("format-id");
        // 1 for "knob-circle", 2 for "automation-string" or "normal", and -1 for any other text,
        // including none.
        formatId = formIdText == "knob-circle"                                     ? 1
                   : (formIdText == "automation-string" || formIdText == "normal") ? 2
                                                                                   : -1;
        // Document text never reaches printf unless it takes exactly one
        // double.
        if (bridgeName.isEmpty() && !isSingleDoubleFormat(format)) {
            // With a bridge set the format is kept as read here; without one, anything that is not
            // a single-double conversion becomes "%g".
            CConsole::logLine(getFullName(), "format is not one floating-point conversion, \"%%g\" is used: \"%s\"",
                              reinterpret_cast<char const*>(format.convertToUTF8().getData()));
            format = "%g";
        }
    }
    if (mode == ModeAudioEnumValue || mode == ModeAudioParamValues)
        requireParam(ParamSlotValue);

    // Holds the first creation error; every case ends in the single check after the switch.
    long code = 0;
    switch (mode) {
    case ModeAudioGroups:
    case ModeAudioCurGroup:
        code = makeUIParam("ui-param-group-names", "ui.group-names-bridge", nullptr);
        break;
    case ModeAudioIns:
        code = makeUIParam("ui-param-in-channel-names", "ui.in-channel-names-bridge", nullptr);
        break;
    case ModeAudioMinMax:
    case ModeAudioEnumValue:
    case ModeAudioParamValues:
        if (!bridgeName.isEmpty())
            code = makeUIParam("ui-param-value", bridgeName, &getStringAttribute("group-selector"));
        break;
    case ModeAudioRoutingLabels: {
        // Each of these is made unconditionally; the first failure stops the loop.
        static constexpr char const* Required[][2] = {
            {"ui-param-in-channel-names", "ui.in-channel-names-bridge"},
            {"ui-param-group-names", "ui.group-names-bridge"},
            {"ui-param-grouping", "ui.grouping-bridge"},
            {"ui-param-in-routing", "ui.in-routing-bridge"},
        };
        // Each of these is made only when an object with the bridge's name is found. The loop is
        // skipped as soon as any earlier creation has failed.
        static constexpr char const* Optional[][2] = {
            {"ui-param-ms-pairs", "ui.ms-pairs-bridge"},
            {"ui-param-sidechain", "ui.sidechain-bridge"},
            {"ui-param-channel-mute", "ui.sidechain-mute-bridge"},
        };
        for (auto const& p : Required) {
            if ((code = makeUIParam(p[0], p[1], nullptr)))
                break;
        }
        for (auto const& p : Optional) {
            if (code)
                break;
            if (findObject(p[1]))
                code = makeUIParam(p[0], p[1], nullptr);
        }
        break;
    }
    default:
        break;
    }
    if (code)
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// The child's tag comes from "ui-param-tag", and its name is the slot keyword that registerParam
// maps back through SlotNames. The pointer createChild fills is not kept.
long CValueListAudio::makeUIParam(char const* name, CString const& bridgeName, CString const* groupSelectorName)
{
    CAttributeMap creation;
    creation[CString("bridge")] = bridgeName;
    if (groupSelectorName)
        creation[CString("group-selector")] = *groupSelectorName;
    CUIParam* made = nullptr;
    if (long code = createChild(made, getStringAttribute("ui-param-tag"), name, false, &creation, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CValueListAudio::requireParam(EParamSlot slot)
{
    requiredSlots.add(slot);
}

// Binds the selector named by the "group-selector" attribute and has its GroupChange reach this
// list as GroupChange, that is, onGroupChange. Always returns 0. updateRoutingValues may call it
// again later.
long CValueListAudio::linkToGroupSelector()
{
    groupSelector.bindRequired(this, CString(), CString(), nullptr, "group-selector");
    groupSelector.listen(CParamEvents::GroupChange, CParamEvents::GroupChange);
    // Without a selector the current group stays as it is.
    if (CParamGroupSelector* selector = groupSelector.get())
        curGroupIndex = selector->getGroupIndex();
    return 0;
}

// Null when the slot was never registered or its parameter was removed (performRemoveChild clears
// it).
CUIParam* CValueListAudio::slotParam(EParamSlot slot) const
{
    auto* found = paramItems.findNode(int(slot));
    return found ? found->value.param : nullptr;
}

CUIParam* CValueListAudio::activeSlotParam(EParamSlot slot) const
{
    auto* found = paramItems.findNode(int(slot));
    return found && found->value.isActive ? found->value.param : nullptr;
}

// Names outside SlotNames are ignored. The active state is refreshed before being recorded, so the
// slot starts with the parameter's current state.
void CValueListAudio::registerParam(CUIParam* param)
{
    int const slot = keywordValue(SlotNames, param->getStringAttribute("name"));
    if (slot < 0)
        return;
    CParamListItem& item = paramItems.insertNode(slot)->value;
    item.param = param;
    param->checkActiveState();
    item.isActive = param->getActive();
}

void CValueListAudio::activateParam(CUIParam* param)
{
    // The handler interface returns nothing, so an error from the rebuild is logged and dropped.
    logAndDrop(checkParamActivation(param, true));
}

void CValueListAudio::deactivateParam(CUIParam* param)
{
    logAndDrop(checkParamActivation(param, false));
}

// While any required slot is unregistered, the list counts as not all-active and nothing is
// recorded. Otherwise the state is recorded and a rebuild happens only when the all-active result
// flips. Example: all active, one deactivates, the result becomes false and a rebuild follows. A
// second deactivation leaves it false, so no rebuild.
long CValueListAudio::checkParamActivation(CUIParam* param, bool state)
{
    for (int i = 0; i < requiredSlots.getItemCount(); ++i) {
        if (!paramItems.findNode(int(requiredSlots[i]))) {
            isAllParamsActive = false;
            return 0;
        }
    }
    auto allActive = [this] {
        for (auto it = paramItems.begin(); it != paramItems.end(); ++it) {
            if (!it->value.isActive)
                return false;
        }
        return true;
    };
    bool const wasActive = allActive();
    // Every slot holding this parameter gets the new state.
    for (auto it = paramItems.begin(); it != paramItems.end(); ++it) {
        if (it->value.param == param)
            it->value.isActive = state;
    }
    isAllParamsActive = allActive();
    if (wasActive == isAllParamsActive)
        return 0;
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// Every parameter change rebuilds, except when the value slot's parameter, still on the bridge the
// scale labels came from with an unchanged description revision, reports element changes.
long CValueListAudio::updateParamState(CUIParam* param, int, int count)
{
    // Labels made from the description alone (a scale's) stay as they are
    // while only element values change.
    if (count > 0 && scaleBridge && param == slotParam(ParamSlotValue) && param->getBridge() == scaleBridge &&
        scaleBridge->infoRevision == scaleRevision)
        return 0;
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// The slot's node stays, so a required slot still counts as registered, but with no parameter and
// as inactive. The slot is cleared before the base removes the child.
void CValueListAudio::performRemoveChild(CObject* child)
{
    for (auto it = paramItems.begin(); it != paramItems.end(); ++it) {
        if (it->value.param == child) {
            it->value.param = nullptr;
            it->value.isActive = false;
        }
    }
    CValueList::performRemoveChild(child);
}

long CValueListAudio::attrRoutingLabelShowAllGroups(CAttribute& value)
{
    // A missing value reads as false; only a change rebuilds.
    bool const show = value.getBool(false);
    if (show == isShowAllGroups)
        return 0;
    isShowAllGroups = show;
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CValueListAudio::attrValueCount(CAttribute& value)
{
    // The count of min-max labels; a missing value reads as 0, and only a change rebuilds.
    int const count = value.getInt(0);
    if (count == valueCount)
        return 0;
    valueCount = count;
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CValueListAudio::onGroupChange(CAttributeMap& attributes)
{
    CString text;
    // A missing Index key leaves the text empty, which reads as -1, that is, no group. Only a
    // change of index rebuilds.
    if (auto* node = attributes.findNode(CString(CParamEventKeys::Index)))
        node->value.getStringConst(text, CString::EmptyString);
    int const index = text.getInt(-1);
    if (index == curGroupIndex)
        return 0;
    curGroupIndex = index;
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
