// The shadow preset of A/B comparison, which travels with its own undo
// history, and the user's default preset, kept as the parameters' reset
// values.
#include "Audio/Registry/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"

namespace ziq {

// Needs the registry lock. Creates the shadow on first use, captures the live state into it and
// copies the current undo history, storing none when there is no history.
void CAudioParamRegistry::storeShadowPreset()
{
    if (!shadowPreset)
        shadowPreset.reset(new CAudioPreset);
    acquirePreset(*shadowPreset, true, -1);
    if (!paramUndo)
        return;
    CSyncKeeper undoHold(paramUndo->undoSync);
    shadowUndoState.reset(paramUndo->history ? new CAudioParamUndoState(*paramUndo->history) : nullptr);
}

void CAudioParamRegistry::updateShadowPreset()
{
    CRegistryLock hold(*this);
    storeShadowPreset();
}

// Captures the live state, applies the shadow's items and name, then swaps the live and shadow
// undo histories, and finally makes the capture the new shadow. Two calls return to the start.
// With no shadow yet, it first stores the live state, so the first exchange reapplies the same
// values.
void CAudioParamRegistry::exchangeShadowPreset()
{
    CRegistryLock hold(*this);
    if (!shadowPreset)
        storeShadowPreset();
    CPtrKeeper<CAudioPreset*> live(new CAudioPreset);
    acquirePreset(*live, true, -1);
    CPresetItems const items = shadowPreset->items;
    logError(activatePresetData(items, false, false, CAudioParamDist{}, -1, -1, false));
    setCurrentProgramNameNoSync(shadowPreset->name, false, true, true, this, nullptr, 0);
    if (paramUndo) {
        CPtrKeeper<CAudioParamUndoState*> leaving;
        {
            CSyncKeeper undoHold(paramUndo->undoSync);
            leaving = static_cast<CPtrKeeper<CAudioParamUndoState*>&&>(paramUndo->history);
            paramUndo->history = static_cast<CPtrKeeper<CAudioParamUndoState*>&&>(shadowUndoState);
            paramUndo->reportUndoChange();
        }
        // The outgoing history becomes the shadow's after undoSync is released.
        shadowUndoState = static_cast<CPtrKeeper<CAudioParamUndoState*>&&>(leaving);
    }
    shadowPreset = static_cast<CPtrKeeper<CAudioPreset*>&&>(live);
}

// A stream that fails to import is dropped silently before locking; errors from applying are only
// logged.
void CAudioParamRegistry::setDefaultPreset(CInputStream& in)
{
    if (!isMaster)
        return;
    CAudioPreset preset;
    if (isError(preset.importData(in)))
        return;
    CRegistryLock hold(*this);
    logError(activatePresetData(preset.items, true, false, CAudioParamDist{}, -1, -1, false));
}

// Resets every defined storable parameter and the preset name parameter under paramMapSync, after
// processParamMap. All events go into one list and all changes into one undo step. Routing info is
// then added to both, the list goes to the collector, and the step is recorded last.
void CAudioParamRegistry::activateDefaultPreset()
{
    if (!isMaster)
        return;
    CPtrKeeper<CAudioParamUndoData*> step;
    if (paramUndo)
        step.reset(new CAudioParamUndoData(CString("Master reset"), false, -1));
    {
        CSyncKeeper mapHold(paramMapSync);
        processParamMap();
        CPtrKeeper<CAudioEventList*> list(new CAudioEventList);
        CAudioParamDist dist;
        dist.undoData = step.get();
        dist.eventList = list.get();
        for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
            CAudioParam& param = *it->value;
            // Each parameter's own sync is passed to resetElement; the name parameter is reset
            // without one.
            CAudioParamSync sync(param.sync, nullptr);
            if (param.isDefined() && param.info.isStorable)
                param.resetElement(-1, -1, &sync, dist, false);
        }
        if (presetNameParam)
            presetNameParam->resetElement(-1, -1, nullptr, dist, false);
        if (routingInfoProvider)
            routingInfoProvider->acquireRoutingInfo(step.get(), list.get());
        paramCollector->attachEventList(list);
        if (paramUndo)
            paramUndo->addUndoData(step.detach(), nullptr);
    }
}

} // namespace ziq
