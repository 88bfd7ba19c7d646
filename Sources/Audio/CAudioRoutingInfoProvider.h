#pragma once
// What the master registry tells the plug-in core after a full preset
// activation: the core brings its routing up to date with the routing
// parameters and records what that changes in the same step and batch.
namespace ziq {

class CAudioEventList;
class CAudioParamUndoData;

class CAudioRoutingInfoProvider {
public:
    virtual ~CAudioRoutingInfoProvider() = default;
    virtual void acquireRoutingInfo(CAudioParamUndoData* undoData, CAudioEventList* eventList) = 0;
};

} // namespace ziq
