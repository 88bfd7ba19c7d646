// Routing labels: the audio value list's entries in mode
// "audio-routing-labels", built afresh from its UI parameters at each call.
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CValueListAudio.h"

namespace ziq {

namespace {

using CRoutingList = CArray<int, 32>;

// What the text views show as a disabled entry.
constexpr char const* RoutingDisabledPrefix = "[N/A]";

// Adds the prefix at most once. Example: "Bass;2" becomes "[N/A]Bass;2", and applying it again
// leaves it as it is.
CString disabledEntry(CString const& text)
{
    CString const prefix(RoutingDisabledPrefix);
    if (text.getLength() >= prefix.getLength() && text.substr(0, prefix.getLength()) == prefix)
        return text;
    return prefix + text;
}

// pair is the 0-based pair index; isSide is set for the pair's second, higher-numbered channel.
struct CPairRole {
    int pair = 0;
    bool isSide = false;
};

// The tables of one call.
struct CRoutingTables {
    CMap<int, bool> muted;
    CStructArray<CString, 32> inputNames;
    CMap<int, CRoutingList> channelLists; // internal channel: its input channels
    CMap<int, CRoutingList> pairMembers;  // pair index: its internal channels
    CMap<int, CPairRole> roles;           // internal channel: its role
    CMap<int, int> sidechainKeys;         // internal channel: the keying channel

    bool hasChannelList(int channel) const { return channelLists.findNode(channel) != nullptr; }

    // The names of the channel's input channels joined by "+"; each name is
    // also appended to `names` when given.
    CString joinedNames(int channel, CStructArray<CString, 32>* names, bool& joined) const
    {
        CString text;
        // joined becomes true only once a second name is added, which is what puts parentheses
        // around a full label.
        joined = false;
        auto* list = channelLists.findNode(channel);
        if (!list)
            return text;
        for (int i = 0; i < list->value.getItemCount(); ++i) {
            if (i > 0) {
                text += "+";
                joined = true;
            }
            // List values are input indices below routedCount, which is at most the count of
            // names, so the index is in range.
            CString const& name = inputNames[list->value[i]];
            text += name;
            if (names)
                names->add(name);
        }
        return text;
    }
};

// A missing parameter reads as 0, which counts as "not muted", "unrouted" or "no pair" below.
double slotValue(CUIParam* param, int element)
{
    return param ? param->getRealValue(element, -1)[0] : 0.0;
}

} // namespace

long CValueListAudio::updateRoutingValues(CStructArray<CString, 32>& values)
{
    CUIParam* grouping = slotParam(ParamSlotGrouping);
    CUIParam* routing = slotParam(ParamSlotInRouting);
    CUIParam* mute = activeSlotParam(ParamSlotChannelMute);
    CUIParam* pairs = activeSlotParam(ParamSlotMsPairs);
    CUIParam* sidechain = activeSlotParam(ParamSlotSidechain);
    CAudioInterfaceClient* client = interfaceClient.get();
    // Without a grouping parameter there are no internal channels, so no channel produces an
    // entry.
    int const internalCount = grouping ? grouping->getElementCount(-1) : 0;
    ERoutingLabelMode const labelMode = routingLabelMode;

    CRoutingTables t;
    if (mute) {
        int const count = mute->getElementCount(-1);
        for (int k = 0; k < count; ++k) {
            // A value of 0.5 or more counts as muted.
            if (slotValue(mute, k) >= 0.5)
                t.muted.insertNode(k)->value = true;
        }
    }
    int const inputCount = client ? client->inputChannelCount : 0;
    for (int i = 0; i < inputCount; ++i)
        t.inputNames.add(slotText(ParamSlotInChannelNames, i, 0, true));
    // Only as many inputs are routed as there are names, so joinedNames never indexes past them.
    int routedCount = routing ? routing->getElementCount(-1) : 0;
    if (routedCount > t.inputNames.getItemCount())
        routedCount = t.inputNames.getItemCount();
    for (int i = 0; i < routedCount; ++i) {
        int const target = roundHalfAway(slotValue(routing, i));
        // The routing value is a 1-based internal channel, and 0 or less leaves the input
        // unrouted. Example: input 3 with value 2 joins internal channel 1's list.
        if (target >= 1)
            t.channelLists[target - 1].add(i);
    }
    if (pairs) {
        int const count = pairs->getElementCount(-1);
        for (int k = 0; k < count; ++k) {
            int const pair = roundHalfAway(slotValue(pairs, k));
            // The pair value is 1-based, and only channels with routed inputs join a pair.
            if (pair >= 1 && t.hasChannelList(k))
                t.pairMembers[pair - 1].add(k);
        }
        for (auto it = t.pairMembers.begin(); it != t.pairMembers.end(); ++it) {
            // Only pairs with exactly two channels get roles. Since k rises, the lower channel is
            // mid and the higher is side.
            if (it->value.getItemCount() != 2)
                continue;
            t.roles[it->value[0]] = CPairRole{it->key, false};
            t.roles[it->value[1]] = CPairRole{it->key, true};
        }
    }
    if (sidechain) {
        int const count = sidechain->getElementCount(-1);
        for (int k = 0; k < count; ++k) {
            if (!t.hasChannelList(k))
                continue;
            int const key = roundHalfAway(slotValue(sidechain, k));
            // The key is a 0-based internal channel; a negative key or the channel itself gives no
            // side chain.
            if (key >= 0 && key != k)
                t.sidechainKeys[k] = key;
        }
    }

    auto groupOf = [&](int k) { return roundHalfAway(slotValue(grouping, k)); };
    auto isListed = [&](int g) { return g == curGroupIndex || isShowAllGroups; };

    // One entry per internal channel, muted ones included, so entry k belongs to channel k. The
    // entry is the group number or "-1" when hidden.
    if (labelMode == RoutingActiveGroupPerChannel) {
        for (int k = 0; k < internalCount; ++k) {
            int const g = groupOf(k);
            bool const shown = !t.muted.findNode(k) && isListed(g) && t.hasChannelList(k);
            values.add(shown ? CString::itos(g) : CString("-1"));
        }
        return 0;
    }

    // The group modes record the group of every unmuted channel, even one that gets no label, so
    // such a group still shows in "active-groups" with a count of 0.
    bool const groupModes = labelMode == RoutingActiveGroups || labelMode == RoutingActiveGroupsWithChannels;
    CMap<int, int> groupCounts;
    for (int k = 0; k < internalCount; ++k) {
        if (t.muted.findNode(k))
            continue;
        int const g = groupOf(k);
        if (groupModes) {
            if (!groupCounts.findNode(g))
                groupCounts.insertNode(g)->value = 0;
        } else if (!isListed(g)) {
            continue;
        }

        bool joined = false;
        CString label;
        if (auto* role = t.roles.findNode(k)) {
            CRoutingList const& members = t.pairMembers.findNode(role->value.pair)->value;
            bool unused = false;
            // Both members get the same pair label, prefixed "m(" or "s(". Example: "m(L & R)".
            label = CString(role->value.isSide ? "s(" : "m(") + t.joinedNames(members[0], nullptr, unused) + " & " +
                    t.joinedNames(members[1], nullptr, unused) + ")";
        } else {
            // In "active-channel-names" each input name goes straight into values; the label only
            // decides whether the channel is skipped.
            label = t.joinedNames(k, labelMode == RoutingActiveChannelNames ? &values : nullptr, joined);
        }
        if (label.isEmpty())
            continue;

        switch (labelMode) {
        case RoutingFull: {
            // Example: channel 0 with inputs L and R, keyed by channel 2 with input Key, gives
            // "(L+R):sc(Key)[SUP]A[/SUP]".
            CString entry = joined ? CString("(") + label + ")" : label;
            if (auto* key = t.sidechainKeys.findNode(k)) {
                bool unused = false;
                CString const keyNames = t.joinedNames(key->value, nullptr, unused);
                if (!keyNames.isEmpty())
                    entry += CString(":sc(") + keyNames + ")";
            }
            values.add(entry + "[SUP]" + channelLetters(k) + "[/SUP]");
            break;
        }
        case RoutingActiveChannels:
            values.add(channelLetters(k));
            break;
        case RoutingActiveGroupsWithChannels:
            // Counts only channels that produced a non-empty label.
            ++groupCounts.findNode(g)->value;
            break;
        default:
            break;
        }
    }
    if (!groupModes)
        return 0;

    // The selector is bound on demand here when "routing-label-disable-current" asks for it and
    // none is bound yet.
    if (getBoolAttribute("routing-label-disable-current") && !groupSelector.get()) {
        if (long code = linkToGroupSelector())
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    CStructArray<CString, 32> swatchItems;
    CUIParam* colors = activeSlotParam(ParamSlotGroupColor);
    if (colors) {
        cptr<CGroupColorSwatchSource*> swatch;
        // An active colour parameter requires the swatch object; failing to find it abandons the
        // rebuild.
        if (long code = findObjectByAttr(swatch, "group-color-swatch", true))
            return ZIQ_PASS_OBJECT_ERROR(code);
        swatch->getColorSwatchItems(swatchItems);
    }
    for (auto it = groupCounts.begin(); it != groupCounts.end(); ++it) {
        int const g = it->key;
        // "active-groups-with-channels" drops groups whose channels gave no label; "active-groups"
        // keeps them.
        if (labelMode == RoutingActiveGroupsWithChannels && it->value == 0)
            continue;
        CString text = slotText(ParamSlotGroupNames, g, 0, true);
        if (!swatchItems.isEmpty() && g >= 0) {
            // A colour index outside the swatch gives no prefix.
            int const c = roundHalfAway(colors->getRealValue(0, g)[0]);
            if (c >= 0 && c < swatchItems.getItemCount())
                text = swatchItems[c] + " " + text;
        }
        // The suffix is the 1-based group number. Example: group 1 named "Drums" gives "Drums;2",
        // with the "[N/A]" prefix when it is the current group.
        text += CString(";") + CString::itos((long long)g + 1);
        if (g == curGroupIndex)
            text = disabledEntry(text);
        values.add(text);
    }
    return 0;
}

} // namespace ziq
