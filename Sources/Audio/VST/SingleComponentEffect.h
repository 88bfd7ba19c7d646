#pragma once
// One object that is both the processor (component and audio processor)
// and the edit controller of a plug-in, so the two share the parameters.
//
// The component and the controller interfaces both have setState/getState
// with one signature; a single C++ override would fill both tables. Each
// side therefore forwards them to methods of its own name: the component's
// to setProcessorState/getProcessorState, the controller's to
// setEditorState/getEditorState. initialize/terminate are shared on purpose.
#include "Audio/VST/FObject.h"
#include "Audio/VST/IBStream.h"
#include "Audio/VST/IComponent.h"
#include "Audio/VST/IEditController.h"
#include "Audio/VST/ParameterContainer.h"
#include "Core/Containers/CArray.h"

namespace ziq::vst {

class ComponentSide : public IComponent {
public:
    tresult setState(IBStream* state) final { return setProcessorState(state); }
    tresult getState(IBStream* state) final { return getProcessorState(state); }
    virtual tresult setProcessorState(IBStream* state) = 0;
    virtual tresult getProcessorState(IBStream* state) = 0;
};

class ControllerSide : public IEditController {
public:
    tresult setState(IBStream* state) final { return setEditorState(state); }
    tresult getState(IBStream* state) final { return getEditorState(state); }
    virtual tresult setEditorState(IBStream* state) = 0;
    virtual tresult getEditorState(IBStream* state) = 0;
};

class SingleComponentEffect : public FObject,
                              public ComponentSide,
                              public IAudioProcessor,
                              public ControllerSide,
                              public IEditController2 {
public:
    // Most buses of one kind and direction.
    static constexpr int MaxBuses = 4;

    struct Bus {
        String128 name;
        SpeakerArrangement arrangement = 0; // audio buses
        int32 channelCount = 0;             // event buses
        BusType busType = kMain;
        uint32 flags = 0;
        bool active = false;
    };

    SingleComponentEffect();

    // --- FUnknown (one count for every interface) ---
    tresult queryInterface(TUID const queryId, void** obj) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }
    char const* isA() const override { return "SingleComponentEffect"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    // --- IPluginBase (component and controller) ---
    // A second call before terminate answers kResultFalse and changes nothing.
    tresult initialize(FUnknown* context) override;
    // Drops parameters, buses, the handler and the context; safe to repeat.
    tresult terminate() override;

    // --- IComponent ---
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setProcessorState(IBStream* state) override;
    tresult getProcessorState(IBStream* state) override;

    // --- IAudioProcessor ---
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32 getTailSamples() override;

    // --- IEditController ---
    // The controller shares the component's parameters: hosts re-read them.
    tresult setComponentState(IBStream* state) override;
    tresult setEditorState(IBStream* state) override;
    tresult getEditorState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    // No editor unless a subclass makes one; the name may be null.
    IPlugView* createView(FIDString name) override;

    // --- IEditController2 ---
    tresult setKnobMode(KnobMode mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

    // --- edits to the host (kResultFalse without a handler) ---
    tresult beginEdit(ParamID id);
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult endEdit(ParamID id);

    // --- buses ---
    Bus* addAudioInput(char const* name, SpeakerArrangement arrangement, BusType type, uint32 flags);
    Bus* addAudioOutput(char const* name, SpeakerArrangement arrangement, BusType type, uint32 flags);
    Bus* addEventInput(char const* name, int32 channels, BusType type, uint32 flags);
    // The event buses stay.
    void removeAudioBusses();
    void removeAllBusses();
    Bus const* getBus(MediaType type, BusDirection dir, int32 index) const;

    bool isInitialized() const { return initialized; }
    FUnknown* getHostContext() const { return hostContext; }
    IComponentHandler* getComponentHandler() const { return componentHandler; }
    ParameterContainer& getParameters() { return parameters; }
    ProcessSetup const& getProcessSetup() const { return processSetup; }

protected:
    ~SingleComponentEffect() override;

    using BusList = CStructArray<Bus, MaxBuses>;
    BusList* getBusList(MediaType type, BusDirection dir);
    BusList const* getBusList(MediaType type, BusDirection dir) const
    {
        return const_cast<SingleComponentEffect*>(this)->getBusList(type, dir);
    }

    ParameterContainer parameters;
    ProcessSetup processSetup;
    BusList audioInputs;
    BusList audioOutputs;
    BusList eventInputs;
    BusList eventOutputs;
    FUnknown* hostContext = nullptr;
    IComponentHandler* componentHandler = nullptr;
    KnobMode knobMode = 0;
    bool initialized = false;
};

} // namespace ziq::vst
