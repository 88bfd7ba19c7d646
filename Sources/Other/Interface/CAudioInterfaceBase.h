#pragma once
// "audio:interface-base": the audio-side end of the editor protocol of one
// plug-in instance. Beyond the parameter, undo and registry messages of its
// base it tells the editors the instance's channel counts and sample rate
// (read from the data provider the plug-in core gives it), turns the editors'
// visualisation subscriptions into interest in the instance's visualisation
// collector, and passes parameter edit brackets and the label import on to
// the core, which reaches the host.
#include <cstdint>

#include "Core/Objects/CBridgeBase.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"
#include "Audio/CAudioEditorLink.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Other/Interface/CParamInterfaceBase.h"

namespace ziq {

class CAudioViz;
class CAudioVizCollector;

class CAudioInterfaceBase : public CParamInterfaceBase, public CAudioEditorLink {
public:
    static constexpr char const* Tag = "audio:interface-base";
    // The export slot value of a subscription to a source of this instance.
    static constexpr int OwnSource = -1;
    // The client id that addresses every editor.
    static constexpr int AllClients = -1;

    // One editor subscription, keyed by its listener id.
    struct CVizListener {
        CAudioInterfaceBase* owner = nullptr;
        int32_t exportSlot = OwnSource;
        CString sourceName;          // kept for an export slot subscription
        CAudioViz* source = nullptr; // kept for an own-source subscription
        int32_t listenerId = 0;
    };

    // Passes a change of the collector's export slot names on to every editor.
    class CExportSlotNameListener : public COwnedBridge<CAudioInterfaceBase> {
    public:
        explicit CExportSlotNameListener(CAudioInterfaceBase* owner) : COwnedBridge(owner) {}
        ~CExportSlotNameListener() override;
        void onEvent(CBridgeEventData const* data) override;
    };

    CAudioInterfaceBase();
    ~CAudioInterfaceBase() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void releaseBridges() override;
    void beginParamEdit(CAudioParam* param, int group, int element) override;
    void endParamEdit(CAudioParam* param, int group, int element) override;

    // The core's post-initialisation: from here on editor messages run here.
    void setDataProvider(CAudioInterfaceDataProvider* provider) override;
    void detachFromConnector() override { leaveConnector(); }
    CAudioInterfaceDataProvider* getDataProvider() const { return dataProvider; }
    CAudioVizCollector* getVizCollector() const { return vizCollector; }

    // --- messages to the editors; client id -1 is every editor ---
    void clearClient() override;
    void startViz(int clientId) override;
    void stopViz(int clientId) override;
    void updateInternalChannelCount(int clientId);
    void updateGroupCount(int clientId);
    void updateIOChannelCounts(int clientId) override;
    // Each message carries the next number of the change counter.
    void updateSampleRate(int clientId) override;
    void updateExportSlotNames(int clientId);

    // --- subscriptions, for the core and for checks ---
    int getVizListenerCount();
    // False when the listener id is not subscribed.
    bool getVizListener(int listenerId, CVizListener& out);

    // --- editor messages ---
    virtual long onListenViz();
    virtual long onUnlistenViz();
    virtual long onRequestVizData();
    virtual long onRequestExportSlotNames();
    virtual long onRequestInternalChannelCount();
    virtual long onRequestGroupCount();
    virtual long onRequestIOChannelCounts();
    virtual long onRequestSampleRate();
    virtual long onImportChannelLabels();

    static long _onListenViz(CObject* object);
    static long _onUnlistenViz(CObject* object);
    static long _onRequestVizData(CObject* object);
    static long _onRequestExportSlotNames(CObject* object);
    static long _onRequestInternalChannelCount(CObject* object);
    static long _onRequestGroupCount(CObject* object);
    static long _onRequestIOChannelCounts(CObject* object);
    static long _onRequestSampleRate(CObject* object);
    static long _onImportChannelLabels(CObject* object);

protected:
    CAudioInterfaceDataProvider* dataProvider = nullptr; // not owned
    CAudioVizCollector* vizCollector = nullptr;          // not owned
    CMap<int, CVizListener> vizListeners;                // under the object lock
    CPtrKeeper<CExportSlotNameListener*> exportSlotNameListener;
    // Set once releaseBridges has given up the subscriptions' interest.
    bool vizReleased = false;

private:
    // A message of the name alone.
    void sendPlain(int clientId, char const* name);
    // The client id that leads every request.
    long readClientId(int& clientId);
    // A request: its client id, then the reply the update builds for it.
    long replyTo(void (CAudioInterfaceBase::*update)(int));
    // Gives up the subscription's interest in the collector.
    void detachVizListener(CVizListener const& listener);
};

} // namespace ziq
