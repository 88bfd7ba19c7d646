#pragma once
// One plug-in instance built the way the audio core builds it: its root,
// the "plugin" tree from the run-time template, the processing environment,
// "plugin.modMain" fed by one port data record and "plugin.modOutput" as its
// downlink. render() pulls a signal through in blocks.
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/ProcessTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CPtrKeeper.h"

namespace ziqtest {

class ProductInstance {
public:
    using Signal = std::vector<std::vector<double>>;  // [channel][sample]

    ziq::CObject* root = nullptr;
    ziq::CObject* plugin = nullptr;
    ziq::CAudioEnv* audioEnv = nullptr;
    ziq::CAudioParamCollector* collector = nullptr;
    ziq::CAudioProcessEnv processEnv;
    std::unique_ptr<ziq::CQDLAXContext> context;
    ziq::CPtrKeeper<CAudioProcessBase*> modMain;
    ziq::CPtrKeeper<CAudioProcessBase*> modOutput;
    std::unique_ptr<Feed> feed;
    // The processes keep their names for the paths of their parameters.
    ziq::CString mainName{"plugin.modMain"};
    ziq::CString outputName{"plugin.modOutput"};

    ProductInstance() = default;
    ProductInstance(ProductInstance const&) = delete;
    ProductInstance& operator=(ProductInstance const&) = delete;

    ~ProductInstance()
    {
        feed.reset();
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

    // 0, or the error of the first step that failed.
    long build()
    {
        if (long err = ziq::CApplication::initRootObject(root, ziq::CString::EmptyString))
            return err;
        ziq::cptr<ziq::CObject*> audio;
        if (long err = root->findObjectChecked(audio, "shared::audio"))
            return err;
        ziq::CString const tag = audio->getStringAttribute("plugin-tag");
        if (long err = root->createChild<ziq::CObject>(plugin, tag, ziq::CString("plugin"), true, nullptr, nullptr))
            return err;
        ziq::cptr<ziq::CAudioEnv*> env;
        if (long err = root->findObjectChecked(env, "plugin.audio-env"))
            return err;
        ziq::cptr<ziq::CAudioParamCollector*> params;
        if (long err = root->findObjectChecked(params, "plugin.param-collector"))
            return err;
        audioEnv = env.get();
        collector = params.get();
        processEnv.audioEnv = audioEnv;
        processEnv.paramCollector = collector;
        context = std::make_unique<ziq::CQDLAXContext>();
        processEnv.dspContext = context.get();
        if (long err = create(modMain, "shared::audio.modMain", mainName))
            return err;
        if (long err = create(modOutput, "shared::audio.modOutput", outputName))
            return err;
        if (!dynamic_cast<ziq::CModOutput*>(modOutput.get()))
            return ziq::createErrorCode(0, "tests/plugins/Quendralux/ProductInstance", 1, ziq::CString::EmptyString,
                                        "@ziqstr_Test_noOutput The output process is of another kind.");
        feed = std::make_unique<Feed>(*modMain, blockManager(), 0);
        if (long err = modMain->attachDownlink(modOutput.get(), 0, 0))
            return err;
        // What the core's first start of processing does.
        collector->enableRegistries();
        collector->distributeEvents();
        return 0;
    }

    ziq::CDSPBlockManager* blockManager() { return context->getBlockManager(0); }

    template <class T>
    T* find(char const* path)
    {
        return dynamic_cast<T*>(root->findObject(ziq::CString(path)));
    }

    ziq::CAudioParamRegistry* registry(char const* name)
    {
        return find<ziq::CAudioParamRegistry>((std::string("plugin.") + name).c_str());
    }

    // Pulls `in` through the graph at `rate` in blocks of `blockLength`
    // samples; the output channels in the order the output receives them.
    Signal render(Signal const& in, double rate, int blockLength)
    {
        feed->configure(int(in.size()), 0, rate, 0);
        size_t const total = in.empty() ? 0 : in[0].size();
        Signal out(in.size());
        for (size_t at = 0; at < total; at += size_t(blockLength)) {
            size_t const n = std::min(total - at, size_t(blockLength));
            Signal block(in.size());
            for (size_t c = 0; c < in.size(); ++c)
                block[c].assign(in[c].begin() + long(at), in[c].begin() + long(at + n));
            collector->distributeEvents();
            feed->publish(block);
            modMain->process();
            modOutput->acquireInputData();
            CAudioProcessBase::CInputPort const* port = modOutput->mainInput;
            for (int k = 0; port && k < port->channelCount && size_t(k) < out.size(); ++k) {
                double const* data = port->channelBlocks[k] ? port->channelBlocks[k]->data.getData() : nullptr;
                for (size_t s = 0; s < n; ++s)
                    out[size_t(k)].push_back(data ? data[s] : 0.0);
            }
            modOutput->releaseInputData();
        }
        return out;
    }

private:
    long create(ziq::CPtrKeeper<CAudioProcessBase*>& out, char const* defPath,
                ziq::CString const& name)
    {
        ziq::cptr<ziq::CAudioProcessDefBase*> def;
        if (long err = root->findObjectChecked(def, defPath))
            return err;
        return def->createProcess(out, &name, &processEnv, 0, 0, blockManager(), false, false);
    }
};

} // namespace ziqtest
