// Handlers of the control surface that act on every layer at once: the copy
// of the layers' values into another channel group, the reset of every
// active layer as one undo step, and the refresh of the layers that use a
// value range after it changed.
#include <cstdint>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/CControlEvents.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Views/CViewEvents.h"
#include "Core/Threads/CNotifyKeys.h"

namespace ziq {

namespace {

// The first bound handle of a layer: its parameter holds all of the layer's
// point data in the current channel group.
CUIParam* controlSurfaceCopyHandle(CControlSurfaceStructs::CCSLayerStruct const& l)
{
    for (CUIParam* p : {l.uiParamCount, l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn,
                        l.uiParamFilterMode, l.uiParamPrevFilterMode}) {
        if (p)
            return p;
    }
    return nullptr;
}

} // namespace

long CControlSurfaceEvents::onCopyGroup(CAttributeMap& params)
{
    // Counted from 1; wide enough that no text wraps into a valid group.
    int64_t const target = int64_t(CAttributeReader::integer(params, CControlEventKeys::Text, 0)) - 1;
    if (target < 0)
        return 0;
    for (int i = 0; i < layers.getItemCount(); ++i) {
        CCSLayerStruct const& l = layers[i];
        if (!l.isEditable || l.isInactive)
            continue;
        CUIParam* handle = controlSurfaceCopyHandle(l);
        CParamBridge* bridge = handle ? handle->getBridge() : nullptr;
        CAudioInterfaceClient* client = bridge ? bridge->interfaceClient.get() : nullptr;
        // Values exist only for the client's channel groups: a copy past them
        // would make a group the audio side does not have.
        if (!client || target >= client->groupCount)
            continue;
        handle->copyToGroup(int(target));
    }
    return 0;
}

long CControlSurfaceEvents::onReset(CAttributeMap& params)
{
    CString const title = CAttributeReader::text(params, CViewEventKeys::Title);
    int const group = CAttributeReader::integer(params, CParamEventKeys::Group, 0);
    // The resets belong in one record of the client; without one they would
    // each make an undo step of their own, so nothing is reset.
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CControlSurfaceEvents_onReset_NoClient Control surface reset needs an "
                               "interface client.");
    CString name("Control surface reset");
    if (!title.isEmpty())
        name = title + " (" + client->getGroupName(group) + ") reset";
    int const undoId = client->createUndoData(name, false, -1);
    for (int i = 0; i < layers.getItemCount(); ++i) {
        if (!layers[i].isInactive)
            layers[i].resetPoint(-1, undoId);
    }
    client->submitUndoData(undoId, CString());
    return 0;
}

long CControlSurfaceEvents::onMinMaxUpdate(CAttributeMap& params)
{
    CString const sender = CAttributeReader::text(params, CNotifyKeys::Sender);
    CTarget<CMinMax*> range;
    range.bind(this, sender, CString(), nullptr, CString());
    if (!range.get()) {
        CConsole::logLine(getFullName(), "Unable to find min/max object: %.1023s", sender.convertToASCII().c_str());
        return 0;
    }
    // The layers bind their ranges by the range's full name, as the sender
    // names it.
    CString const& full = range.getTargetFullName();
    auto names = [&full](CTarget<CMinMax*> const& ref) { return !full.isEmpty() && ref.getTargetFullName() == full; };
    for (int i = 0; i < layers.getItemCount(); ++i) {
        CCSLayerStruct& l = layers[i];
        bool const isX = names(l.minMaxX);
        bool const isY = names(l.minMaxY);
        CUIParam* refresh[] = {(isX || isY) ? l.uiParamXY : nullptr, isX ? l.uiParamX : nullptr,
                               isY ? l.uiParamY : nullptr};
        for (CUIParam* p : refresh) {
            if (!p)
                continue;
            if (long err = updateParamState(i, p, 0, 0))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

} // namespace ziq
