// Process definitions: the common attributes, the children they gather,
// parameter path expansion, the parameters they create, and the factory's
// choice of object, placement, creation order and failures.
#include <gtest/gtest.h>

#include "Audio/Params/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/Graph/CAudioProcessMB.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/ProcessDefTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioProcessDefBase;
using ziq::CString;

class ProcessDefTest : public ProcessDefFixture {
protected:
    // Parameters are looked up in the collector by their full expanded name.
    bool hasParam(char const* name) { return collector.params.findNode(CString(name)) != nullptr; }

    // Makes a process of the definition with every factory argument given.
    long create(ziq::CPtrKeeper<ziq::CAudioProcessBase*>& out, SpyProcessDef const* def, char const* name, int group,
                int stack, bool stackCopy, bool bandCopy)
    {
        // The name is kept alive in names because the process keeps the caller's pointer, not a
        // copy of the string.
        names.emplace_back(new CString(name));
        return def->createProcess(out, names.back().get(), &env, group, stack, &blocks, stackCopy, bandCopy);
    }
};

TEST_F(ProcessDefTest, ReadsTheCommonAttributes)
{
    // With no attributes, every flag is false and the shift is 0. An absent bypass-state-id reads
    // as 0, and stackParam exists but is empty.
    auto* bare = makeDef("bare", {});
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->isStacked);
    EXPECT_FALSE(bare->isMultiband);
    EXPECT_EQ(bare->stackIndexShift, 0);
    EXPECT_EQ(bare->bypassStateId, 0) << "absent reads as id 0";
    EXPECT_TRUE(bare->stackParam->isEmpty());

    auto* full = makeDef("full", {{"is-stacked", "true"},
                                  {"is-smooth-update", "true"},
                                  {"multiband-freq-param", "^freqs"},
                                  {"multiband-count-param", "^count"},
                                  {"stack-param", "^eq-band-count"},
                                  {"stack-index-shift", "5"},
                                  {"is-multiband", "true"},
                                  {"is-channel-stack", "true"},
                                  {"is-terminal-whole", "true"},
                                  {"is-prototype", "true"},
                                  {"is-outoforder", "true"},
                                  {"bypass-state-id", "-1"},
                                  {"is-weighted-input", "true"},
                                  {"is-comp-input", "true"}});
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isStacked && full->isSmoothUpdate && full->isMultiband && full->isChannelStack &&
                full->isTerminalWhole && full->isPrototype && full->isOutOfOrder && full->isWeightedInput &&
                full->isCompInput);
    EXPECT_EQ(*full->multibandFreqParam, "^freqs");
    EXPECT_EQ(*full->multibandCountParam, "^count");
    EXPECT_EQ(*full->stackParam, "^eq-band-count");
    EXPECT_EQ(full->stackIndexShift, 5);
    EXPECT_EQ(full->bypassStateId, -1);

    ziq::CObject* bad = nullptr;
    // A negative stack-index-shift is rejected with the message shown.
    long err = buildNode(defs, Node{SpyProcessDef::Tag, "bad", {{"stack-index-shift", "-1"}}}, &bad);
    EXPECT_EQ(firstLine(err), "Invalid stack index shift value '-1' specified.");
    // The largest int is rejected as well, with the same message.
    err = buildNode(defs, Node{SpyProcessDef::Tag, "huge", {{"stack-index-shift", "2147483647"}}}, &bad);
    EXPECT_EQ(firstLine(err), "Invalid stack index shift value '2147483647' specified.");
}

TEST_F(ProcessDefTest, GathersBindingsRemappingsFiltersAndParametersFromItsChildren)
{
    // A group's direct children are gathered, but bindings inside a group are ignored, and so are
    // its remappings (only the top-level a and c count) and anything in a group nested inside it.
    Node group{"core:object",
               "mode-params",
               {},
               {paramNode("op-count", "4"), filterNode("solo", "a", "b"), allocNode(9, "ignored"), remapNode("x", "y"),
                Node{"core:object", "deeper", {}, {paramNode("hidden", "1")}}}};
    auto* def =
        makeDef("modQ", {},
                {paramNode("predelay", "10"), allocNode(1, "first"), remapNode("a", "b"), group, allocNode(1, "second"),
                 filterNode("top", "c", "d"), remapNode("c", "d"), Node{"test:recorder", "other", {}}});
    ASSERT_NE(def, nullptr);

    ASSERT_EQ(def->params.getItemCount(), 2);
    // Parameter paths are relative: a leading dot, then the group name where there is one.
    EXPECT_EQ(def->params[0].second, ".predelay");
    EXPECT_EQ(def->params[1].second, ".mode-params.op-count");
    EXPECT_EQ(def->findParamDef("mode-params.op-count"), def->params[1].first);
    EXPECT_EQ(def->findParamDef("hidden"), nullptr) << "a group inside a group is not looked into";

    ASSERT_EQ(def->paramAllocs.getItemCount(), 1) << "bindings inside a group are ignored";
    ASSERT_NE(def->findParamAlloc(1), nullptr);
    // Two bindings for index 1: the later one, "second", replaces the first.
    EXPECT_EQ(*def->findParamAlloc(1)->paramName, "second") << "the later binding of an index wins";
    EXPECT_EQ(def->findParamAlloc(9), nullptr);

    ASSERT_EQ(def->paramRemaps.getItemCount(), 2);
    EXPECT_EQ(def->paramRemaps[0]->remappings[0].first, "a");
    EXPECT_EQ(def->paramRemaps[1]->remappings[0].first, "c");

    ASSERT_EQ(def->paramFilters.getItemCount(), 2);
    EXPECT_EQ(def->paramFilters[0].first->getStringAttribute("name"), "solo");
    // A filter found inside a group records that group's path; a top-level filter records an empty
    // path.
    EXPECT_EQ(def->paramFilters[0].second, ".mode-params");
    EXPECT_EQ(def->paramFilters[1].second, "");
}

// Each leading ^ removes one trailing segment from the base, and a relative name is joined to the
// base with a dot. A leading / makes the name absolute, and a ^ anywhere but the start is literal.
// For example, "^^x" on "a.b.c" drops two segments to give "a.x", and "^^^x" on "a.b" runs out of
// segments and gives ".x".
TEST_F(ProcessDefTest, ExpandsParameterPaths)
{
    struct Case {
        char const* name;
        char const* base;
        char const* expected;
    } const cases[] = {
        {"^eq-band-count", "plugin.modMain.modQuendralux.modEQ", "plugin.modMain.modQuendralux.eq-band-count"},
        {"^io-params.channel-group-solo", "plugin.modMain.modGroupSolo", "plugin.modMain.io-params.channel-group-solo"},
        {"modQXReverb.pre-delay", "plugin.modMain.modQuendralux", "plugin.modMain.modQuendralux.modQXReverb.pre-delay"},
        {"x", "", ".x"},
        {"", "a.b", "a.b"},
        {"^^x", "a.b.c", "a.x"},
        {"^^^x", "a.b", ".x"},
        {"/abs.x", "a.b", "abs.x"},
        {"/abs.x", "", "abs.x"},
        {".x", "a", "a.x"},
        {"^", "a.b", "a"},
        {"^", "a", ""},
        {"^.x", "a.b", "a.x"},
        {"x^y", "a", "a.x^y"},
        {"/", "a", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CAudioProcessDefBase::expandParamName(c.name, c.base), c.expected) << c.name << " on " << c.base;
}

// createParams makes a parameter only when it is global, persistent or storable. A global
// parameter whose name is remapped elsewhere is skipped, and its target is not made here either.
TEST_F(ProcessDefTest, CreatesOnlyGlobalParametersThatAreNotRemappedElsewhere)
{
    Node group{"core:object", "mode-params", {}, {paramNode("op-count", "4", {{"is-storable", "true"}})}};
    auto* def = makeDef("modQ", {},
                        {paramNode("local", "1"), paramNode("global", "2", {{"is-global", "true"}}),
                         paramNode("kept", "3", {{"is-persistent", "true"}}),
                         paramNode("moved", "5", {{"is-global", "true"}}), group});
    // The remapping is registered before createParams, so the check for "moved" sees it.
    ASSERT_EQ(collector.addParamNameRemap("plugin.modQ.moved", "plugin.elsewhere"), 0);
    def->createParams("plugin.modQ", &collector);

    EXPECT_FALSE(hasParam("plugin.modQ.local"));
    EXPECT_TRUE(hasParam("plugin.modQ.global"));
    EXPECT_TRUE(hasParam("plugin.modQ.kept"));
    EXPECT_TRUE(hasParam("plugin.modQ.mode-params.op-count"));
    EXPECT_FALSE(hasParam("plugin.modQ.moved"));
    EXPECT_FALSE(hasParam("plugin.elsewhere")) << "the target is made by the process that declares it";
    ziq::CAudioParam* opCount = collector.getParam("plugin.modQ.mode-params.op-count");
    ASSERT_TRUE(opCount->isDefined());
    // The storable op-count inside the group is defined with its declared value, 4.
    EXPECT_EQ(opCount->storage.getElementValue(0, 0, -1), 4.0);
}

TEST_F(ProcessDefTest, MakesTheContainerTheDefinitionAsksForAndPlacesIt)
{
    auto* plain = makeDef("plain", {{"stack-index-shift", "5"}, {"is-weighted-input", "true"}});
    auto* stacked = makeDef("stacked", {{"is-stacked", "true"}, {"is-comp-input", "true"}});
    auto* both = makeDef("both", {{"is-stacked", "true"}, {"is-multiband", "true"}});
    struct Case {
        SpyProcessDef const* def;
        bool stackCopy, bandCopy;
        // For a stacked definition a stack copy gets the definition's own process; multiband is
        // chosen over stack unless this is a band copy; a band copy that is not a stack copy gets
        // the stack.
        char const* kind;
    } const cases[] = {
        {plain, false, false, "own"},  {plain, true, false, "own"},       {stacked, false, false, "stack"},
        {stacked, true, false, "own"}, {both, false, false, "multiband"}, {both, true, false, "multiband"},
        {both, true, true, "own"},     {both, false, true, "stack"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(narrow(c.def->getStringAttribute("name")) + " " + std::to_string(c.stackCopy) +
                     std::to_string(c.bandCopy));
        ziq::CPtrKeeper<ziq::CAudioProcessBase*> out;
        // firstLine of a successful result is empty.
        ASSERT_EQ(firstLine(create(out, c.def, "plugin.x", 3, 2, c.stackCopy, c.bandCopy)), "");
        auto* p = dynamic_cast<SlotProcess*>(out.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_EQ(p->name, names.back().get()) << "the process keeps the caller's name";
        EXPECT_EQ(p->def, c.def);
        EXPECT_EQ(p->env, &env);
        EXPECT_EQ(p->blockManager, &blocks);
        EXPECT_EQ(p->groupIndex, 3);
        EXPECT_EQ(p->isStackCopy, c.stackCopy);
        // The stack index is the definition's shift plus the stack position the caller passes.
        EXPECT_EQ(p->stackIndex, c.def->stackIndexShift + 2);
        EXPECT_EQ(p->isWeightedInput, c.def->isWeightedInput);
        EXPECT_EQ(p->isCompInput, c.def->isCompInput);
    }
    ziq::CPtrKeeper<ziq::CAudioProcessBase*> copy;
    ASSERT_EQ(create(copy, plain, "plugin.x", 0, 2, true, false), 0);
    // shift 5 and position 2 give 7.
    EXPECT_EQ(copy->stackIndex, 7) << "shift 5 and position 2";
}

TEST_F(ProcessDefTest, CreatesRemappingsThenParametersThenFiltersThenBindsSlotsThenInitialises)
{
    // A registered registry logs "regParam0" when slots are registered, which places that step
    // within the sequence.
    SpyRegistry registry;
    registry.collector = &collector;
    collector.registerRegistry(&registry);
    collector.enableRegistries();
    Node group{"core:object",
               "mode-params",
               {},
               {paramNode("op-count", "4", {{"is-global", "true"}}), filterNode("groupFilter", "op-count", "^gain")}};
    auto* def = makeDef("modQ", {},
                        {allocNode(0, "level"), remapNode("level", "^level"), group,
                         paramNode("gain", "1", {{"is-global", "true"}}), filterNode("filter", "gain", "/abs.dst"),
                         allocNode(1, "mode-params.op-count")});
    processLog().clear();
    SlotProcess* p = makeProcess(def, "plugin.modMain.modQ");
    ASSERT_NE(p, nullptr);
    // Each parameter is made after the one remapping, in the definition's order (the group's
    // op-count before gain). The filters follow, and resolving "/abs.dst" creates that parameter.
    // Registry registration comes next, then slot 0's binding resolves level through ^level to
    // plugin.modMain.level, and init runs last.
    std::vector<std::string> const expected = {
        "param plugin.modMain.modQ.mode-params.op-count after 1 remaps",
        "param plugin.modMain.modQ.gain after 1 remaps",
        "filter plugin.modMain.modQ.mode-params.op-count -> plugin.modMain.modQ.gain",
        "filter plugin.modMain.modQ.gain -> abs.dst",
        "param abs.dst after 1 remaps", // the filter resolves its names
        "regParam0",
        "param plugin.modMain.level after 1 remaps", // the remapped slot's target
        "init",
    };
    EXPECT_EQ(processLog(), expected);
    EXPECT_EQ(p->paramFilters.getItemCount(), 2);
    EXPECT_EQ(p->slots[0]->param, collector.getParam("plugin.modMain.level"));
    pull({p});
    // Slot 1 is bound to the group's op-count and reads its value, 4.
    EXPECT_EQ(p->value(1, 0), 4.0);
    keepers.clear();
    collector.unregisterRegistry(&registry);
}

TEST_F(ProcessDefTest, CopiesOfAStackOrBandShareTheMakersParameters)
{
    auto* def = makeDef("modQ", {{"is-stacked", "true"}},
                        {remapNode("level", "^level"), paramNode("gain", "1", {{"is-global", "true"}}),
                         filterNode("filter", "gain", "^dst")});
    // A copy, whether of a stack or of a band, makes no remappings, parameters or filters of its
    // own; it only registers and initialises.
    for (bool band : {false, true}) {
        processLog().clear();
        ziq::CPtrKeeper<ziq::CAudioProcessBase*> out;
        ASSERT_EQ(create(out, def, "plugin.modQ", 0, 1, true, band), 0);
        EXPECT_EQ((std::vector<std::string>{"regParam0", "init"}), processLog());
        EXPECT_EQ(out->remapNames.getItemCount(), 0);
        EXPECT_EQ(out->paramFilters.getItemCount(), 0);
        EXPECT_FALSE(hasParam("plugin.modQ.gain"));
        EXPECT_EQ(collector.paramNameRemaps.getItemCount(), 0);
    }
}

TEST_F(ProcessDefTest, AFailedInitIsReportedAndTheProcessStaysInOut)
{
    auto* def = makeDef("modQ", {});
    ziq::CPtrKeeper<ziq::CAudioProcessBase*> out;
    // The spy's next init returns this error.
    SlotProcess::nextInitResult = ziq::createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, "spy", "Spy init refused.");
    auto lines = takeLines(create(out, def, "plugin.modQ", 0, 0, false, false));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Spy init refused.");
    bool named = false;
    for (auto const& l : lines)
        named = named || l.find("audio.modMain.modQ") != std::string::npos;
    EXPECT_TRUE(named) << "the error carries the definition's name";
    ASSERT_NE(out.get(), nullptr);
    // init ran, and out still holds the process that failed it.
    EXPECT_EQ(processLog().back(), "init");
}

TEST_F(ProcessDefTest, AFailedFilterOrRemappingDeletesTheHalfMadeProcessAndLeavesOutAlone)
{
    auto* failing = makeDef("failing", {},
                            {remapNode("level", "^level"), paramNode("gain", "1", {{"is-global", "true"}}),
                             filterNode("ok", "gain", "^a"), filterNode("bad", "gain", "^b", {{"fail", "true"}}),
                             filterNode("never", "gain", "^c")});
    // Two remappings that lead back to their start.
    auto* looping = makeDef("looping", {}, {remapNode("a", "b"), remapNode("b", "a")});

    ziq::CPtrKeeper<ziq::CAudioProcessBase*> out;
    // out holds an earlier process, so the failed creations below can be shown to leave it alone.
    ASSERT_EQ(create(out, makeDef("earlier", {}), "plugin.earlier", 0, 0, false, false), 0);
    ziq::CAudioProcessBase* earlier = out.get();

    processLog().clear();
    EXPECT_EQ(firstLine(create(out, failing, "plugin.failing", 0, 0, false, false)), "Spy filter refused.");
    EXPECT_EQ(out.get(), earlier);
    // The ok and bad filters were made and both were deleted again with the process. "never" was
    // not reached, so it was never made.
    EXPECT_EQ(processLog(),
              (std::vector<std::string>{"filter plugin.failing.gain -> plugin.a",
                                        "filter plugin.failing.gain -> plugin.b", "filter gone", "filter gone"}))
        << "the filters made so far went with the process";
    EXPECT_EQ(collector.paramNameRemaps.getItemCount(), 0) << "its remapping was given back";

    // a maps to b and b back to a, and the cycle is reported with both expanded names.
    EXPECT_EQ(firstLine(create(out, looping, "plugin.looping", 0, 0, false, false)),
              "Remapping 'plugin.looping.b' to 'plugin.looping.a' leads back to 'plugin.looping.b'.");
    EXPECT_EQ(out.get(), earlier);
    EXPECT_EQ(collector.paramNameRemaps.getItemCount(), 0);
}

TEST_F(ProcessDefTest, AGroupSoloFilterOfTheProcessDrivesASlotOfIt)
{
    using ziq::CAudioParamFilterBypassGroupSoloDef;
    // Registers the group solo filter definition under its tag so that buildNode can make it.
    ensureClass(CAudioParamFilterBypassGroupSoloDef::Tag, &CAudioParamFilterBypassGroupSoloDef::create,
                &CAudioParamFilterBypassGroupSoloDef::registerHandlers);
    Attrs const single = {{"is-global", "true"},
                          {"is-single-group", "true"},
                          {"is-single-element", "true"},
                          {"min-values", "0"},
                          {"max-values", "1"}};
    auto* def =
        makeDef("modMain", {},
                {Node{"core:object", "io-params", {}, {paramNode("channel-group-solo", "0", {{"is-global", "true"}})}},
                 paramNode("group-solo-bypass", "0", single),
                 Node{CAudioParamFilterBypassGroupSoloDef::Tag,
                      "paramFilterBypassGroupSolo",
                      {{"src", "io-params.channel-group-solo"}, {"dst", "group-solo-bypass"}}},
                 allocNode(0, "group-solo-bypass", {{"use-all-groups", "true"}})});
    SlotProcess* p = makeProcess(def, "plugin.modMain");
    ASSERT_EQ(p->paramFilters.getItemCount(), 1);
    ziq::CAudioParamFilter const& filter = *p->paramFilters[0];
    ziq::CAudioParam* solo = collector.getParam("plugin.modMain.io-params.channel-group-solo");
    ASSERT_EQ(filter.getSources().getItemCount(), 1);
    EXPECT_EQ(filter.getSources()[0], solo);
    EXPECT_EQ(filter.getDestinations()[0], collector.getParam("plugin.modMain.group-solo-bypass"));

    pull({p});
    // With no group soloed, the bypass value is 1.
    EXPECT_EQ(p->value(0, 0), 1.0) << "no group soloed";
    // Group 1, element 0 of the solo parameter is set to 1.0.
    write(solo, 1, 0, 1.0);
    pull({p});
    EXPECT_EQ(p->value(0, 0), 0.0) << "group 1 soloed";
    EXPECT_EQ(p->seenWords.back()[0], 1);
}

// A definition that only makes its own kind: the base's containers stand in
// for it where the definition is stacked or multiband.
class PlainDef : public CAudioProcessDefBase {
public:
    // Only the definition's own kind is made here; stacked and multiband cases come from the base
    // class's containers.
    ziq::CAudioProcessBase* createProcessObject() const override { return new SlotProcess; }
};

TEST_F(ProcessDefTest, StackedAndMultibandDefinitionsAreMadeAsTheBuiltInContainers)
{
    ensureClass(
        "test:plain-process-def", [] { return static_cast<ziq::CObject*>(new PlainDef); },
        &ziq::CObject::registerHandlers);
    ziq::CObject* made = nullptr;
    ASSERT_EQ(buildNode(defs, Node{"test:plain-process-def", "stacked", {{"is-stacked", "true"}}}, &made), 0);
    auto* def = static_cast<PlainDef*>(made);
    ziq::CPtrKeeper<ziq::CAudioProcessBase*> out;
    CString name("plugin.stacked");
    // A stacked definition that is not a copy yields the built-in stack container.
    EXPECT_EQ(def->createProcess(out, &name, &env, 0, 0, &blocks, false, false), 0);
    EXPECT_NE(dynamic_cast<ziq::CAudioProcessStack*>(out.get()), nullptr);
    // A stack copy gets the definition's own SlotProcess.
    EXPECT_EQ(def->createProcess(out, &name, &env, 0, 0, &blocks, true, false), 0);
    EXPECT_NE(dynamic_cast<SlotProcess*>(out.get()), nullptr);

    // Multiband wins over stacked; without its parameters its init fails and
    // the process stays.
    ASSERT_EQ(buildNode(defs,
                        Node{"test:plain-process-def", "both", {{"is-stacked", "true"}, {"is-multiband", "true"}}},
                        &made),
              0);
    def = static_cast<PlainDef*>(made);
    // Without multiband-freq-param the multiband container's init fails with this message, and the
    // container stays in out.
    EXPECT_EQ(firstLine(def->createProcess(out, &name, &env, 0, 0, &blocks, false, false)),
              "No 'multiband-freq-param' attribute defined.");
    EXPECT_NE(dynamic_cast<ziq::CAudioProcessMB*>(out.get()), nullptr);
}

} // namespace
} // namespace ziqtest
