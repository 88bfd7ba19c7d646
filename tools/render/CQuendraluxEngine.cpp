#include "CQuendraluxEngine.h"

#include <algorithm>
#include <cmath>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Core/CApplication.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CPtrKeeper.h"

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

struct CQuendraluxEngine::Instance {
    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioProcessEnv processEnv;
    std::unique_ptr<CQDLAXContext> context;
    CPtrKeeper<CAudioProcessBase*> modMain;
    CPtrKeeper<CAudioProcessBase*> modOutput;
    // The input port record the core would fill from the host's buffers.
    CAudioProcessPortData* input = nullptr;
    // The processes keep their names for the paths of their parameters.
    CString mainName{"plugin.modMain"};
    CString outputName{"plugin.modOutput"};

    ~Instance()
    {
        if (modMain)
            modMain->disconnect();
        if (modOutput)
            modOutput->disconnect();
        modMain.reset();
        modOutput.reset();
        context.reset();
        if (root)
            root->release();
    }

    CDSPBlockManager* blockManager() { return context->getBlockManager(0); }

    long create(CPtrKeeper<CAudioProcessBase*>& out, const char* defPath, const CString& name)
    {
        cptr<CAudioProcessDefBase*> def;
        if (long err = root->findObjectChecked(def, defPath))
            return err;
        return def->createProcess(out, &name, &processEnv, 0, 0, blockManager(), false, false);
    }

    long build()
    {
        if (long err = CApplication::initRootObject(root, CString::EmptyString))
            return err;
        cptr<CObject*> audio;
        if (long err = root->findObjectChecked(audio, "shared::audio"))
            return err;
        const CString tag = audio->getStringAttribute("plugin-tag");
        if (long err = root->createChild<CObject>(plugin, tag, CString("plugin"), true, nullptr, nullptr))
            return err;
        cptr<CAudioEnv*> env;
        if (long err = root->findObjectChecked(env, "plugin.audio-env"))
            return err;
        cptr<CAudioParamCollector*> params;
        if (long err = root->findObjectChecked(params, "plugin.param-collector"))
            return err;
        collector = params.get();
        processEnv.audioEnv = env.get();
        processEnv.paramCollector = collector;
        context = std::make_unique<CQDLAXContext>();
        processEnv.dspContext = context.get();
        if (long err = create(modMain, "shared::audio.modMain", mainName))
            return err;
        if (long err = create(modOutput, "shared::audio.modOutput", outputName))
            return err;
        if (!dynamic_cast<CModOutput*>(modOutput.get()))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                   "@ziqstr_Render_noOutput The product's output process is of another kind.");
        input = &modMain->getInputPort(0)->dataObjs.add();
        input->changeCounter = &modMain->inputChangeCount;
        modMain->updatePortDataObjsList();
        if (long err = modMain->attachDownlink(modOutput.get(), 0, 0))
            return err;
        // What the core's first start of processing does.
        collector->enableRegistries();
        collector->distributeEvents();
        return 0;
    }
};

CQuendraluxEngine::CQuendraluxEngine() = default;

CQuendraluxEngine::~CQuendraluxEngine() = default;

std::string CQuendraluxEngine::build()
{
    instance = std::make_unique<Instance>();
    if (long err = instance->build()) {
        instance.reset();
        return "cannot build the product's instance: " + messageOf(err);
    }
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
    auto* registry = dynamic_cast<CAudioParamRegistry*>(instance->root->findObject(CString("plugin.param-registry")));
    if (!registry)
        return "the product has no master registry";
    const int count = registry->getProgramCount();
    if (program < 0 || program >= count)
        return "no program " + std::to_string(program) + ": the factory programs are 0 to " + std::to_string(count - 1);
    registry->activateFactoryPreset(program);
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
        value = param.info.getConverter(0)->convertStringToReal(param.info, 0, CString(valueText.c_str()), &readable);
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
    CAudioBlock config[2];
    for (int c = 0; c < 2; ++c) {
        config[c].channel = c;
        config[c].channelGroup = 0;
        config[c].latency = 0;
    }
    instance->input->initConfig(sampleRate, config, 2);
    return {};
}

int CQuendraluxEngine::getOutputChannels() const { return 2; }

double CQuendraluxEngine::valueOf(const std::string& name, double def) const
{
    auto it = params.find(name);
    if (it == params.end())
        return def;
    CSyncKeeper hold(it->second->sync);
    return it->second->storage.getElementValue(0, 0, def);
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
    Instance& in = *instance;
    in.collector->distributeEvents();
    in.input->sampleCount = frames;
    for (int c = 0; c < 2; ++c) {
        dspblk block = in.blockManager()->allocateBlock(frames);
        std::copy(inputs[inputChannels == 1 ? 0 : c], inputs[inputChannels == 1 ? 0 : c] + frames, block.getData());
        CAudioProcessPortData::storeData(in.input->blocks[c], block);
    }
    in.modMain->process();
    in.modOutput->acquireInputData();
    const CAudioProcessBase::CInputPort* port = in.modOutput->mainInput;
    for (int k = 0; k < 2; ++k) {
        const double* data = nullptr;
        if (port && k < port->channelCount && port->channelBlocks[k])
            data = port->channelBlocks[k]->data.getData();
        if (data)
            std::copy(data, data + frames, outputs[k]);
        else
            std::fill(outputs[k], outputs[k] + frames, 0.0);
    }
    in.modOutput->releaseInputData();
}

} // namespace ziq
