#include "CQuendraluxEngine.h"

#include <algorithm>
#include <cmath>

#include "Audio/CAudioWrapperOffline.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {
namespace {

constexpr char MainPrefix[] = "plugin.modMain.";
// Not stored in presets, but what a render most often wants to switch.
constexpr char BypassName[] = "bypass-enable";

std::string narrow(const CString& text)
{
    auto bytes = text.convertToUTF8();
    return std::string(reinterpret_cast<const char*>(bytes.data));
}

std::string messageOf(long code)
{
    CString text;
    if (!isError(code, text, false))
        return "failed with code " + std::to_string(code);
    std::string message = narrow(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

} // namespace

// The instance as the plug-in core builds it, without a host.
struct CQuendraluxEngine::Instance {
    CAudioWrapperOffline core;
    CAudioParamCollector* collector = nullptr;
};

CQuendraluxEngine::CQuendraluxEngine() = default;

CQuendraluxEngine::~CQuendraluxEngine() = default;

std::string CQuendraluxEngine::build()
{
    instance = std::make_unique<Instance>();
    if (long err = instance->core.build()) {
        instance.reset();
        return "cannot build the product's instance: " + messageOf(err);
    }
    instance->collector = instance->core.getParamCollector();
    params.clear();
    const std::string prefix = MainPrefix;
    for (auto it = instance->collector->params.begin(); it != instance->collector->params.end(); ++it) {
        CAudioParam& param = it->value;
        const std::string path = narrow(it->key);
        if (path.compare(0, prefix.size(), prefix) != 0 || !param.info.isDefined ||
            param.info.dataType != CAudioParamInfo::DataReal || !param.info.getConverter(0))
            continue;
        const std::string shortName = path.substr(path.rfind('.') + 1);
        if (!param.info.isStorable && shortName != BypassName)
            continue;
        // The first of two of one name (the shorter path) keeps it.
        auto known = params.find(shortName);
        if (known == params.end() || known->second->name->getLength() > it->key.getLength())
            params[shortName] = &param;
    }
    return {};
}

std::string CQuendraluxEngine::validNames() const
{
    std::string names;
    for (const auto& [name, param] : params)
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

std::string CQuendraluxEngine::selectProgram(int program)
{
    if (!instance)
        return "the product's instance is not built";
    CAudioParamRegistry* registry = instance->core.getParamRegistry();
    if (!registry)
        return "the product has no master registry";
    const int count = registry->getProgramCount();
    if (program < 0 || program >= count)
        return "no program " + std::to_string(program) + ": the factory programs are 0 to " + std::to_string(count - 1);
    // As a host's program change: the session's program, which is the
    // user's default preset for program 0 when the instance read one.
    registry->setCurrentProgram(program, nullptr);
    return {};
}

std::string CQuendraluxEngine::setParam(const std::string& name, const std::string& valueText)
{
    auto it = params.find(name);
    if (it == params.end())
        return "unknown parameter \"" + name + "\"; the parameters are " + validNames();
    CAudioParam& param = *it->second;
    bool readable = !valueText.empty();
    double value = 0.0;
    int elements = 1;
    CAudioParamChangeData change;
    {
        CSyncKeeper hold(param.sync);
        const CAudioParamConverter* converter = param.info.getConverter(0);
        value = converter->convertStringToReal(param.info, 0, CString::fromUTF8(valueText.c_str()), &readable);
        // Through the host's normalised value, as the module takes it, so
        // that both renders run on one value to the last bit.
        if (readable && std::isfinite(value))
            value = converter->convertAutomationToReal(param.info, 0,
                                                       converter->convertRealToAutomation(param.info, 0, value));
        // Every element gets the value (an EQ gain sets all its bands).
        elements = std::max(1, param.storage.getElementCount(0));
        change.info = param.storage.info;
    }
    if (!readable || !std::isfinite(value))
        return "cannot read \"" + valueText + "\" as a value of " + name + "; the parameters are " + validNames();
    std::vector<double> values(size_t(elements), value);
    // setElements takes the parameter's lock itself, so that host values
    // leave after it is released.
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = elements;
    change.isSetCount = true;
    change.values = values.data();
    param.setElements(change, nullptr, CAudioParamDist{});
    return {};
}

std::string CQuendraluxEngine::prepare(double sampleRate, int maxBlockFrames, int channels)
{
    if (!instance)
        return "the product's instance is not built";
    if (channels < 1 || channels > 2)
        return "the reverb takes mono or stereo input, not " + std::to_string(channels) + " channels";
    if (!(sampleRate > 0) || maxBlockFrames < 1)
        return "bad sample rate or block length";
    inputChannels = channels;
    // A mono input feeds both sides.
    CAudioWrapper& core = instance->core;
    core.updateSampleRate(sampleRate);
    core.setHostMaxBlockLength(maxBlockFrames);
    core.setHostChannelCounts(2, 0, 2);
    core.setSampleFormats(true, false);
    // A render is offline: the reverb waits for its longer rings, so that
    // the result never depends on when its worker made them.
    core.updateHostOversamplingMode(true);
    core.startProcessing();
    return {};
}

int CQuendraluxEngine::getOutputChannels() const
{
    return 2;
}

double CQuendraluxEngine::valueOf(const std::string& name, double def) const
{
    auto it = params.find(name);
    if (it == params.end())
        return def;
    CSyncKeeper hold(it->second->sync);
    return it->second->storage.getElementValue(0, 0, def);
}

double CQuendraluxEngine::getReportedTailSeconds() const
{
    return instance ? instance->core.tailSeconds : 0.0;
}

double CQuendraluxEngine::getLongestDelaySeconds() const
{
    // The reverb's loops grow from "space" by up to "len-ramp", its output
    // delays from "predelay" by up to "delay-ramp", widened by at most 2 %
    // for the stereo width; the longest of each is the bound below.
    const double loop = valueOf("space", 0.15) * valueOf("len-ramp", 5.0);
    const double preDelay = valueOf("predelay", 0.15) * valueOf("delay-ramp", 5.0) * 1.02;
    const double longest = std::max(loop, preDelay);
    return std::isfinite(longest) && longest > 0.0 ? longest : 0.0;
}

std::vector<CRenderEngine::ParamInfo> CQuendraluxEngine::listParams() const
{
    std::vector<ParamInfo> list;
    for (const auto& [name, param] : params) {
        const CAudioParamInfo& info = param->info;
        const CAudioParamConverter* converter = info.getConverter(0);
        ParamInfo row;
        row.name = name;
        row.label = narrow(info.visualName);
        const auto text = [&](double v) {
            return narrow(converter->convertRealToString(info, 0, v, nullptr, CAudioParamConverter::FormNormal));
        };
        const std::string unit = narrow(converter->getLabel());
        row.range = text(info.minValues[0]) + " to " + text(info.maxValues[0]) + (unit.empty() ? "" : " " + unit);
        list.push_back(row);
    }
    return list;
}

void CQuendraluxEngine::process(const double* const* inputs, double* const* outputs, int frames)
{
    void* in[2] = {const_cast<double*>(inputs[0]), const_cast<double*>(inputs[inputChannels == 1 ? 0 : 1])};
    void* out[2] = {outputs[0], outputs[1]};
    instance->core.performProcess(in, out, frames);
}

} // namespace ziq
