// Composite processes: the product's main graph shape with test processes
// (link lists, active children, run order and the signal at the output, as
// bypass states switch), link states, children that fail, dependency
// cycles, run order among independent children, removal and set-up errors.
#include <gtest/gtest.h>

#include "CompositeTestSupport.h"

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
    EXPECT_EQ(processRuns(),
              (Names{"plugin.modMain.modDenormMod", "plugin.modMain.modQuendralux.modQXReverb",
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

} // namespace
} // namespace ziqtest
