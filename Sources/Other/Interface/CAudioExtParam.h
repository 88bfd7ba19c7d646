#pragma once
// A host-visible parameter ("audio:ext-param"): one element of one audio
// parameter seen by the host as a value from 0 to 1. Host automation is
// converted with the parameter's first converter and written through the
// parameter's one write path; every change of that element made elsewhere
// (editor, preset, undo, another host parameter) is converted back and
// queued on the writer's change context, so that the host hears of it only
// after the parameter's lock has been released.
#include <cstdint>

#include "Audio/CAudioHostParam.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/Containers/cptr.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;

class CAudioExtParam : public CObject, public CBridge, public CAudioHostParam {
public:
    static constexpr char const* Tag = "audio:ext-param";
    // Hosts show short titles; longer names are refused at init.
    static constexpr int MaxExtNameLength = 7;
    // Most positions a discrete parameter shows the host as steps.
    static constexpr int MaxSteps = 1 << 16;

    // Both bases are framework objects; new and delete go to the pools once.
    using CObject::operator new;
    using CObject::operator delete;

    CAudioExtParam();
    ~CAudioExtParam() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Reads the attributes, binds the parameter, follows its changes and
    // takes its present value as the last automation value.
    long init() override;
    void releaseBridges() override;

    // --- host to parameter ---
    // Applies a host automation value (0 to 1) to the bound element. Any
    // thread; takes the parameter's lock for the whole write.
    void setAutomationValueFromHost(double value) override;
    bool automationToReal(double value, double& real) const override;
    void setAutomationValueFromAudio(double value) override;

    // --- host displays (each under the parameter's lock) ---
    // The automation value of the element's default; 0.5 while the
    // parameter is not described.
    double getDefAutomationValue();
    // The automation value of a typed text; a text that does not read gives
    // the default's value and, when asked, *success false. 0.5 while the
    // parameter is not described (*success false).
    double getAutomationValueFromString(CString const& text, bool* success = nullptr);
    // The unit label of the parameter's first converter; empty while the
    // parameter is not described.
    CString getLabel();
    // The host read-out of the real value the automation value stands for
    // (a value outside 0 to 1 read at the nearer end); empty for NaN and
    // while the parameter is not described.
    CString getParameterReadoutVal(double value);
    // The same for the last automation value.
    CString getParameterReadout();
    // The automation value last received from or reported to the host.
    double getAutomationValue();
    // Positions less one of a discrete parameter (1 for an on/off switch);
    // 0 for a continuous one and while the parameter is not described.
    int getStepCount();

    // --- parameter to host ---
    // Recomputes the automation value from the element's value and, when it
    // changed, queues it for the host on the outermost context of `sync`.
    // The caller holds the parameter's lock (through `sync`).
    void updateAutomationValue(CAudioParamSync& sync);
    // A change published for the bound parameter.
    void onEvent(CBridgeEventData const* data) override;

    // --- numbering by the audio core ---
    void setHostIndex(int index) override;
    int getHostIndex() const { return hostIndex; }
    // From then on changes are reported to it; null reports nothing.
    void setHostBridge(CAudioExtParamHostBridge* bridge) override;
    CAudioExtParamHostBridge* getHostBridge() const { return hostBridge; }

    // --- what init read ---
    int getGroup() const override { return group; }
    int getElementIndex() const override { return elementIndex; }
    CString const& getExtName() const { return extName; }
    CAudioParamCollector* getParamCollector() const { return paramCollector; }
    // Never null after a successful init.
    CAudioParam* getParam() const override { return param; }

private:
    // Both host writes; `handedOver` when the audio processes have it.
    void applyHostValue(double value, bool handedOver);
    // The converter conversions use, or null while the parameter is not
    // described. The caller holds the parameter's lock.
    CAudioParamConverter const* getConverter() const;
    // The element's value and default value (element size 1 assumed by the
    // conversions: component 0). The caller holds the lock.
    double getElementValue() const;
    double getElementDefault() const;
    // `use` of the converter under the parameter's lock, or `fallback`
    // while the parameter is not described.
    template <class R, class F>
    R withConverter(R fallback, F&& use);

    int32_t group = 0;
    int32_t elementIndex = 0;
    CString extName;
    cptr<CAudioParamCollector*> paramCollector;
    CAudioParam* param = nullptr;
    int32_t hostIndex = 0;
    CAudioExtParamHostBridge* hostBridge = nullptr;
    double lastAutomationValue = 0.0;
};

} // namespace ziq
