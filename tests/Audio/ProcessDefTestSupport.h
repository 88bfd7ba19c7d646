#pragma once
// Process definitions made in code for the slot and factory tests: a spy
// definition class whose processes bind numbered slots and log what they
// see, a builder for definitions with parameter, binding, remapping and
// group children, and an instance's collector and environment.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "DefinitionTestSupport.h"
#include "HandOverTestSupport.h"
#include "ParamStorageTestSupport.h"
#include "ParamTestSupport.h"

namespace ziqtest {

// What the spy processes and the spy registry saw, in order.
inline std::vector<std::string>& processLog()
{
    static std::vector<std::string> log;
    return log;
}

// Binds slots 0 .. SlotCount - 1 in regParam0 and keeps, per update(), the
// slot words it was handed.
class SlotProcess : public ziq::CAudioProcessBase {
public:
    static constexpr int SlotCount = 4;
    std::string kind = "own";
    ziq::CAudioParamStorageP* slots[SlotCount] = {};
    int words[SlotCount] = {};
    std::vector<std::array<int, SlotCount>> seenWords;
    long initResult = 0;
    static inline long nextInitResult = 0; // taken by the next process made

    SlotProcess() : initResult(nextInitResult) { nextInitResult = 0; }

    void regParam0() override
    {
        processLog().push_back("regParam0");
        for (int i = 0; i < SlotCount; ++i)
            allocateParam(i, slots[i], &words[i]);
    }
    long init() override
    {
        processLog().push_back("init");
        return initResult;
    }
    void update() override
    {
        std::array<int, SlotCount> w{};
        for (int i = 0; i < SlotCount; ++i)
            w[size_t(i)] = words[i];
        seenWords.push_back(w);
    }
    // The value of a slot's group and element, or NaN when it has none.
    double value(int slot, int group, int element = 0) const
    {
        const ziq::CAudioParamStorageP* s = slots[slot];
        if (!s || !s->isElementExists(group, element))
            return std::nan("");
        return s->getGroupValues(group)[element * s->info.elementSize];
    }
};

// Makes SlotProcess objects, tagged by the kind of container asked for.
class SpyProcessDef : public ziq::CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "test:process-def";
    static ziq::CObject* create() { return new SpyProcessDef; }

    ziq::CAudioProcessBase* createProcessObject() const override { return made("own"); }
    ziq::CAudioProcessBase* createStackProcessObject() const override { return made("stack"); }
    ziq::CAudioProcessBase* createMultibandProcessObject() const override { return made("multiband"); }

private:
    static ziq::CAudioProcessBase* made(char const* kind)
    {
        auto* p = new SlotProcess;
        p->kind = kind;
        return p;
    }
};

// Records the parameters the collector offers, with the number of
// remappings the collector holds at that moment.
class SpyRegistry : public ziq::CAudioParamRegistryLink {
public:
    ziq::CAudioParamCollector* collector = nullptr;
    ziq::CString prefix = "";
    ziq::CString name = "spy";
    bool isEnumeratedRegistry() const override { return false; }
    ziq::CString const& getHierarchyPrefix() const override { return prefix; }
    ziq::CString const& getRegistryName() const override { return name; }
    bool addParam(ziq::CString const& paramName, ziq::CAudioParam*) override
    {
        processLog().push_back("param " + narrow(paramName) + " after " +
                               std::to_string(collector->paramNameRemaps.getItemCount()) + " remaps");
        return true;
    }
    void enable() override {}
};

// Logs the names it is given and is refused when its definition has
// "fail" set; otherwise a plain filter with one source and one destination.
class SpyFilter : public ziq::CAudioParamFilter {
public:
    ~SpyFilter() override { processLog().push_back("filter gone"); }
    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 1; }
    long init(ziq::CAudioParamFilterDef const* def, ziq::CAudioParamCollector* owner,
              ziq::CStructArray<ziq::CString, 32> const& sourceNames,
              ziq::CStructArray<ziq::CString, 32> const& destinationNames) override
    {
        std::string line = "filter";
        for (int i = 0; i < sourceNames.getItemCount(); ++i)
            line += " " + narrow(sourceNames[i]);
        line += " ->";
        for (int i = 0; i < destinationNames.getItemCount(); ++i)
            line += " " + narrow(destinationNames[i]);
        processLog().push_back(line);
        if (def->getBoolAttribute("fail"))
            return ziq::createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, def->getFullName(), "Spy filter refused.");
        return CAudioParamFilter::init(def, owner, sourceNames, destinationNames);
    }
};

class SpyFilterDef : public ziq::CAudioParamFilterDef {
public:
    static constexpr char const* Tag = "test:filter-spy";
    static ziq::CObject* create() { return new SpyFilterDef; }
    ziq::CAudioParamFilter* createParamFilter() const override { return new SpyFilter; }
};

// One child of a definition: a tag, a name and attributes, and children of
// its own (for a "core:object" group).
struct Node {
    std::string tag;
    std::string name;
    Attrs attrs;
    std::vector<Node> children = {};
};

// "audio:param" with every attribute a definition needs; real, one
// component, limits -100 .. 100 unless given.
inline Node paramNode(std::string const& name, std::string const& defaults, Attrs extra = {})
{
    Attrs attrs = {{"element-size", "1"},
                   {"converter", "shared::audio.paramcvt.num"},
                   {"min-values", "-100"},
                   {"max-values", "100"},
                   {"def-values", defaults}};
    for (auto& a : extra)
        attrs.push_back(a);
    return Node{ziq::CAudioParamDef::Tag, name, attrs};
}

inline Node allocNode(int index, std::string const& paramName, Attrs extra = {})
{
    Attrs attrs = {{"param-name", paramName}, {"index", std::to_string(index)}};
    for (auto& a : extra)
        attrs.push_back(a);
    return Node{ziq::CAudioParamAllocDef::Tag, "alloc" + std::to_string(index), attrs};
}

inline Node remapNode(std::string const& from, std::string const& to)
{
    return Node{ziq::CAudioParamRemapDef::Tag, "remap", {{"orig", from}, {"new", to}}};
}

inline Node filterNode(std::string const& name, std::string const& src, std::string const& dst, Attrs extra = {})
{
    Attrs attrs = {{"src", src}, {"dst", dst}};
    for (auto& a : extra)
        attrs.push_back(a);
    return Node{SpyFilterDef::Tag, name, attrs};
}

class ProcessDefFixture : public ParamFixture {
protected:
    void SetUp() override
    {
        ParamFixture::SetUp();
        processLog().clear();
        addConverters();
        ensureClass(SpyProcessDef::Tag, &SpyProcessDef::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CAudioParamAllocDef::Tag, &ziq::CAudioParamAllocDef::create,
                    &ziq::CAudioParamAllocDef::registerHandlers);
        ensureClass(SpyFilterDef::Tag, &SpyFilterDef::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CAudioParamRemapDef::Tag, &ziq::CAudioParamRemapDef::create,
                    &ziq::CAudioParamRemapDef::registerHandlers);
        defs = add(shared->getNamedChild("audio"), "modMain");
        collector.env = &audioEnv;
        env.audioEnv = &audioEnv;
        env.paramCollector = &collector;
    }

    // Adds one node below parent the way a document loads it: attributes,
    // init, initAttrs, the children, initChilds. Returns the first error.
    static long buildNode(ziq::CObject* parent, Node const& node, ziq::CObject** out = nullptr)
    {
        ziq::CObject* made = add(parent, node.name.c_str(), node.tag.c_str());
        if (out)
            *out = made;
        for (auto const& [name, value] : node.attrs)
            EXPECT_EQ(made->setAttribute(name.c_str(), value.c_str(), false), 0) << name;
        if (long err = made->init())
            return err;
        if (long err = made->initAttrs())
            return err;
        for (auto const& child : node.children)
            if (long err = buildNode(made, child))
                return err;
        return made->initChilds();
    }

    // A spy definition under shared::audio.modMain; fails the test on an
    // error.
    SpyProcessDef* makeDef(std::string const& name, Attrs attrs, std::vector<Node> children = {})
    {
        ziq::CObject* made = nullptr;
        long err = buildNode(defs, Node{SpyProcessDef::Tag, name, std::move(attrs), std::move(children)}, &made);
        EXPECT_EQ(firstLine(err), "");
        return dynamic_cast<SpyProcessDef*>(made);
    }

    // Makes a top-level process of the definition under that name.
    SlotProcess* makeProcess(SpyProcessDef const* def, ziq::CString const& name, int group = 0, int stack = 0)
    {
        names.emplace_back(new ziq::CString(name));
        keepers.emplace_back();
        long err = def->createProcess(keepers.back(), names.back().get(), &env, group, stack, &blocks, false, false);
        EXPECT_EQ(firstLine(err), "");
        return static_cast<SlotProcess*>(keepers.back().get());
    }

    // A defined real parameter whose defaults and group 0 are `defaults`.
    ziq::CAudioParam* defineParam(char const* name, std::vector<double> const& defaults)
    {
        ziq::CAudioParam* p = collector.getParam(ziq::CString(name));
        ziq::test::writeChange(
            p, ziq::test::changeOf(ziq::test::RealLayout, ziq::CAudioParamStorage::DefaultsGroup, 0, defaults, true),
            nullptr, true);
        return p;
    }

    // Writes one element of a real parameter, queued for the next hand-over.
    void write(ziq::CAudioParam* p, int group, int element, double value)
    {
        ziq::test::writeChange(p, ziq::test::changeOf(ziq::test::RealLayout, group, element, {value}));
    }

    // One block: the hand-over, then a pull of every process given.
    void pull(std::vector<ziq::CAudioProcessBase*> const& processes)
    {
        collector.distributeEvents();
        for (auto* p : processes)
            p->acquireInputData();
    }

    void TearDown() override
    {
        keepers.clear(); // processes before the collector and their names
        names.clear();
        ParamFixture::TearDown();
    }

    ziq::CObject* defs = nullptr;
    ziq::CAudioEnv audioEnv;
    ziq::CAudioParamCollector collector;
    ziq::CAudioProcessEnv env;
    ziq::CDSPBlockManager blocks;
    std::vector<std::unique_ptr<ziq::CString>> names;
    std::vector<ziq::CPtrKeeper<ziq::CAudioProcessBase*>> keepers;
};

} // namespace ziqtest
