#pragma once
// Composite graphs for tests: a test process kind ("test:proc") that adds
// its input ports 0 and 1, scales and offsets them and records every run,
// the classes of the composite test document, and a rig that makes a
// composite by the factory, feeds it one channel and reads its output.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Core/Streams/CResourceReader.h"
#include "HandOverTestSupport.h"
#include "ProcessTestSupport.h"
#include "../Core/Objects/DocumentTestSupport.h"

namespace ziqtest {

extern const ziq::CResourceReader::CResourceRow AudioDocumentTable[];

// Names of the test processes in the order they ran.
inline std::vector<std::string>& processRuns()
{
    static std::vector<std::string> runs;
    return runs;
}

// Test processes made so far.
inline int& processesMade()
{
    static int made = 0;
    return made;
}

// out = (port 0 + port 1) x "scale" + "offset", per channel of port 0;
// the output configuration follows port 0.
class TestProc : public IdentityProcess {
public:
    double scale = 1.0;
    double offset = 0.0;

    // The factory gives it its block manager.
    TestProc() : IdentityProcess(nullptr) { ++processesMade(); }

    long init() override
    {
        ziq::CObject const* d = def;
        ziq::CString const& s = d->getStringAttribute("scale");
        scale = s.isEmpty() ? 1.0 : s.getDouble(1.0);
        offset = d->getDoubleAttribute("offset");
        if (d->getBoolAttribute("fail-init"))
            return ziq::createErrorCode(0, "tests/Audio/TestProc", 1, getName(),
                                        "@ziqstr_Test_initFailed Init failed.");
        return 0;
    }

    void process() override
    {
        acquireInputData();
        processRuns().push_back(narrow(getName()));
        CInputPort const* side = findInputPort(1);
        for (int k = 0; k < mainInput->channelCount; ++k) {
            int const channel = mainInput->channels[k].channel;
            double const* in = mainInput->channelBlocks[k] ? mainInput->channelBlocks[k]->data.getData() : nullptr;
            double const* add = nullptr;
            for (int j = 0; side && j < side->channelCount; ++j)
                if (side->channels[j].channel == channel && side->channelBlocks[j])
                    add = side->channelBlocks[j]->data.getData();
            dspblk out = blockManager->allocateBlock(blockLength);
            for (int s = 0; s < blockLength; ++s)
                out.getData()[s] = ((in ? in[s] : 0.0) + (add ? add[s] : 0.0)) * scale + offset;
            publishOutputBlock(channel, out, true);
        }
        releaseInputData();
    }
};

// "no-object": the definition cannot make its process.
class TestProcDef : public ziq::CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "test:proc";
    static ziq::CObject* create() { return new TestProcDef; }
    CAudioProcessBase* createProcessObject() const override
    {
        return getBoolAttribute("no-object") ? nullptr : new TestProc;
    }
};

class CompositeFixture : public DocumentFixture {
protected:
    static void SetUpTestSuite() { ziq::CResourceReader::registerResources(AudioDocumentTable); }

    void SetUp() override
    {
        DocumentFixture::SetUp();
        processRuns().clear();
        ensureClass(ziq::CAudioProcessDef::Tag, &ziq::CAudioProcessDef::create,
                    &ziq::CAudioProcessDef::registerHandlers);
        ensureClass(ziq::CAudioProcessLinkDef::Tag, &ziq::CAudioProcessLinkDef::create,
                    &ziq::CAudioProcessLinkDef::registerHandlers);
        ensureClass(ziq::CAudioProcessBypassStateDef::Tag, &ziq::CAudioProcessBypassStateDef::create,
                    &ziq::CAudioProcessBypassStateDef::registerHandlers);
        ensureClass("test:link-state", &ziq::CAudioProcessLinkStateDef::create,
                    &ziq::CAudioProcessLinkStateDef::registerHandlers);
        ensureClass(TestProcDef::Tag, &TestProcDef::create, &ziq::CObject::registerHandlers);
        // Nodes are told by their tag alone; the stand-in goes again after
        // the test, so that the node module's own tests find the tag free.
        standIn(ziq::CAudioProcess::NodeTag);
        ASSERT_EQ(firstLine(shared->loadXMLData("Composites.xml", true)), "");
        penv.audioEnv = &rig.env;
        penv.paramCollector = &rig.collector;
    }

    void TearDown() override
    {
        if (made) {
            made->disconnect();
            made.reset();
        }
        DocumentFixture::TearDown();
        for (auto const& tag : standIns)
            ziq::CObject::Creators.erase(ziq::CString(tag.c_str()));
    }

    // Registers the test process kind under a product tag that nothing has
    // registered yet, for this test only.
    void standIn(char const* tag)
    {
        if (ziq::CObject::Creators.findNode(tag))
            return;
        ensureClass(tag, &TestProcDef::create, &ziq::CObject::registerHandlers);
        standIns.emplace_back(tag);
    }

    ziq::CAudioProcessDef const* defOf(char const* name)
    {
        auto* d = dynamic_cast<ziq::CAudioProcessDef const*>(shared->findObject(ziq::CString("graphs.") + name));
        EXPECT_NE(d, nullptr) << name;
        return d;
    }

    // Makes the composite of that definition as "plugin.<name>" by the
    // factory, fed with one channel and read by a sink.
    ziq::CAudioProcess* make(char const* name)
    {
        processName = ziq::CString("plugin.") + name;
        long const err = defOf(name)->createProcess(made, &processName, &penv, 0, 0, &manager, false, false);
        EXPECT_EQ(firstLine(err), "");
        auto* composite = dynamic_cast<ziq::CAudioProcess*>(made.get());
        EXPECT_NE(composite, nullptr);
        if (!composite)
            return nullptr;
        feed = std::make_unique<Feed>(*composite, &manager);
        feed->configure(1);
        EXPECT_EQ(composite->attachDownlink(&sink, 0, 0), 0);
        return composite;
    }

    // One block of `length` samples of x through the composite; the first
    // output sample, or NaN when nothing arrived.
    double pull(double x, int length = 4)
    {
        processRuns().clear();
        feed->publish({std::vector<double>(size_t(length), x)});
        made->process();
        sink.acquireInputData();
        double out = std::numeric_limits<double>::quiet_NaN();
        if (sink.mainInput->channelCount > 0 && sink.mainInput->channelBlocks[0]->data)
            out = sink.mainInput->channelBlocks[0]->data.getData()[0];
        sink.releaseInputData();
        return out;
    }

    // Sets a real parameter's group 0 and hands the change over.
    void set(char const* name, double value)
    {
        ziq::CAudioParam* p = rig.collector.getParam(ziq::CString(name));
        ziq::test::writeChange(p, ziq::test::changeOf(ziq::test::RealLayout, 0, 0, {value}, true));
        rig.collector.distributeEvents();
    }

    void define(char const* name, double value)
    {
        rig.defineReal(name, {value});
        rig.collector.distributeEvents();
    }

    // "source/port>dstPort" for each produced link, "*" for the input.
    static std::vector<std::string> linksOf(ziq::CArray<ziq::CAudioProcess::CSrcLink> const& links)
    {
        std::vector<std::string> out;
        for (int i = 0; i < links.getItemCount(); ++i) {
            auto const& l = links[i];
            if (l.refCount < 1)
                continue;
            std::string src = "*";
            if (l.src) {
                std::string full = narrow(l.src->name);
                src = full.substr(full.rfind('.') + 1);
            }
            out.push_back(src + "/" + std::to_string(l.srcPort) + ">" + std::to_string(l.dstPort) +
                          (l.refCount > 1 ? " x" + std::to_string(l.refCount) : ""));
        }
        return out;
    }

    std::vector<std::string> linksInto(ziq::CAudioProcess const& c, char const* child)
    {
        auto* node = c.processes.findNode(ziq::CString(child));
        EXPECT_NE(node, nullptr) << child;
        return node ? linksOf(node->value->srcLinks) : std::vector<std::string>{};
    }

    static CAudioProcessBase* processOf(ziq::CAudioProcess const& c, char const* child)
    {
        auto* node = c.processes.findNode(ziq::CString(child));
        return node && node->value ? node->value->process.get() : nullptr;
    }

    // The run list by the children's own names.
    static std::vector<std::string> runNames(ziq::CAudioProcess const& c)
    {
        std::vector<std::string> out;
        for (int i = 0; i < c.runList.getItemCount(); ++i) {
            std::string full = narrow(c.runList[i]->getName());
            out.push_back(full.substr(full.rfind('.') + 1));
        }
        return out;
    }

    ziq::test::HandOverRig rig;
    ziq::CAudioProcessEnv penv;
    ziq::CDSPBlockManager manager;
    SinkProcess sink{&manager};
    ziq::CString processName;
    ziq::CPtrKeeper<CAudioProcessBase*> made;
    std::unique_ptr<Feed> feed;
    std::vector<std::string> standIns;
};

} // namespace ziqtest
