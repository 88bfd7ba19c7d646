#pragma once
// Stacks and multiband processes under test: a definition class whose own
// processes are small test processes, an instance rig (collector, audio
// environment, block manager), a feed with channels of several groups and a
// sink that reads what a container publishes.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "DefinitionTestSupport.h"
#include "HandOverTestSupport.h"
#include "ProcessTestSupport.h"

namespace ziqtest {

// A leaf that publishes each input channel as in * scale + offset, where
// scale and offset come from its definition's "scale" and "offset"; with
// "offset-by-level" the offset is the stack index + 1, so a chain shows its
// order (2x+1, then 4x+4, then 8x+11). With "gain-param" its scale is also
// element stackIndex of that parameter (relative to the process name), for
// its own group, as an equaliser band reads its gain.
class CTestLeaf : public CAudioProcessBase {
public:
    static inline int liveCount = 0;
    static inline int failGroup = -1; // init fails for copies of this group

    ziq::CAudioParamStorageP gain;
    std::vector<int> seenChannels;

    CTestLeaf() { ++liveCount; }
    ~CTestLeaf() override { --liveCount; }

    long init() override;
    void update() override;
    void process() override;

    double scale() const;
    double offset() const;
};

class CTestProcessDef : public ziq::CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "test:stack-leaf-def";
    static ziq::CObject* create() { return new CTestProcessDef; }
    CAudioProcessBase* createProcessObject() const override { return new CTestLeaf; }
};

// A container standing in for a composite: it runs the process of its
// definition's first child definition (made by the factory under its own
// name + "." + the child's name), fed from its port 0 and giving its output.
class CTestChain : public CAudioProcessBase {
public:
    ziq::CString innerName;
    ziq::CPtrKeeper<CAudioProcessBase*> inner;

    CTestChain() { hasOwnOutputs = false; }
    ~CTestChain() override { inner.reset(); }
    long init() override;
    void process() override
    {
        acquireInputData();
        releaseInputData();
        if (inner)
            inner->process();
    }
    void disconnect() override
    {
        if (inner)
            inner->disconnect();
        CAudioProcessBase::disconnect();
    }
};

class CTestChainDef : public ziq::CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "test:stack-chain-def";
    static ziq::CObject* create() { return new CTestChainDef; }
    CAudioProcessBase* createProcessObject() const override { return new CTestChain; }
};

// One instance: collector, audio environment and block manager.
struct InstanceRig {
    ziq::test::HandOverRig hand;
    ziq::CAudioProcessEnv env;
    ziq::CDSPBlockManager blocks;

    InstanceRig()
    {
        env.audioEnv = &hand.env;
        env.paramCollector = &hand.collector;
    }
    // Hands queued parameter changes to the processes, as a block start does.
    void handOver() { hand.collector.distributeEvents(); }
    // Sets group g of a real parameter to values (a new element count).
    void set(char const* name, int group, std::vector<double> const& values)
    {
        ziq::CAudioParam* p = hand.collector.getParam(ziq::CString(name));
        ziq::test::writeChange(p, ziq::test::changeOf(p->storage.info, group, 0, values, true));
    }
};

// Channels of several groups on one data object: {channel, group} pairs,
// published as channel * 1000 + sample index + 1.
class GroupFeed {
public:
    CAudioProcessPortData* data = nullptr;
    ziq::CDSPBlockManager* manager;
    std::vector<std::pair<int, int>> layout;

    GroupFeed(CAudioProcessBase& p, ziq::CDSPBlockManager* m, int port = 0) : manager(m)
    {
        data = &p.getInputPort(port)->dataObjs.add();
        data->changeCounter = &p.inputChangeCount;
        p.updatePortDataObjsList();
    }
    void configure(std::vector<std::pair<int, int>> const& channels)
    {
        layout = channels;
        std::vector<CAudioBlock> c(channels.size());
        for (size_t i = 0; i < channels.size(); ++i) {
            c[i].channel = channels[i].first;
            c[i].channelGroup = channels[i].second;
        }
        data->initConfig(44100.0, c.data(), int(c.size()));
    }
    static double input(int channel, int i) { return channel * 1000.0 + i + 1; }
    void publish(int length = 8)
    {
        data->sampleCount = length;
        for (size_t k = 0; k < layout.size(); ++k) {
            dspblk b = manager->allocateBlock(length);
            for (int i = 0; i < length; ++i)
                b.getData()[i] = input(layout[k].first, i);
            CAudioProcessPortData::storeData(data->blocks[k], b);
        }
    }
};

// Pulls a container with a feed and reads what its output delivers to a
// sink: channel -> samples.
inline std::map<int, std::vector<double>> pullOnce(CAudioProcessBase& container, GroupFeed& feed, SinkProcess& sink,
                                                   int length = 8)
{
    feed.publish(length);
    container.process();
    std::map<int, std::vector<double>> out;
    sink.acquireInputData();
    for (int k = 0; k < sink.mainInput->channelCount; ++k) {
        const CAudioBlock* b = sink.mainInput->channelBlocks[k];
        std::vector<double>& v = out[sink.mainInput->channels[k].channel];
        for (int i = 0; i < sink.blockLength && b && b->data.getData(); ++i)
            v.push_back(b->data.getData()[i]);
    }
    sink.releaseInputData();
    return out;
}

// Definitions under a plain root, named so that they can refer to each
// other ("^lp").
class StackFixture : public DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        registerClasses({{CTestProcessDef::Tag, &CTestProcessDef::create, &ziq::CObject::registerHandlers},
                         {CTestChainDef::Tag, &CTestChainDef::create, &ziq::CObject::registerHandlers}});
        CTestLeaf::failGroup = -1;
        root = build(makeRoot(), "defs", "core:object");
    }

    // A definition of that tag and name under `under` (the root when null),
    // initialised as a loaded document is, children made by `children`.
    template <class F>
    ziq::CAudioProcessDefBase* define(char const* name, Attrs const& attrs, char const* tag, ziq::CObject* under,
                                      F&& children)
    {
        ziq::CObject* made = add(under ? under : root, name, tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(made->setAttribute(key.c_str(), value.c_str(), false), 0);
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        children(made);
        EXPECT_EQ(made->initChilds(), 0);
        return dynamic_cast<ziq::CAudioProcessDefBase*>(made);
    }
    ziq::CAudioProcessDefBase* define(char const* name, Attrs const& attrs, char const* tag = CTestProcessDef::Tag,
                                      ziq::CObject* under = nullptr)
    {
        return define(name, attrs, tag, under, [](ziq::CObject*) {});
    }

    // The top-level process of a definition, as the plug-in core makes it.
    CAudioProcessBase* make(ziq::CAudioProcessDefBase* def, char const* fullName)
    {
        names.emplace_back(new ziq::CString(fullName));
        ziq::CPtrKeeper<CAudioProcessBase*>& out = processes.emplace_back();
        EXPECT_EQ(def->createProcess(out, names.back().get(), &rig.env, 0, 0, &rig.blocks, false, false), 0);
        return out.get();
    }

    void TearDown() override
    {
        CTestLeaf::failGroup = -1;
        for (auto& p : processes)
            if (p)
                p->disconnect();
        processes.clear();
        DefinitionFixture::TearDown();
    }

    InstanceRig rig;
    ziq::CObject* root = nullptr;
    std::vector<std::unique_ptr<ziq::CString>> names;
    std::vector<ziq::CPtrKeeper<CAudioProcessBase*>> processes;
};

} // namespace ziqtest
