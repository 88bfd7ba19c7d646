// The multiband process: band counts from the crossover list, the crossover
// wiring with and without a high-pass definition, and the signal through it.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Graph/CAudioProcessMB.h"
#include "Audio/StackTestSupport.h"

using ziq::CAudioProcessMB;
using namespace ziqtest;

TEST(CAudioProcessMBCount, BandsFromTheCrossoverList)
{
    const struct {
        int limit;
        std::vector<double> freqs;
        double rate;
        int bands;
    } cases[] = {
        {4, {100, 1000, 5000}, 44100, 4},
        {3, {100, 1000, 5000}, 44100, 3}, // crossovers 100 and 1000
        {9, {1000, 500}, 44100, 2},       // the second is lower
        {9, {100, 25000}, 44100, 2},      // at or above half the rate
        {9, {100, 22050}, 44100, 2},
        {9, {100, 22049}, 44100, 3},
        {9, {-5, 100}, 44100, 1},       // below 0
        {9, {100, 100, 100}, 44100, 4}, // equal ones are accepted
        {9, {}, 44100, 1},
        {1, {100}, 44100, 1},
        {0, {100}, 44100, 1},
        {9, {100, NAN, 200}, 44100, 2}, // a damaged value ends the list
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAudioProcessMB::countBands(c.limit, c.freqs.data(), int(c.freqs.size()), 1, c.rate), c.bands)
            << c.limit << " " << c.freqs.size();
    const double pairs[] = {100, -1, 1000, -1, 500, -1}; // every second number
    EXPECT_EQ(CAudioProcessMB::countBands(9, pairs, 3, 2, 44100), 3);
}

namespace {

class MBTest : public StackFixture {
protected:
    // Filters mark their path: low-pass +10, high-pass +100, pre +1000;
    // band k adds k + 1.
    CAudioProcessMB* makeMB(bool withHp, bool withPre = true, double count = 3)
    {
        rig.hand.defineReal("plugin.freqs", {100, 1000, 5000});
        rig.hand.defineReal("plugin.bands", {count});
        rig.handOver();
        rig.handOver();
        define("lp", {{"offset", "10"}});
        define("hp", {{"offset", "100"}});
        define("pre", {{"offset", "1000"}});
        Attrs attrs = {{"is-multiband", "true"},
                       {"multiband-freq-param", "^freqs"},
                       {"multiband-count-param", "^bands"},
                       {"multiband-lp", "^lp"},
                       {"offset-by-level", "true"}};
        if (withHp)
            attrs.push_back({"multiband-hp", "^hp"});
        if (withPre)
            attrs.push_back({"multiband-pre", "^pre"});
        auto* mb = dynamic_cast<CAudioProcessMB*>(make(define("mb", attrs), "plugin.mb"));
        EXPECT_NE(mb, nullptr);
        if (mb) {
            EXPECT_EQ(mb->attachDownlink(&sink, 0, 0), 0);
        }
        return mb;
    }

    std::vector<double> sum(int channel, double bands, double offsets)
    {
        std::vector<double> v;
        for (int i = 0; i < 8; ++i)
            v.push_back(GroupFeed::input(channel, i) * bands + offsets);
        return v;
    }

    static bool feeds(CAudioProcessBase* from, CAudioProcessBase* to, int port)
    {
        CAudioProcessBase::COutProcess link;
        link.process = to;
        link.dstPort = port;
        return from && from->downlinks.find(link) >= 0;
    }
    static bool routes(CAudioProcessBase& mb, int port, CAudioProcessBase* to, int toPort)
    {
        auto* p = mb.findInputPort(port);
        for (int r = 0; p && r < p->routes.getItemCount(); ++r)
            if (p->routes[r].process == to && p->routes[r].port == toPort)
                return true;
        return false;
    }
    static CAudioProcessBase* lp(CAudioProcessMB& mb, int band, int port = 0)
    {
        auto& list = mb.bands[band].lpProcesses;
        return port < list.getItemCount() ? list[port].get() : nullptr;
    }
    static CAudioProcessBase* hp(CAudioProcessMB& mb, int band, int port = 0)
    {
        auto& list = mb.bands[band].hpProcesses;
        return port < list.getItemCount() ? list[port].get() : nullptr;
    }
    static CAudioProcessBase* pre(CAudioProcessMB& mb, int band, int port = 0)
    {
        auto& list = mb.bands[band].preProcesses;
        return port < list.getItemCount() ? list[port].get() : nullptr;
    }
    static CAudioProcessBase* bandOf(CAudioProcessMB& mb, int band) { return mb.bands[band].process.get(); }

    std::map<int, std::vector<double>> setCount(CAudioProcessMB& mb, GroupFeed& feed, double count)
    {
        rig.set("plugin.bands", 0, {count});
        rig.handOver();
        return pullOnce(mb, feed, sink);
    }

    SinkProcess sink{&rig.blocks};
};

} // namespace

TEST_F(MBTest, BandCountFromTheParameters)
{
    CAudioProcessMB* mb = makeMB(true, false, 4);
    ASSERT_NE(mb, nullptr);
    EXPECT_TRUE(mb->bands.isEmpty()); // nothing before the first pull
    GroupFeed feed(*mb, &rig.blocks);
    feed.configure({{0, 0}});
    pullOnce(*mb, feed, sink);
    EXPECT_EQ(mb->getBandCount(), 4);
    EXPECT_EQ(mb->bands.getItemCount(), 4);

    // The group holds no frequencies: the defaults are used; its own list
    // wins once it has one.
    rig.set("plugin.freqs", 0, {1000, 500});
    rig.handOver();
    pullOnce(*mb, feed, sink);
    EXPECT_EQ(mb->bands.getItemCount(), 2);
}

TEST_F(MBTest, ThreeBandsWithHighPass)
{
    CAudioProcessMB* mb = makeMB(true);
    ASSERT_NE(mb, nullptr);
    GroupFeed feed(*mb, &rig.blocks);
    feed.configure({{0, 0}});
    auto out = pullOnce(*mb, feed, sink);
    ASSERT_EQ(mb->bands.getItemCount(), 3);

    // Band 0 low-pass and high-pass read the input; band 1's filters read
    // band 0's high-pass; band 2 reads band 1's high-pass directly.
    EXPECT_TRUE(routes(*mb, 0, lp(*mb, 0), 0));
    EXPECT_TRUE(routes(*mb, 0, hp(*mb, 0), 0));
    EXPECT_EQ(mb->mainInput->routes.getItemCount(), 2);
    EXPECT_TRUE(feeds(lp(*mb, 0), pre(*mb, 0), 0));
    EXPECT_TRUE(feeds(pre(*mb, 0), bandOf(*mb, 0), 0));
    EXPECT_TRUE(feeds(hp(*mb, 0), lp(*mb, 1), 0));
    EXPECT_TRUE(feeds(hp(*mb, 0), hp(*mb, 1), 0));
    EXPECT_TRUE(feeds(hp(*mb, 1), bandOf(*mb, 2), 0));
    EXPECT_EQ(lp(*mb, 2), nullptr);
    EXPECT_EQ(hp(*mb, 2), nullptr);
    EXPECT_EQ(mb->childOutputs.getItemCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bandOf(*mb, k)->stackIndex, k);
        EXPECT_EQ(*bandOf(*mb, k)->name, ziq::CString("plugin.mb.mod"));
    }
    EXPECT_EQ(*lp(*mb, 1)->name, ziq::CString("plugin.mb.lp"));
    EXPECT_EQ(lp(*mb, 1)->stackIndex, 1);
    // Run order of a band: low-pass, pre, high-pass, band process.
    EXPECT_EQ(mb->processSeq[0], lp(*mb, 0));
    EXPECT_EQ(mb->processSeq[1], pre(*mb, 0));
    EXPECT_EQ(mb->processSeq[2], hp(*mb, 0));
    EXPECT_EQ(mb->processSeq[3], bandOf(*mb, 0));
    // x+10+1000+1, x+100+10+1000+2, x+100+100+3.
    EXPECT_EQ(out[0], sum(0, 3, 1011 + 1112 + 203));

    // 3 to 2: band 2 goes and band 1 is made again as the last band.
    out = setCount(*mb, feed, 2);
    ASSERT_EQ(mb->bands.getItemCount(), 2);
    EXPECT_EQ(lp(*mb, 1), nullptr);
    EXPECT_TRUE(feeds(hp(*mb, 0), bandOf(*mb, 1), 0));
    EXPECT_EQ(hp(*mb, 0)->downlinks.getItemCount(), 1);
    EXPECT_EQ(out[0], sum(0, 2, 1011 + 102));

    // 2 to 3: band 1 gets its filters again, band 2 follows as the last.
    out = setCount(*mb, feed, 3);
    ASSERT_EQ(mb->bands.getItemCount(), 3);
    EXPECT_TRUE(feeds(hp(*mb, 0), lp(*mb, 1), 0));
    EXPECT_TRUE(feeds(hp(*mb, 1), bandOf(*mb, 2), 0));
    EXPECT_EQ(out[0], sum(0, 3, 1011 + 1112 + 203));

    // A second input port is wired band by band from band 0 upward.
    GroupFeed side(*mb, &rig.blocks, 1);
    side.configure({{0, 0}});
    side.publish();
    pullOnce(*mb, feed, sink);
    EXPECT_TRUE(routes(*mb, 1, lp(*mb, 0, 1), 0));
    EXPECT_TRUE(routes(*mb, 1, hp(*mb, 0, 1), 0));
    EXPECT_TRUE(feeds(pre(*mb, 0, 1), bandOf(*mb, 0), 1));
    EXPECT_TRUE(feeds(hp(*mb, 0, 1), lp(*mb, 1, 1), 0));
    EXPECT_TRUE(feeds(hp(*mb, 1, 1), bandOf(*mb, 2), 1));

    // Down to one band: a straight route per port, no filter left.
    setCount(*mb, feed, 1);
    ASSERT_EQ(mb->bands.getItemCount(), 1);
    EXPECT_TRUE(routes(*mb, 0, bandOf(*mb, 0), 0));
    EXPECT_TRUE(routes(*mb, 1, bandOf(*mb, 0), 1));
    EXPECT_EQ(mb->mainInput->routes.getItemCount(), 1);
    EXPECT_EQ(CTestLeaf::liveCount, 1);
}

TEST_F(MBTest, ThreeBandsWithoutHighPass)
{
    CAudioProcessMB* mb = makeMB(false); // a pre definition is set but not used
    ASSERT_NE(mb, nullptr);
    GroupFeed feed(*mb, &rig.blocks);
    feed.configure({{0, 0}});
    auto out = pullOnce(*mb, feed, sink);
    ASSERT_EQ(mb->bands.getItemCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(routes(*mb, 0, lp(*mb, k), 0)) << k;
        EXPECT_TRUE(feeds(lp(*mb, k), bandOf(*mb, k), 0)) << k;
        EXPECT_EQ(pre(*mb, k), nullptr);
    }
    EXPECT_EQ(out[0], sum(0, 3, 30 + 6));

    // 3 to 2: band 2 goes, band 1 keeps its low-pass.
    CAudioProcessBase* keptLp = lp(*mb, 1);
    out = setCount(*mb, feed, 2);
    ASSERT_EQ(mb->bands.getItemCount(), 2);
    EXPECT_EQ(lp(*mb, 1), keptLp);
    EXPECT_EQ(out[0], sum(0, 2, 20 + 3));

    // 2 to 1: every band goes and band 0 is made again with a straight route.
    out = setCount(*mb, feed, 1);
    ASSERT_EQ(mb->bands.getItemCount(), 1);
    EXPECT_EQ(lp(*mb, 0), nullptr);
    EXPECT_TRUE(routes(*mb, 0, bandOf(*mb, 0), 0));
    EXPECT_EQ(CTestLeaf::liveCount, 1);
    EXPECT_EQ(out[0], sum(0, 1, 1));
}

TEST_F(MBTest, InitErrors)
{
    const struct {
        Attrs attrs;
        const char* message;
    } cases[] = {
        {{{"multiband-count-param", "^bands"}, {"multiband-lp", "^lp"}},
         "No 'multiband-freq-param' attribute defined."},
        {{{"multiband-freq-param", "^freqs"}, {"multiband-lp", "^lp"}},
         "No 'multiband-count-param' attribute defined."},
        {{{"multiband-freq-param", "^freqs"}, {"multiband-count-param", "^bands"}},
         "Object name attribute 'multiband-lp' cannot be empty."},
        {{{"multiband-freq-param", "^freqs"}, {"multiband-count-param", "^bands"}, {"multiband-lp", "^none"}},
         "Name attribute 'multiband-lp' refers to a non-existent object '^none'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Attrs attrs = c.attrs;
        attrs.push_back({"is-multiband", "true"});
        const std::string defName = "mb" + std::to_string(n++);
        auto* def = define(defName.c_str(), attrs);
        ziq::CString name("plugin.mb");
        ziq::CPtrKeeper<CAudioProcessBase*> out;
        const long err = def->createProcess(out, &name, &rig.env, 0, 0, &rig.blocks, false, false);
        ASSERT_NE(err, 0) << c.message;
        EXPECT_NE(dynamic_cast<CAudioProcessMB*>(out.get()), nullptr); // init failed: the process stays
        const std::string text = messageOf(err);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST_F(MBTest, ProcessesWhoseInitFailsAreLoggedAndLeftOut)
{
    CTestLeaf::failGroup = 0; // every band and filter process of group 0
    CAudioProcessMB* mb = makeMB(true);
    ASSERT_NE(mb, nullptr);
    GroupFeed feed(*mb, &rig.blocks);
    feed.configure({{0, 0}});
    auto out = pullOnce(*mb, feed, sink);
    ASSERT_EQ(mb->bands.getItemCount(), 3);
    EXPECT_EQ(bandOf(*mb, 0), nullptr);
    EXPECT_EQ(lp(*mb, 0), nullptr);
    EXPECT_EQ(mb->processSeq[0], nullptr);
    EXPECT_EQ(CTestLeaf::liveCount, 0);
    EXPECT_EQ(out[0], sum(0, 1, 0)); // a container without child outputs passes its input on
    int logged = 0;
    for (const auto& line : console.lines)
        logged += line.find("Test copy refuses group 0.") != std::string::npos;
    EXPECT_GE(logged, 8); // 3 bands, 2 low-passes, 2 pre, 2 high-passes

    // Reshaping around the empty places works all the same.
    setCount(*mb, feed, 1);
    EXPECT_EQ(mb->bands.getItemCount(), 1);
    setCount(*mb, feed, 3);
    EXPECT_EQ(mb->bands.getItemCount(), 3);
}

// Random band counts with a second port whose feed comes and goes (the port
// itself stays once made, kept by its routes): the processes alive and the
// signal summed over the bands match the count every time.
TEST_F(MBTest, RandomBandCountsKeepWiringAndSignal)
{
    for (bool withHp : {true, false}) {
        SCOPED_TRACE(withHp);
        CAudioProcessMB* mb = makeMB(withHp, true, 1);
        ASSERT_NE(mb, nullptr);
        GroupFeed feed(*mb, &rig.blocks);
        feed.configure({{0, 0}});
        std::unique_ptr<GroupFeed> side;
        bool hasPort1 = false;
        unsigned seed = 777;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % unsigned(n));
        };
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(round);
            if (next(4) == 0) {
                if (side) {
                    auto* port1 = mb->findInputPort(1);
                    ASSERT_NE(port1, nullptr);
                    port1->dataObjs.erase(0);
                    ++mb->inputChangeCount;
                    mb->updatePortDataObjsList();
                    side.reset();
                } else {
                    side = std::make_unique<GroupFeed>(*mb, &rig.blocks, 1);
                    side->configure({{0, 0}});
                    hasPort1 = true;
                }
            }
            if (side)
                side->publish();
            const int n = 1 + next(4);
            auto out = setCount(*mb, feed, n);
            ASSERT_EQ(mb->bands.getItemCount(), n);
            const int ports = hasPort1 ? 2 : 1;
            const int filters = n == 1 ? 0 : (withHp ? 3 * (n - 1) : n);
            EXPECT_EQ(CTestLeaf::liveCount, n + filters * ports);
            double offsets = 0;
            for (int k = 0; k < n; ++k) {
                if (n == 1)
                    offsets += 1;
                else if (!withHp)
                    offsets += 10 + k + 1;
                else if (k < n - 1)
                    offsets += 1010 + 100 * k + k + 1;
                else
                    offsets += 100 * k + k + 1;
            }
            EXPECT_EQ(out[0], sum(0, n, offsets));
        }
        mb->disconnect();
        processes.clear();
        EXPECT_EQ(CTestLeaf::liveCount, 0);
    }
}
