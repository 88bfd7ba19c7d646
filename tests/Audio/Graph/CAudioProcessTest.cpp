// Composite processes: the product's main graph shape with test processes
// (link lists, active children, run order and the signal at the output, as
// bypass states switch), link states, children that fail, dependency
// cycles, run order among independent children, removal and set-up errors.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CompositeTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioProcess;
using Links = std::vector<std::string>;
using Names = std::vector<std::string>;

class CAudioProcessTest : public CompositeFixture {
protected:
    // The main graph with both switches at their document defaults.
    CAudioProcess* makeMain()
    {
        define("plugin.modMain.denorm-enable", 1.0);
        define("plugin.modMain.group-solo-bypass", 0.0);
        return make("modMain");
    }

    static CAudioProcess* nested(CAudioProcess const& main)
    {
        return dynamic_cast<CAudioProcess*>(processOf(main, "modQuendralux"));
    }
};

TEST_F(CAudioProcessTest, MainGraphLinksRunsAndSwitchesItsBypassStates)
{
    CAudioProcess* main = makeMain();
    ASSERT_NE(main, nullptr);
    // Set up: records, no process objects until the first pull.
    EXPECT_EQ(main->processList.getItemCount(), 6);
    EXPECT_EQ(main->bypassStates.getItemCount(), 2);
    EXPECT_EQ(processOf(*main, "modBypass"), nullptr);

    // x = 1: denormal module +100, reverb x2, EQ +10, wet x3, dry x1, group
    // solo +1000, and the bypass adds the dry input on its port 1.
    EXPECT_EQ(pull(1.0), 1738.0);
    EXPECT_EQ(linksInto(*main, "modInputNode"), (Links{"*/0>0"}));
    EXPECT_EQ(linksInto(*main, "modDenormMod"), (Links{"*/0>0"}));
    EXPECT_EQ(linksInto(*main, "modMainPre"), (Links{"modDenormMod/0>0"}));
    EXPECT_EQ(linksInto(*main, "modQuendralux"), (Links{"modDenormMod/0>0"}));
    EXPECT_EQ(linksInto(*main, "modGroupSolo"), (Links{"modQuendralux/0>0"}));
    EXPECT_EQ(linksInto(*main, "modBypass"), (Links{"modGroupSolo/0>0", "*/0>1"}));
    EXPECT_EQ(linksOf(main->outputLinks), (Links{"modBypass/0>0"}));
    EXPECT_EQ(runNames(*main), (Names{"modDenormMod", "modQuendralux", "modGroupSolo", "modBypass"}));
    EXPECT_EQ(processOf(*main, "modInputNode"), nullptr);
    EXPECT_EQ(processOf(*main, "modMainPre"), nullptr);

    CAudioProcess* q = nested(*main);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(linksInto(*q, "modQXReverb"), (Links{"*/0>0"}));
    EXPECT_EQ(linksInto(*q, "modEQ"), (Links{"modQXReverb/0>0"}));
    EXPECT_EQ(linksInto(*q, "modWetGain"), (Links{"modEQ/0>0"}));
    EXPECT_EQ(linksInto(*q, "modDryGain"), (Links{"*/0>0"}));
    EXPECT_EQ(linksOf(q->outputLinks), (Links{"modWetGain/0>0", "modDryGain/0>0"}));
    EXPECT_EQ(runNames(*q), (Names{"modQXReverb", "modEQ", "modWetGain", "modDryGain"}));
    EXPECT_EQ(processRuns(), (Names{"plugin.modMain.modDenormMod", "plugin.modMain.modQuendralux.modQXReverb",
                                    "plugin.modMain.modQuendralux.modEQ", "plugin.modMain.modQuendralux.modWetGain",
                                    "plugin.modMain.modQuendralux.modDryGain", "plugin.modMain.modGroupSolo",
                                    "plugin.modMain.modBypass"}));
    // x = 2: 7 x (2 + 100) + 30 + 1000 + 2.
    EXPECT_EQ(pull(2.0), 1746.0);

    // Denormal switch off: the module leaves the chain within the block,
    // the input reaches the product process through both nodes, and the
    // product process keeps its object.
    int const madeBefore = processesMade();
    set("plugin.modMain.denorm-enable", 0.0);
    EXPECT_EQ(pull(1.0), 1038.0);
    EXPECT_EQ(processOf(*main, "modDenormMod"), nullptr);
    EXPECT_EQ(nested(*main), q);
    EXPECT_EQ(linksInto(*main, "modDenormMod"), Links{});
    EXPECT_EQ(linksInto(*main, "modMainPre"), (Links{"modInputNode/0>0"}));
    EXPECT_EQ(linksInto(*main, "modQuendralux"), (Links{"*/0>0"}));
    EXPECT_EQ(runNames(*main), (Names{"modQuendralux", "modGroupSolo", "modBypass"}));

    // On again: a new denormal module object.
    set("plugin.modMain.denorm-enable", 1.0);
    EXPECT_EQ(pull(1.0), 1738.0);
    EXPECT_EQ(processesMade(), madeBefore + 1);
    EXPECT_NE(processOf(*main, "modDenormMod"), nullptr);

    // Group solo bypassed: the product process feeds the bypass directly.
    set("plugin.modMain.group-solo-bypass", 1.0);
    EXPECT_EQ(pull(1.0), 738.0);
    EXPECT_EQ(processOf(*main, "modGroupSolo"), nullptr);
    EXPECT_EQ(linksInto(*main, "modBypass"), (Links{"*/0>1", "modQuendralux/0>0"}));
    EXPECT_EQ(runNames(*main), (Names{"modDenormMod", "modQuendralux", "modBypass"}));

    // A change that keeps the outcome re-links without touching anything.
    CAudioProcessBase* bypass = processOf(*main, "modBypass");
    set("plugin.modMain.group-solo-bypass", 1.02);
    EXPECT_EQ(pull(1.0), 738.0);
    EXPECT_EQ(processOf(*main, "modBypass"), bypass);
    EXPECT_EQ(nested(*main), q);
}

TEST_F(CAudioProcessTest, LinkStateChoosesItsGroupOfLinks)
{
    define("plugin.switch.route", 1.4);
    CAudioProcess* c = make("switch");
    ASSERT_NE(c, nullptr);
    // The prototype gets no record.
    EXPECT_EQ(c->processList.getItemCount(), 3);
    EXPECT_EQ(c->processes.findNode(ziq::CString("spare")), nullptr);

    // State 1: input +1 +10; the input-to-output link is never counted.
    EXPECT_EQ(pull(1.0), 12.0);
    EXPECT_EQ(c->linkStates[0]->state, 1);
    EXPECT_EQ(linksOf(c->outputLinks), (Links{"one/0>0"}));
    EXPECT_EQ(runNames(*c), (Names{"always", "one"}));
    EXPECT_EQ(processOf(*c, "two"), nullptr);

    CAudioProcessBase* always = processOf(*c, "always");
    set("plugin.switch.route", 1.6);
    EXPECT_EQ(pull(1.0), 22.0);
    EXPECT_EQ(linksOf(c->outputLinks), (Links{"two/0>0"}));
    EXPECT_EQ(runNames(*c), (Names{"always", "two"}));
    EXPECT_EQ(processOf(*c, "one"), nullptr);
    EXPECT_EQ(processOf(*c, "always"), always);

    // A state no group has: only the links of state -1 remain, and the
    // child they feed leads nowhere. With no child as its output the
    // composite hands its input on.
    set("plugin.switch.route", 7.0);
    EXPECT_EQ(pull(1.0), 1.0);
    EXPECT_EQ(linksOf(c->outputLinks), Links{});
    EXPECT_EQ(runNames(*c), (Names{"always"}));
}

TEST_F(CAudioProcessTest, BypassStatesTakeLinksAndChildrenOut)
{
    for (char const* p : {"plugin.linkBypass.mute-old", "plugin.linkBypass.mute", "plugin.linkBypass.solo"})
        define(p, 0.0);
    CAudioProcess* c = make("linkBypass");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pull(1.0), 13.0);
    EXPECT_EQ(linksOf(c->outputLinks), (Links{"a/0>0", "b/0>0"}));

    // The earlier state of id 5 decides nothing.
    set("plugin.linkBypass.mute-old", 1.0);
    EXPECT_EQ(pull(1.0), 13.0);
    set("plugin.linkBypass.mute", 1.0);
    EXPECT_EQ(pull(1.0), 11.0);
    EXPECT_EQ(linksOf(c->outputLinks), (Links{"b/0>0"}));
    set("plugin.linkBypass.mute", 0.0);
    EXPECT_EQ(pull(1.0), 13.0);

    // A bypassed child loses its links and its object, and comes back.
    set("plugin.linkBypass.solo", 1.0);
    EXPECT_EQ(pull(1.0), 2.0);
    EXPECT_EQ(linksInto(*c, "b"), Links{});
    EXPECT_EQ(processOf(*c, "b"), nullptr);
    EXPECT_EQ(c->findProcess(ziq::CString("b")), nullptr);
    set("plugin.linkBypass.solo", 0.0);
    EXPECT_EQ(pull(1.0), 13.0);
    EXPECT_NE(processOf(*c, "b"), nullptr);

    // Disconnected, the composite feeds the sink no more.
    c->disconnect();
    EXPECT_TRUE(sink.mainInput->dataObjs.isEmpty());
}

TEST_F(CAudioProcessTest, ChildrenThatFailAreLoggedAndNotRun)
{
    CAudioProcess* c = make("failing");
    ASSERT_NE(c, nullptr);
    console.lines.clear();
    // "broken" and "ghost" pass nothing on: what follows them has no
    // channels, so nothing reaches the output.
    EXPECT_TRUE(std::isnan(pull(1.0)));
    EXPECT_EQ(runNames(*c), (Names{"first", "middle", "last"}));
    EXPECT_EQ(processRuns(), (Names{"plugin.failing.first", "plugin.failing.middle", "plugin.failing.last"}));
    // Both reported once, with the definition's name.
    ASSERT_GE(console.lines.size(), 2u);
    std::string log;
    for (auto const& line : console.lines)
        log += line + "\n";
    EXPECT_NE(log.find("Init failed."), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot create a process of this definition."), std::string::npos) << log;
    EXPECT_NE(log.find("graphs.failing.broken"), std::string::npos) << log;
    EXPECT_NE(processOf(*c, "broken"), nullptr);
    EXPECT_EQ(processOf(*c, "ghost"), nullptr);
    EXPECT_EQ(linksInto(*c, "last"), (Links{"ghost/0>0"}));

    console.lines.clear();
    pull(1.0);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(CAudioProcessTest, DependencyCycleRunsNeitherAndIsLoggedAtEveryRelink)
{
    define("plugin.cycle.unused", 0.0);
    CAudioProcess* c = make("cycle");
    ASSERT_NE(c, nullptr);
    console.lines.clear();
    pull(1.0);
    EXPECT_EQ(runNames(*c), (Names{"free"}));
    EXPECT_EQ(console.lines, (std::vector<std::string>{"process seq err // plugin.cycle"}));
    console.lines.clear();
    pull(1.0);
    EXPECT_TRUE(console.lines.empty());
    c->removeProcess(ziq::CString("free"));
    pull(1.0);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"process seq err // plugin.cycle"}));
    EXPECT_EQ(runNames(*c), Names{});
}

TEST_F(CAudioProcessTest, IndependentChildrenRunInDocumentOrder)
{
    CAudioProcess* c = make("parallel");
    ASSERT_NE(c, nullptr);
    // Three inputs summed at the sink; "mid" is linked twice.
    EXPECT_EQ(pull(1.0), 3.0);
    EXPECT_EQ(runNames(*c), (Names{"zeta", "alpha", "mid"}));
    EXPECT_EQ(linksOf(c->outputLinks), (Links{"zeta/0>0", "alpha/0>0", "mid/0>0 x2"}));
    EXPECT_EQ(c->activeProcesses.findNode(CAudioProcess::OutputKey)->value.useCount, 3);
}

TEST_F(CAudioProcessTest, NodesFeedingEachOtherDoNotHang)
{
    CAudioProcess* c = make("nodeCircle");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pull(5.0), 5.0);
    EXPECT_EQ(linksInto(*c, "c"), (Links{"*/0>0"}));
    EXPECT_EQ(runNames(*c), (Names{"c"}));
}

TEST_F(CAudioProcessTest, RemovedChildIsDisconnectedAndItsNameFreedAtTheNextRelink)
{
    CAudioProcess* c = make("parallel");
    ASSERT_NE(c, nullptr);
    pull(1.0);
    CAudioProcess::CProcessDef* removed = c->removeProcess(ziq::CString("alpha"));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(c->removeProcess(ziq::CString("nothing")), nullptr);
    EXPECT_EQ(c->findProcess(ziq::CString("alpha")), nullptr);
    // Until the re-link the name is taken.
    ziq::CAudioProcessDefBase const* alphaDef = removed->def;
    EXPECT_EQ(firstLine(c->addProcess(alphaDef, ziq::CString("alpha"))), "Duplicate audio process name 'alpha'.");

    EXPECT_EQ(pull(1.0), 2.0);
    EXPECT_EQ(c->processList.getItemCount(), 2);
    EXPECT_EQ(c->processes.findNode(ziq::CString("alpha")), nullptr);
    EXPECT_EQ(c->removedCount, 0);
    EXPECT_EQ(runNames(*c), (Names{"zeta", "mid"}));

    // Added again, it joins after the others: its explicit links name it.
    EXPECT_EQ(c->addProcess(alphaDef, ziq::CString("alpha")), 0);
    EXPECT_EQ(pull(1.0), 3.0);
    EXPECT_EQ(runNames(*c), (Names{"zeta", "mid", "alpha"}));
}

TEST_F(CAudioProcessTest, EmptyCompositeRunsNothing)
{
    CAudioProcess* c = make("empty");
    ASSERT_NE(c, nullptr);
    pull(1.0);
    EXPECT_TRUE(c->runList.isEmpty());
    EXPECT_TRUE(c->activeProcesses.isEmpty());
    EXPECT_TRUE(c->outputLinks.isEmpty());
}

TEST_F(CAudioProcessTest, SetUpErrors)
{
    ziq::CString name("plugin.wrong");
    // A composite made from a definition of another class.
    auto const* leaf = dynamic_cast<TestProcDef const*>(shared->findObject(ziq::CString("graphs.switch.always")));
    ASSERT_NE(leaf, nullptr);
    CAudioProcess wrong;
    wrong.name = &name;
    wrong.def = leaf;
    auto lines = takeLines(wrong.init());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Audio process def of invalid class supplied.");
    EXPECT_NE(lines[1].find("plugin.wrong"), std::string::npos) << lines[1];

    // A duplicate name fails and keeps the first child.
    CAudioProcess c;
    c.name = &name;
    EXPECT_EQ(c.addProcess(leaf, ziq::CString("a")), 0);
    lines = takeLines(c.addProcess(leaf, ziq::CString("a")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Duplicate audio process name 'a'.");
    EXPECT_NE(lines[1].find("plugin.wrong"), std::string::npos) << lines[1];
    EXPECT_EQ(c.processList.getItemCount(), 1);
    EXPECT_EQ(narrow(c.processList[0]->name), "plugin.wrong.a");
}

TEST_F(CAudioProcessTest, DefinitionSortsItsChildren)
{
    ziq::CAudioProcessDef const* d = defOf("switch");
    EXPECT_FALSE(d->isAutoLinks);
    EXPECT_EQ(d->childDefs.getItemCount(), 4);
    EXPECT_EQ(d->linkStateDefs.getItemCount(), 1);
    EXPECT_EQ(d->bypassStateDefs.getItemCount(), 0);
    std::vector<std::pair<int, int>> groups;
    for (auto it = d->linksByState.begin(); it != d->linksByState.end(); ++it)
        groups.emplace_back(it->key, it->value.getItemCount());
    EXPECT_EQ(groups, (std::vector<std::pair<int, int>>{{-1, 2}, {1, 2}, {2, 2}}));
    ziq::CAudioProcessDef const* m = defOf("modMain");
    EXPECT_TRUE(m->isAutoLinks);
    EXPECT_EQ(m->childDefs.getItemCount(), 6);
    EXPECT_EQ(m->bypassStateDefs.getItemCount(), 2);
}

} // namespace
} // namespace ziqtest
