#pragma once
// Object "ui:value-list": a value list whose entries are computed from the
// audio side, by "mode":
//   "manual"               the document's entries only;
//   "audio-groups"         the channel groups' names;
//   "audio-curgroup"       the current group's name;
//   "audio-channels"       one letter per internal channel;
//   "audio-ins"            the input channels' names, side-chain ones in
//                          parentheses;
//   "audio-outs"           OUT1 ... OUTn;
//   "audio-min-max"        "value-count" evenly spaced scale labels;
//   "audio-enum-value"     the state names of an enumerated parameter;
//   "audio-param-values"   the texts of a multi-element parameter;
//   "audio-routing-labels" the channel routing (CValueListAudioRouting.cpp).
// Parameter texts come through child UI parameters that init makes and
// that register back by name; counts come from "ui.interface-client",
// whose count events rebuild. While a registered UI parameter is inactive
// the list is empty. Modes that show the current group follow the channel-
// group selector named by "group-selector".
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"

namespace ziq {

// What "group-color-swatch" of a routing label list must be: a list of
// texts, one per colour index, put in front of a group's name.
class CGroupColorSwatchSource {
public:
    virtual ~CGroupColorSwatchSource();
    virtual long getColorSwatchItems(CStructArray<CString, 32>& items) = 0;
};

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:value-list";
    // The text the enumerated-state converter gives a value it has no name
    // for.
    static constexpr char const* ReserveText = "Reserve";
    // At most this many scale labels or enumerated values: a document or a
    // parameter range must not make the editor build millions of texts.
    static constexpr int MaxComputedEntries = 4096;

    enum EParamSlot : int {
        ParamSlotGrouping = 0,
        ParamSlotGroupNames = 1,
        ParamSlotInChannelNames = 2,
        ParamSlotInRouting = 3,
        ParamSlotMsPairs = 6,
        ParamSlotSidechain = 7,
        ParamSlotChannelMute = 8,
        ParamSlotValue = 9,
        ParamSlotGroupColor = 10,
    };

    enum EListMode : int {
        ModeManual = 0,
        ModeAudioGroups,
        ModeAudioCurGroup,
        ModeAudioChannels,
        ModeAudioIns,
        ModeAudioMinMax,
        ModeAudioOuts,
        ModeAudioRoutingLabels,
        ModeAudioEnumValue,
        ModeAudioParamValues,
    };

    enum ERoutingLabelMode : int {
        RoutingFull = 0,
        RoutingActiveChannels,
        RoutingActiveChannelNames,
        RoutingActiveGroups,
        RoutingActiveGroupsWithChannels,
        RoutingActiveGroupPerChannel,
    };

    struct CParamListItem {
        bool isActive = false;
        CUIParam* param = nullptr; // a child of the list; not owned
    };

    ~CValueListAudio() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Reads the mode and its attributes, binds the client and the selector
    // the mode needs and makes its child UI parameters.
    long init() override;

    // --- the owner side of the child UI parameters (virtual mode) ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;
    // Records the state and rebuilds when the all-active state flips.
    long checkParamActivation(CUIParam* param, bool state);

    // Follows the selector named by "group-selector" and takes its group.
    long linkToGroupSelector();
    void requireParam(EParamSlot slot);

    // The routing label entries of the current routing mode.
    long updateRoutingValues(CStructArray<CString, 32>& values);

    // An internal channel's letters: A ... Z, then AA, AB, ... (never
    // markup characters).
    static CString channelLetters(int channel);
    // Whether a printf format takes exactly one double and nothing else.
    static bool isSingleDoubleFormat(CString const& format);

    EListMode getMode() const { return mode; }
    int getCurGroupIndex() const { return curGroupIndex; }
    bool getAllParamsActive() const { return isAllParamsActive; }
    CString const& getFormat() const { return format; }

    virtual long attrRoutingLabelShowAllGroups(CAttribute& value);
    virtual long attrValueCount(CAttribute& value);
    virtual long onGroupChange(CAttributeMap& attributes);
    static long _attrRoutingLabelShowAllGroups(CObject* object, CAttribute& value);
    static long _attrValueCount(CObject* object, CAttribute& value);
    static long _onGroupChange(CObject* object, CAttributeMap& attributes);

protected:
    long updateValues(CStructArray<CString, 32>& values) override;
    // A child UI parameter going away leaves its slot without one.
    void performRemoveChild(CObject* child) override;

private:
    // The slot's UI parameter, or null.
    CUIParam* slotParam(EParamSlot slot) const;
    // An optional slot's UI parameter while it is registered and active.
    CUIParam* activeSlotParam(EParamSlot slot) const;
    // The text of element `element` of the slot in its own group, "?" for an
    // empty one when asked for.
    CString slotText(EParamSlot slot, int element, int textForm, bool questionForEmpty) const;
    long makeUIParam(char const* name, CString const& bridgeName, CString const* groupSelectorName);
    void appendMinMaxValues(CStructArray<CString, 32>& values);
    void appendEnumValues(CStructArray<CString, 32>& values);

    CMap<int, CParamListItem> paramItems;
    int curGroupIndex = -1;
    CString format;
    int formatId = -1;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isAllParamsActive = true;
    bool isHideReserve = false;
    bool isShowAllGroups = false;
    EListMode mode = ModeManual;
    CArray<EParamSlot, 32> requiredSlots;
    ERoutingLabelMode routingLabelMode = RoutingFull;
    int valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
    // The bridge and description revision the scale labels were made from;
    // null while the entries depend on more than the description.
    CParamBridge const* scaleBridge = nullptr;
    int scaleRevision = 0;
};

} // namespace ziq
