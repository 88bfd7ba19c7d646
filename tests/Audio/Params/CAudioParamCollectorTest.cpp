/*
 * Checks how CAudioParamCollector binds its audio environment, hands out parameters by name,
 * offers them to registries, keeps registries in order and follows name remaps. SetUp builds a
 * plugin object holding an audio-env, and each test adds a param-collector beside it. FakeRegistry
 * writes every offer and every enable into the fixture's log, so the tests compare that log with
 * the calls they expect. In each test the registries are registered before enableRegistries, which
 * offers the parameters made so far.
 */
#include "Audio/Params/CAudioParamCollector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Audio/CAudioEnv.h"

namespace ziqtest {
namespace {

using ziq::CAudioEnv;
using ziq::CAudioParam;
using ziq::CAudioParamCollector;
using ziq::CString;

// A registry as the collector sees it: it logs every offer and takes the
// parameters below its prefix.
class FakeRegistry : public ziq::CAudioParamRegistryLink {
public:
    // fullName is "plugin." plus the id, which is the name getRegistry matches; log is held by
    // reference, so every fake in a test writes into the fixture's one vector in call order.
    FakeRegistry(std::string id, std::string prefix, bool enumerated, std::vector<std::string>& log)
        : id(id), prefix(prefix.c_str()), fullName(("plugin." + id).c_str()), enumerated(enumerated), log(log)
    {
    }

    // When an enumerated registry takes a parameter, the other registries are not asked, as the
    // test of enumerated registries shows.
    bool isEnumeratedRegistry() const override { return enumerated; }
    // The prefix length is what the collector orders its registries by.
    CString const& getHierarchyPrefix() const override { return prefix; }
    CString const& getRegistryName() const override { return fullName; }
    bool addParam(CString const& name, CAudioParam*) override
    {
        log.push_back(id + " " + narrow(name));
        // rfind from position 0 is a prefix test: "plugin.modMain.gain" is refused by the prefix
        // "plugin.modMain.mode." and taken by "plugin.modMain.".
        return narrow(name).rfind(narrow(prefix), 0) == 0;
    }
    void enable() override { log.push_back(id + " enable"); }

    std::string id;
    CString prefix;
    CString fullName;
    bool enumerated;
    std::vector<std::string>& log;
};

class CollectorTest : public TreeFixture {
protected:
    // The two classes are registered before any object of their tag is built; the env sits under
    // plugin, where the collector is added too.
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
        ensureClass(CAudioParamCollector::Tag, &CAudioParamCollector::create, &CAudioParamCollector::registerHandlers);
        root = makeRoot();
        plugin = build(root, "plugin", "core:object");
        env = static_cast<CAudioEnv*>(build(plugin, "audio-env", CAudioEnv::Tag));
    }

    // A collector whose "env" is `envName` (none when null), and the result of its init.
    CAudioParamCollector* makeCollector(char const* envName, long& err)
    {
        // Added under plugin, so a leading '^' in the collector's attributes resolves against
        // plugin: "^nowhere" becomes 'plugin.nowhere' in the error text below.
        auto* c = static_cast<CAudioParamCollector*>(add(plugin, "param-collector", CAudioParamCollector::Tag));
        if (envName) {
            // The attribute is set before init, because init resolves it.
            EXPECT_EQ(c->setAttribute("env", CString(envName), false), 0);
        }
        // The result is handed back, not checked, so the failing cases can read its error record.
        err = c->init();
        return c;
    }

    CAudioParamCollector* makeCollector()
    {
        long err = 0;
        // "^audio-env" names the env built in SetUp.
        CAudioParamCollector* c = makeCollector("^audio-env", err);
        EXPECT_EQ(err, 0);
        return c;
    }

    ziq::CObject* root = nullptr;
    ziq::CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    std::vector<std::string> log;
};

TEST_F(CollectorTest, InitBindsTheAudioEnvironment)
{
    CAudioParamCollector* c = makeCollector();
    EXPECT_EQ(c->env.get(), env);
    // A fresh collector has run no distribution round and has not enabled its registries.
    EXPECT_EQ(c->distributionRound, 0);
    EXPECT_FALSE(c->isRegistriesEnabled);

    struct Case {
        char const* env;
        std::string message;
    } const cases[] = {
        {nullptr, "Object name attribute 'env' cannot be empty."},
        {"^nowhere", "Name attribute 'env' refers to a non-existent object '^nowhere' ('plugin.nowhere')"},
        {"^", "Name attribute 'env' refers to object '^' ('plugin') of incompatible type."},
    };
    // Each case adds a new collector; the error record's first line is the message and its last
    // line names the failing collector.
    for (auto const& k : cases) {
        long err = 0;
        CAudioParamCollector* bad = makeCollector(k.env, err);
        auto lines = takeLines(err);
        ASSERT_GE(lines.size(), 2u) << k.message;
        EXPECT_EQ(lines[0], k.message);
        EXPECT_NE(lines.back().find(narrow(bad->getFullName())), std::string::npos) << lines.back();
    }
}

TEST_F(CollectorTest, ParametersAreMadeOnceAndOfferedOnceRegistriesAreEnabled)
{
    CAudioParamCollector* c = makeCollector();
    FakeRegistry master("master", "plugin.modMain.", false, log);
    c->registerRegistry(&master);

    // Made before enableRegistries: the parameter exists but is offered to no one, so the log
    // stays empty.
    CAudioParam* early = c->getParam("plugin.modMain.gain");
    EXPECT_EQ(c->getParam("plugin.modMain.gain"), early);
    EXPECT_EQ(narrow(*early->name), "plugin.modMain.gain");
    EXPECT_EQ(early->collector, c);
    EXPECT_FALSE(early->isDefined());
    EXPECT_TRUE(log.empty());

    // The first call offers gain to master and then enables it; the second call adds nothing to
    // the log.
    c->enableRegistries();
    c->enableRegistries();
    CAudioParam* late = c->getParam("plugin.modMain.mix");
    // A name asked for again returns the kept parameter and is not offered again, so the log holds
    // three entries.
    c->getParam("plugin.modMain.mix");
    EXPECT_EQ(log,
              (std::vector<std::string>{"master plugin.modMain.gain", "master enable", "master plugin.modMain.mix"}));
    EXPECT_NE(late, early);
    EXPECT_EQ(c->params.getItemCount(), 2);

    // A parameter held elsewhere is attached and offered, not kept.
    CAudioParam outside;
    CString const name("plugin.modMain.meter");
    // The parameter takes the address of the given name, so the name must outlive it; the second
    // call is not offered again (four log entries) and the collector's own list stays at two.
    c->initParam(outside, name);
    c->initParam(outside, name);
    EXPECT_EQ(outside.name, &name);
    EXPECT_EQ(outside.collector, c);
    EXPECT_EQ(log.back(), "master plugin.modMain.meter");
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(c->params.getItemCount(), 2);
}

TEST_F(CollectorTest, EnumeratedRegistriesTakeParametersExclusively)
{
    CAudioParamCollector* c = makeCollector();
    FakeRegistry modes("modes", "plugin.modMain.mode.", true, log);
    FakeRegistry master("master", "plugin.modMain.", false, log);
    FakeRegistry routing("routing", "plugin.routing.", false, log);
    // Registered as modes, master, routing; the log below shows the enumerated registry asked
    // first although its prefix is the longest.
    for (auto* r : {&modes, &master, &routing})
        c->registerRegistry(r);
    c->enableRegistries();
    log.clear();

    // Taken by modes, so master, whose prefix also matches, is never asked.
    c->getParam("plugin.modMain.mode.size");
    EXPECT_EQ(log, (std::vector<std::string>{"modes plugin.modMain.mode.size"}));
    log.clear();
    // Refused by the enumerated one: every other registry is asked, whatever each answers.
    c->getParam("plugin.modMain.gain");
    // master takes the name and routing refuses it, yet both are asked.
    EXPECT_EQ(log, (std::vector<std::string>{"modes plugin.modMain.gain", "master plugin.modMain.gain",
                                             "routing plugin.modMain.gain"}));
}

TEST_F(CollectorTest, RegistriesAreListedByPrefixLength)
{
    CAudioParamCollector* c = makeCollector();
    FakeRegistry io("io", "plugin.modMain.io-params.", false, log); // 25 characters
    FakeRegistry master("master", "plugin.modMain.", false, log);   // 15
    FakeRegistry other("other", "plugin.modAux1.", false, log);     // 15, registered later
    FakeRegistry shortest("shortest", "plugin.", false, log);
    for (auto* r : {&io, &master, &other, &shortest})
        c->registerRegistry(r);
    // Reads the ids in the order the collector keeps its registries.
    auto order = [&] {
        std::vector<std::string> ids;
        for (int i = 0; i < c->registries.getItemCount(); ++i)
            ids.push_back(static_cast<FakeRegistry*>(c->registries[i].get())->id);
        return ids;
    };
    // Shortest prefix first; master and other both have 15 characters and keep their registration
    // order.
    EXPECT_EQ(order(), (std::vector<std::string>{"shortest", "master", "other", "io"}));

    // Found by the full registry name, not by the id.
    EXPECT_EQ(c->getRegistry("plugin.master"), &master);
    EXPECT_EQ(c->getRegistry("master"), nullptr);

    c->unregisterRegistry(&master);
    FakeRegistry stranger("stranger", "plugin.x.", false, log);
    // A registry that was never registered leaves the list as it is.
    c->unregisterRegistry(&stranger);
    EXPECT_EQ(order(), (std::vector<std::string>{"shortest", "other", "io"}));
    EXPECT_EQ(c->getRegistry("plugin.master"), nullptr);
}

TEST_F(CollectorTest, RemapsFollowChainsAndEndOnSelfMapsAndCycles)
{
    CAudioParamCollector* c = makeCollector();
    EXPECT_EQ(c->addParamNameRemap("a", "b"), 0);
    EXPECT_EQ(c->addParamNameRemap("b", "c"), 0);
    EXPECT_EQ(c->addParamNameRemap("self", "self"), 0);
    // The chain a -> b -> c ends at c, whichever link it starts from.
    EXPECT_EQ(c->getParamRemapped("a"), c->getParam("c"));
    EXPECT_EQ(c->getParamRemapped("b"), c->getParam("c"));
    EXPECT_TRUE(c->isParamRemapped("a"));
    EXPECT_FALSE(c->isParamRemapped("c"));
    // A name mapped to itself counts as not remapped and resolves to itself.
    EXPECT_FALSE(c->isParamRemapped("self"));
    EXPECT_EQ(c->getParamRemapped("self"), c->getParam("self"));

    // A mapping that closes a loop is refused and changes nothing.
    for (auto [from, to] : {std::pair{"c", "a"}, std::pair{"c", "b"}}) {
        long err = c->addParamNameRemap(from, to);
        ASSERT_NE(err, 0) << from << " -> " << to;
        CString text;
        isError(err, text, false);
        EXPECT_EQ(text, CString("Remapping '") + from + "' to '" + to + "' leads back to '" + from + "'.\n");
    }
    EXPECT_EQ(c->paramNameRemaps.findNode("c"), nullptr);

    // A loop that got into the map all the same ends after as many steps as
    // there are entries.
    EXPECT_EQ(c->addParamNameRemap("x", "y"), 0);
    // Inserted directly, so the loop check in addParamNameRemap never sees y -> x; refCount 1
    // matches one addition.
    c->paramNameRemaps.insertNode("y")->value.newName = "x";
    c->paramNameRemaps.findNode("y")->value.refCount = 1;
    CAudioParam* end = c->getParamRemapped("x");
    // The walk stops after as many steps as the map has entries, so it ends on x or on y.
    EXPECT_TRUE(end == c->getParam("x") || end == c->getParam("y"));

    // Entries count their additions.
    EXPECT_EQ(c->addParamNameRemap("a", "b"), 0);
    c->removeParamNameRemap("a");
    EXPECT_EQ(c->getParamRemapped("a"), c->getParam("c"));
    c->removeParamNameRemap("a");
    EXPECT_FALSE(c->isParamRemapped("a"));
    EXPECT_EQ(c->getParamRemapped("a"), c->getParam("a"));
    // Removing a name with no entry, or one already gone, changes nothing.
    c->removeParamNameRemap("a");
    c->removeParamNameRemap("never");
    // Left are b, self, x and y; c never had an entry.
    EXPECT_EQ(c->paramNameRemaps.getItemCount(), 4);
}

} // namespace
} // namespace ziqtest
