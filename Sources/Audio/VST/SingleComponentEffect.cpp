/*
 * Implements one object that serves as both the processing component and the edit controller.
 * Parameters live in a ParameterContainer; buses live in four lists that getBusList picks by media
 * type and direction. The host calls initialize and later terminate, and the destructor calls
 * terminate again. Host calls on parameters go through the container, and the plug-in's own edits
 * are forwarded to the component handler the host has set.
 */
#include "Audio/VST/SingleComponentEffect.h"

#include <bit>
#include <cstring>

#include "Audio/VST/UString.h"

namespace ziq::vst {

SingleComponentEffect::SingleComponentEffect()
{
    // Defaults that stay in place until the host calls setupProcessing.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect()
{
    // The host's earlier terminate leaves both pointers null and the lists empty, so this second
    // call releases nothing twice.
    terminate();
}

tresult SingleComponentEffect::queryInterface(TUID const queryId, void** obj)
{
    // With a null out-pointer nothing can be answered.
    if (!obj)
        return kInvalidArgument;
    if (IComponent::iid.matches(queryId))
        return answerInterface<IComponent>(this, obj);
    if (IAudioProcessor::iid.matches(queryId))
        return answerInterface<IAudioProcessor>(this, obj);
    if (IEditController::iid.matches(queryId))
        return answerInterface<IEditController>(this, obj);
    if (IEditController2::iid.matches(queryId))
        return answerInterface<IEditController2>(this, obj);
    // IComponent and IEditController both derive from IPluginBase, so the pointer is converted
    // through just one of them.
    if (IPluginBase::iid.matches(queryId))
        return answerInterface<IComponent>(this, obj);
    // FUnknown is reached through FObject for the same reason: more than one base leads to it.
    if (FUnknown::iid.matches(queryId))
        return answerInterface<FObject>(this, obj);
    // Connection points stay hidden: a host would try to connect the object
    // to itself.
    *obj = nullptr;
    return kNoInterface;
}

bool SingleComponentEffect::isTypeOf(char const* name, bool askBaseClass) const
{
    if (!name)
        return false;
    if (std::strcmp(name, "SingleComponentEffect") == 0)
        return true;
    if (!askBaseClass)
        return false;
    // With askBaseClass set, the two role names also match, as does anything FObject accepts.
    return std::strcmp(name, "EditController") == 0 || std::strcmp(name, "ComponentBase") == 0 ||
           FObject::isTypeOf(name, true);
}

tresult SingleComponentEffect::initialize(FUnknown* context)
{
    // A second initialize is refused and the first context is kept.
    if (initialized)
        return kResultFalse;
    initialized = true;
    hostContext = context;
    // Holds one reference to the context until terminate.
    if (hostContext)
        hostContext->addRef();
    return kResultOk;
}

tresult SingleComponentEffect::terminate()
{
    // Releases parameters, buses, the handler and the context, then clears the flag so that
    // initialize can run again.
    parameters.removeAll();
    removeAllBusses();
    if (componentHandler) {
        componentHandler->release();
        componentHandler = nullptr;
    }
    if (hostContext) {
        hostContext->release();
        hostContext = nullptr;
    }
    initialized = false;
    return kResultOk;
}

tresult SingleComponentEffect::getControllerClassId(TUID /*classId*/)
{
    return kNotImplemented;
}

tresult SingleComponentEffect::setIoMode(IoMode /*mode*/)
{
    return kNotImplemented;
}

SingleComponentEffect::BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
    // Media types or directions other than these two give null, which callers report as a failed
    // call.
    if (type == kAudio)
        return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
    if (type == kEvent)
        return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
    return nullptr;
}

SingleComponentEffect::Bus const* SingleComponentEffect::getBus(MediaType type, BusDirection dir, int32 index) const
{
    BusList const* list = getBusList(type, dir);
    // An out-of-range index gives null, the same as an unknown list.
    if (!list || index < 0 || index >= list->getItemCount())
        return nullptr;
    return &(*list)[index];
}

int32 SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
    BusList const* list = getBusList(type, dir);
    return list ? list->getItemCount() : 0;
}

tresult SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    Bus const* bus = getBus(type, dir, index);
    if (!bus)
        return kInvalidArgument;
    info.mediaType = type;
    info.direction = dir;
    // An audio bus counts one channel per set bit of its arrangement: 0x3 gives 2 channels. An
    // event bus reports the count it was added with.
    info.channelCount = type == kAudio ? std::popcount(bus->arrangement) : bus->channelCount;
    // Copies the whole field, trailing zeros included.
    std::memcpy(info.name, bus->name, sizeof(info.name));
    info.busType = bus->busType;
    info.flags = bus->flags;
    return kResultTrue;
}

tresult SingleComponentEffect::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
    return kNotImplemented;
}

tresult SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    BusList* list = getBusList(type, dir);
    if (!list || index < 0 || index >= list->getItemCount())
        return kResultFalse;
    (*list)[index].active = state != 0;
    return kResultTrue;
}

tresult SingleComponentEffect::setActive(TBool /*state*/)
{
    return kResultOk;
}

tresult SingleComponentEffect::setProcessorState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult SingleComponentEffect::getProcessorState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                  int32 numOuts)
{
    // The host may set fewer arrangements than there are buses, and the rest keep theirs. With two
    // inputs, numIns 1 changes only the first, while numIns 3 is refused.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs) ||
        numIns > audioInputs.getItemCount() || numOuts > audioOutputs.getItemCount())
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        audioInputs[i].arrangement = inputs[i];
    for (int32 i = 0; i < numOuts; ++i)
        audioOutputs[i].arrangement = outputs[i];
    return kResultTrue;
}

tresult SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    Bus const* bus = getBus(kAudio, dir, index);
    if (!bus)
        return kResultFalse;
    arr = bus->arrangement;
    return kResultTrue;
}

tresult SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Only 32-bit samples are accepted.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 SingleComponentEffect::getLatencySamples()
{
    return 0;
}

tresult SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
    // A setup with any other sample size is refused and the previous processSetup stays.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult SingleComponentEffect::setProcessing(TBool /*state*/)
{
    return kNotImplemented;
}

tresult SingleComponentEffect::process(ProcessData& /*data*/)
{
    return kNotImplemented;
}

uint32 SingleComponentEffect::getTailSamples()
{
    return 0;
}

tresult SingleComponentEffect::setComponentState(IBStream* /*state*/)
{
    return kResultOk;
}

tresult SingleComponentEffect::setEditorState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult SingleComponentEffect::getEditorState(IBStream* /*state*/)
{
    return kNotImplemented;
}

int32 SingleComponentEffect::getParameterCount()
{
    return parameters.getParameterCount();
}

tresult SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    Parameter* parameter = parameters.getParameterByIndex(paramIndex);
    if (!parameter)
        return kResultFalse;
    // Copies the whole description, title strings included.
    info = parameter->getInfo();
    return kResultTrue;
}

tresult SingleComponentEffect::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    Parameter* parameter = parameters.getParameter(id);
    if (!parameter || !string)
        return kResultFalse;
    // Clamped before conversion: 1.7 is shown as 1.0, and NaN as 0.
    parameter->toString(Parameter::toUnitRange(valueNormalized), string);
    return kResultTrue;
}

tresult SingleComponentEffect::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    Parameter* parameter = parameters.getParameter(id);
    if (!parameter || !string)
        return kResultFalse;
    ParamValue read = 0.0;
    if (!parameter->fromString(string, read))
        return kResultFalse;
    // Clamped after parsing, so typing 250 into an identity parameter yields 1.0.
    valueNormalized = Parameter::toUnitRange(read);
    return kResultTrue;
}

ParamValue SingleComponentEffect::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    Parameter* parameter = parameters.getParameter(id);
    // An unknown id gets its value back unchanged.
    return parameter ? parameter->toPlain(Parameter::toUnitRange(valueNormalized)) : valueNormalized;
}

ParamValue SingleComponentEffect::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    Parameter* parameter = parameters.getParameter(id);
    // A plain value the parameter cannot take still reads as one it can.
    return parameter ? Parameter::toUnitRange(parameter->toNormalized(plainValue)) : plainValue;
}

ParamValue SingleComponentEffect::getParamNormalized(ParamID id)
{
    Parameter* parameter = parameters.getParameter(id);
    // An unknown id reads as 0.
    return parameter ? parameter->getNormalized() : 0.0;
}

tresult SingleComponentEffect::setParamNormalized(ParamID id, ParamValue value)
{
    Parameter* parameter = parameters.getParameter(id);
    if (!parameter)
        return kResultFalse;
    // Returns kResultTrue even when the value did not change; only a real change fires changed()
    // on the parameter.
    parameter->setNormalized(value);
    return kResultTrue;
}

tresult SingleComponentEffect::setComponentHandler(IComponentHandler* handler)
{
    // The same handler is already held, so the reference count stays as it is.
    if (handler == componentHandler)
        return kResultTrue;
    // The new handler is referenced before the old one is released; null just drops the current
    // one.
    if (handler)
        handler->addRef();
    if (componentHandler)
        componentHandler->release();
    componentHandler = handler;
    return kResultTrue;
}

IPlugView* SingleComponentEffect::createView(FIDString /*name*/)
{
    return nullptr;
}

tresult SingleComponentEffect::setKnobMode(KnobMode mode)
{
    knobMode = mode;
    return kResultTrue;
}

tresult SingleComponentEffect::openHelp(TBool /*onlyCheck*/)
{
    return kResultFalse;
}

tresult SingleComponentEffect::openAboutBox(TBool /*onlyCheck*/)
{
    return kResultFalse;
}

tresult SingleComponentEffect::beginEdit(ParamID id)
{
    // Without a handler, the edit goes nowhere and the caller gets kResultFalse.
    return componentHandler ? componentHandler->beginEdit(id) : kResultFalse;
}

tresult SingleComponentEffect::performEdit(ParamID id, ParamValue valueNormalized)
{
    return componentHandler ? componentHandler->performEdit(id, valueNormalized) : kResultFalse;
}

tresult SingleComponentEffect::endEdit(ParamID id)
{
    return componentHandler ? componentHandler->endEdit(id) : kResultFalse;
}

namespace {

// Appends a bus to a list, or returns null once the list holds MaxBuses. A bus starts active only
// if its flags carry kDefaultActive.
SingleComponentEffect::Bus* addBus(CStructArray<SingleComponentEffect::Bus, SingleComponentEffect::MaxBuses>& list,
                                   char const* name, BusType type, uint32 flags)
{
    if (list.getItemCount() >= SingleComponentEffect::MaxBuses)
        return nullptr;
    SingleComponentEffect::Bus& bus = list.add();
    // The name is put into a 128-character field.
    UString::assign(bus.name, 128, name);
    bus.busType = type;
    bus.flags = flags;
    bus.active = (flags & kDefaultActive) != 0;
    return &bus;
}

} // namespace

SingleComponentEffect::Bus* SingleComponentEffect::addAudioInput(char const* name, SpeakerArrangement arrangement,
                                                                 BusType type, uint32 flags)
{
    // Only audio buses carry an arrangement; getBusInfo derives their channel count from it.
    Bus* bus = addBus(audioInputs, name, type, flags);
    if (bus)
        bus->arrangement = arrangement;
    return bus;
}

SingleComponentEffect::Bus* SingleComponentEffect::addAudioOutput(char const* name, SpeakerArrangement arrangement,
                                                                  BusType type, uint32 flags)
{
    Bus* bus = addBus(audioOutputs, name, type, flags);
    if (bus)
        bus->arrangement = arrangement;
    return bus;
}

SingleComponentEffect::Bus* SingleComponentEffect::addEventInput(char const* name, int32 channels, BusType type,
                                                                 uint32 flags)
{
    Bus* bus = addBus(eventInputs, name, type, flags);
    // Event buses keep an explicit channel count, which getBusInfo reports as is.
    if (bus)
        bus->channelCount = channels;
    return bus;
}

void SingleComponentEffect::removeAudioBusses()
{
    audioInputs.clear();
    audioOutputs.clear();
}

void SingleComponentEffect::removeAllBusses()
{
    // Clears all four lists: both audio lists through removeAudioBusses, then the two event lists.
    removeAudioBusses();
    eventInputs.clear();
    eventOutputs.clear();
}

} // namespace ziq::vst
