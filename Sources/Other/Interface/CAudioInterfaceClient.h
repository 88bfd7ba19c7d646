#pragma once
// "audio:interface-client": the editor's interface client. Beyond the
// parameter protocol of its base it keeps the instance's channel counts and
// sample rate (announced again as object events on itself), follows the
// parameter that names the channel groups, keeps the editor's visualisation
// subscriptions and passes the visualisation messages to the editor's
// visualisation exchange.
#include <cstdint>

#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceListener.h"

namespace ziq {

class CAudioInterfaceVizProcessor;

class CAudioInterfaceClient : public CParamInterfaceClient {
public:
    static constexpr char const* Tag = "audio:interface-client";

    struct CVizListener {
        int32_t slot = -1; // export slot, -1: the instance's own source
        CString name;
    };

    class CGroupNamesParamListener : public CParamInterfaceParamListener {
    public:
        CAudioInterfaceClient* client = nullptr;
        long onParamInfoChange(CInputStream& stream) override;
        void onParamChange(CAudioParamChangeData const& change) override;
    };

    int32_t vizListenerCounter = 0;
    CMap<int, CVizListener> vizListeners;
    CAudioInterfaceVizProcessor* vizProcessor = nullptr; // set by the exchange; not owned
    int32_t internalChannelCount = 0;
    int32_t groupCount = 0;
    int32_t inputChannelCount = 0;
    int32_t outputChannelCount = 0;
    int32_t sidechainChannelCount = 0;
    double sampleRate = 0.0;
    CAudioParamInfo groupNamesInfo;
    CAudioParamStorage groupNamesValues;
    CGroupNamesParamListener groupNamesListener;

    CAudioInterfaceClient() = default;
    ~CAudioInterfaceClient() override = default;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // The base's start, then the start values, the information requests and
    // the group-names subscription ("group-names-param").
    long init() override;
    // Ends the visualisation subscriptions, then the base's.
    void releaseBridges() override;

    // --- visualisation subscriptions ---
    // The new listener id; -1 once the client's ids are used up.
    int listenViz(int slot, CString const& name);
    void unlistenViz(int id);
    void registerVizListener(CVizListener& listener, int id);
    void unregisterVizListener(int id);

    // --- requests; each answer comes to this client only ---
    void requestVizData() const;
    void requestExportSlotNames() const;
    void requestInternalChannelCount() const;
    void requestGroupCount() const;
    void requestIOChannelCounts() const;
    void requestSampleRate() const;

    // The display name of a channel group: its number from 1 without a
    // description of the group-names parameter.
    CString getGroupName(int group) const;

    // --- messages ---
    virtual long onClearClient();
    virtual long onStartViz();
    virtual long onStopViz();
    virtual long onUpdateInternalChannelCount();
    virtual long onUpdateGroupCount();
    virtual long onUpdateIOChannelCounts();
    virtual long onUpdateSampleRate();
    virtual long onVizData();
    virtual long onExportSlotNames();
    // An editor event: sends "import-channel-labels".
    virtual long onImportChannelLabels();

    static long _onClearClient(CObject* object);
    static long _onStartViz(CObject* object);
    static long _onStopViz(CObject* object);
    static long _onUpdateInternalChannelCount(CObject* object);
    static long _onUpdateGroupCount(CObject* object);
    static long _onUpdateIOChannelCounts(CObject* object);
    static long _onUpdateSampleRate(CObject* object);
    static long _onVizData(CObject* object);
    static long _onExportSlotNames(CObject* object);
    static long _onImportChannelLabels(CObject* object);

private:
    // A message of the name and this client's id.
    void sendClientRequest(char const* name) const;
    // Reads one count into `target` and announces it.
    long updateCount(int32_t& target, char const* eventName);
};

} // namespace ziq
