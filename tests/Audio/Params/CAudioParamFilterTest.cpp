// Parameter filters: the definition's names, the filter's counts, the
// change road under the locks, the group-solo rule and the base rule.
#include <gtest/gtest.h>

#include "Audio/Params/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/DefinitionTestSupport.h"
#include "Audio/ParamWriteTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;
using FilterNames = CStructArray<CString, 32>;

// Narrows each name so expectations can compare with plain string vectors.
std::vector<std::string> filterTexts(FilterNames const& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.getItemCount(); ++i)
        out.push_back(ziqtest::narrow(list[i]));
    return out;
}

// The message line of an error record, which is released; "" for 0.
std::string filterMessageOf(long code)
{
    CString text;
    // substr drops the newline that ends each error text.
    return isError(code, text, false) ? ziqtest::narrow(text.substr(0, text.getLength() - 1)) : std::string();
}

// Names are added as given; no splitting at commas happens here.
FilterNames filterNamesOf(std::vector<std::string> const& list)
{
    FilterNames out;
    for (auto const& n : list)
        out.add(CString(n.c_str()));
    return out;
}

class FilterDefTest : public ziqtest::DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        // Registering the def class with its create and handler functions lets makeDef build it by
        // tag.
        registerClasses({{CAudioParamFilterBypassGroupSoloDef::Tag, &CAudioParamFilterBypassGroupSoloDef::create,
                          &CAudioParamFilterBypassGroupSoloDef::registerHandlers}});
    }
};

TEST_F(FilterDefTest, NamesAreSplitAtCommasLeavingEmptyPiecesOut)
{
    struct Case {
        ziqtest::Attrs attrs;
        std::string message;
        std::vector<std::string> src, dst;
    } const cases[] = {
        {{{"src", "a,,b,"}, {"dst", "c"}}, "", {"a", "b"}, {"c"}},
        {{{"src", "a, b"}, {"dst", "c"}}, "", {"a", " b"}, {"c"}},
        {{{"dst", "c"}}, "No source parameters defined.", {}, {}},
        {{{"src", ","}, {"dst", "c"}}, "No source parameters defined.", {}, {}},
        {{{"src", "a"}, {"dst", ",,"}}, "No destination parameters defined.", {}, {}},
    };
    // "a,,b," gives a and b, so empty pieces are dropped, while " b" keeps its space; a missing
    // src or one of commas only gives the source message.
    for (auto const& c : cases) {
        CAudioParamFilterBypassGroupSoloDef* def = nullptr;
        long err = makeDef(def, CAudioParamFilterBypassGroupSoloDef::Tag, c.attrs);
        EXPECT_EQ(filterMessageOf(err), c.message);
        // A failing case leaves no def to check.
        if (!c.message.empty() || !def)
            continue;
        EXPECT_EQ(filterTexts(def->sourceNames), c.src);
        EXPECT_EQ(filterTexts(def->destinationNames), c.dst);
        // The new filter is owned here by the keeper and starts detached.
        CPtrKeeper<CAudioParamFilter*> filter(def->createParamFilter());
        EXPECT_NE(dynamic_cast<CAudioParamFilterBypassGroupSolo*>(filter.get()), nullptr);
        EXPECT_FALSE(filter->isAttached());
    }
}

class FilterTest : public ParamWriteFixture {
protected:
    // The group-solo filter over "plugin.solo" and "plugin.bypass", attached.
    CAudioParamFilterBypassGroupSolo* soloFilter()
    {
        // kept owns the filter so it lives to the end of the test; attach derives the destination
        // values at once.
        auto* f = new CAudioParamFilterBypassGroupSolo;
        kept.emplace_back(f);
        EXPECT_EQ(f->init(nullptr, &collector, filterNamesOf({"plugin.solo"}), filterNamesOf({"plugin.bypass"})), 0);
        f->attach();
        return f;
    }

    std::vector<std::unique_ptr<CAudioParamFilter>> kept;
};

TEST_F(FilterTest, InitChecksTheCountsAndResolvesThroughRemaps)
{
    struct Case {
        int src, dst;
        std::string message;
    } const cases[] = {
        {0, 1, "Not enough source parameters 0 defined in the param filter (required 1)."},
        {10, 1, "Too many source parameters 10 defined in the param filter."},
        {1, 0, "Not enough destination parameters 0 defined in the param filter (required 1)."},
        {1, 10, "Too many destination parameters 10 defined in the param filter."},
        {9, 9, ""},
    };
    // One to nine names are taken on each side; 0 is too few and 10 too many, and 9 and 9 pass.
    for (auto const& c : cases) {
        std::vector<std::string> src, dst;
        for (int i = 0; i < c.src; ++i)
            src.push_back("plugin.s" + std::to_string(i));
        for (int i = 0; i < c.dst; ++i)
            dst.push_back("plugin.d" + std::to_string(i));
        CAudioParamFilterBypassGroupSolo filter;
        long err = filter.init(nullptr, &collector, filterNamesOf(src), filterNamesOf(dst));
        EXPECT_EQ(filterMessageOf(err), c.message);
    }
    // With this remap init resolves "plugin.old" to the parameter of "plugin.new"; "plugin.out"
    // was never defined, so its destination exists but is undefined.
    ASSERT_EQ(collector.addParamNameRemap(CString("plugin.old"), CString("plugin.new")), 0);
    CAudioParamFilterBypassGroupSolo filter;
    ASSERT_EQ(filter.init(nullptr, &collector, filterNamesOf({"plugin.old"}), filterNamesOf({"plugin.out"})), 0);
    EXPECT_EQ(filter.getSources()[0], collector.getParam(CString("plugin.new")));
    EXPECT_FALSE(filter.getDestinations()[0]->isDefined());
}

TEST_F(FilterTest, GroupSoloBypassesUnlessAGroupIsSoloed)
{
    CAudioParam* solo = define("plugin.solo", describe("audio.solo", {{0}}));
    CAudioParamInfo bypassInfo = describe("audio.bypass", {{0}});
    // The bypass holds a single group of a single element, the one value each case checks.
    bypassInfo.isSingleGroup = bypassInfo.isSingleElement = true;
    CAudioParam* bypass = define("plugin.bypass", bypassInfo);
    soloFilter();
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{1})); // derived when attached

    struct Case {
        std::vector<Values> groups;
        double bypass;
    } const cases[] = {
        {{}, 1}, {{{0.4}, {0.1, 1}}, 1}, {{{0}, {0}, {0}, {1}}, 0}, {{{0}, {}, {0.2}}, 1}, {{{0}, {0.5}}, 0},
    };
    SpyBridge seen;
    seen.attach(collector, bypass);
    int sender = 0;
    for (auto const& c : cases) {
        // Redefined: no groups but the ones of the case.
        CAudioParamChangeData reset = changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, {}, true);
        reset.source = &sender;
        solo->setElements(reset, nullptr, CAudioParamDist{});
        solo->storage.setGroupCount(0);
        for (size_t g = 0; g < c.groups.size(); ++g) {
            CAudioParamChangeData change = changeOf(RealLayout, static_cast<int>(g), 0, c.groups[g], true);
            change.source = &sender;
            solo->setElements(change, nullptr, CAudioParamDist{});
        }
        // With no groups, the reset is written again so a source change arrives after the groups
        // were dropped.
        if (c.groups.empty())
            solo->setElements(reset, nullptr, CAudioParamDist{});
        EXPECT_EQ(valuesOf(bypass->storage, 0), Values{c.bypass});
        // Every source change writes group 0, element 0, one element.
        auto const& last = seen.seen.back();
        // The derived write always covers group 0, element 0, one element with setCount, and
        // carries the sender of the source change.
        EXPECT_EQ(last.group, 0);
        EXPECT_EQ(last.first, 0);
        EXPECT_EQ(last.count, 1);
        EXPECT_TRUE(last.setCount);
        EXPECT_EQ(last.sender, &sender);
    }
}

TEST_F(FilterTest, AnUndefinedSideStopsTheFilterUntilItIsDefined)
{
    CAudioParam* bypass = define("plugin.bypass", describe("audio.bypass", {{5}}));
    // An undefined source stops the filter, so the bypass keeps its 5 until solo is defined with
    // 1, which gives 0; writing 0 then gives 1.
    soloFilter(); // the source does not exist yet and has no description
    CAudioParam* solo = collector.getParam(CString("plugin.solo"));
    EXPECT_FALSE(solo->isDefined());
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{5}));
    solo->assignParamInfo(describe("audio.solo", {{1}}), nullptr, CAudioParamDist{});
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{0}));
    writeChange(solo, changeOf(RealLayout, 0, 0, {0}));
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{1}));
}

TEST_F(FilterTest, DerivedWritesCarryNoUndoAndFollowTheSourceWritesQueue)
{
    CAudioParam* solo = define("plugin.solo", describe("audio.solo", {{0}}, true));
    CAudioParam* bypass = define("plugin.bypass", describe("audio.bypass", {{0}}, true));
    soloFilter();
    CAudioParamUndoData step(CString("edit"), false, 0);
    CAudioEventList batch;
    solo->setElements(changeOf(RealLayout, 0, 0, {1}), nullptr, CAudioParamDist{&step, &batch, false});
    // The undo step holds only the source; the batch holds the solo event followed by the derived
    // bypass event, and nothing is left pending.
    EXPECT_EQ(step.getItemCount(), 1);
    EXPECT_TRUE(step.params.findNode(CString("plugin.solo")));
    ASSERT_EQ(batch.getCount(), 2);
    EXPECT_EQ(batch.getFirst()->event->param, solo);
    EXPECT_EQ(batch.getFirst()->next->event->param, bypass);
    EXPECT_EQ(rig.pendingCount(), 0);
}

TEST_F(FilterTest, DestroyedFilterLeavesItsSourcesOnce)
{
    CAudioParam* solo = define("plugin.solo", describe("audio.solo", {{0}}));
    define("plugin.bypass", describe("audio.bypass", {{0}}));
    auto* first = soloFilter();
    auto* second = soloFilter();
    ASSERT_EQ(solo->filters.getItemCount(), 2);
    // Destroying the first filter removes exactly its entry from solo's filters; the second stays.
    kept.erase(kept.begin()); // deletes the first
    ASSERT_EQ(solo->filters.getItemCount(), 1);
    EXPECT_EQ(solo->filters[0].get(), static_cast<CAudioParamFilter*>(second));
    (void)first;
}

TEST_F(FilterTest, DestinationHostValuesWaitUntilEveryLockIsFree)
{
    CAudioParam* solo = define("plugin.solo", describe("audio.solo", {{0}}));
    CAudioParam* bypass = define("plugin.bypass", describe("audio.bypass", {{0}}));
    soloFilter();
    SpyHostBridge host;
    // The automation value queued while writing the bypass reaches the host only once the watched
    // lock is free: solo 1 gives bypass 0, and wasLocked is false.
    host.watched = solo; // the source: its lock is the last let go
    SpyBridge hostParam;
    hostParam.attach(collector, bypass);
    hostParam.onWrite = [&](CAudioParamBridgeEventData const& d) {
        d.context->queueAutomationValue(&host, 7, d.change->values[0]);
    };
    writeChange(solo, changeOf(RealLayout, 0, 0, {1}));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].value, 0);
    EXPECT_FALSE(host.calls[0].wasLocked);

    // Also when the filter is attached: the replay's values go out last.
    host.calls.clear();
    host.watched = bypass;
    // Attaching a second filter replays the derivation; its host value too goes out with no lock
    // held.
    soloFilter();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_FALSE(host.calls[0].wasLocked);
}

// The base rule with a rule of its own: the first destination doubles the
// source, the second keeps its values.
class DoubleFilter : public CAudioParamFilter {
public:
    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 2; }
    // Only values[0] is filled and 1 is returned, so the first destination gets twice the source
    // while the second is written with the value it already holds.
    int getDstValues(CAudioParamAcquirer* sources, int group, int element, double* values) override
    {
        values[0] = 2 * sources[0].storage->getElementValue(group, element, 0);
        return 1;
    }
};

TEST_F(FilterTest, BaseRuleWritesEveryDestinationOverTheChangedElements)
{
    CAudioParam* src = define("plugin.src", describe("audio.src", {{1, 2, 3}}));
    CAudioParam* twice = define("plugin.twice", describe("audio.twice", {{0}}));
    CAudioParam* kept2 = define("plugin.kept", describe("audio.kept", {{7, 8, 9, 10}}));
    DoubleFilter filter;
    ASSERT_EQ(
        filter.init(nullptr, &collector, filterNamesOf({"plugin.src"}), filterNamesOf({"plugin.twice", "plugin.kept"})),
        0);
    filter.attach();
    // Attaching derives twice from src's three elements 1, 2 and 3, so twice grows from one
    // element to three.
    EXPECT_EQ(valuesOf(twice->storage, 0), (Values{2, 4, 6}));
    SpyBridge seen;
    seen.attach(collector, kept2);
    // Only element 1 changes: twice gets 10 there, and kept is written at element 1 with its own
    // 8.
    writeChange(src, changeOf(RealLayout, 0, 1, {5}));
    EXPECT_EQ(valuesOf(twice->storage, 0), (Values{2, 10, 6}));
    ASSERT_EQ(seen.seen.size(), 1u);
    EXPECT_EQ(seen.seen[0].first, 1);
    EXPECT_EQ(seen.seen[0].values, (Values{8}));
    // A resizing change covers every element the sources hold.
    writeChange(src, changeOf(RealLayout, 0, 0, {4}, true));
    EXPECT_EQ(valuesOf(twice->storage, 0), (Values{8}));
}

TEST_F(FilterTest, ADestinationOfSeveralNumbersPerElementIsLeftAlone)
{
    CAudioParam* src = define("plugin.src", describe("audio.src", {{1}}));
    CAudioParamInfo wideInfo = describe("audio.wide", {{3, 4}});
    // Two numbers per element, with a min and max for the second one; the filter leaves such a
    // destination at 3 and 4 while twice still gets 10.
    wideInfo.elementSize = 2;
    wideInfo.minValues.add(0.0);
    wideInfo.maxValues.add(1e6);
    CAudioParam* wide = define("plugin.wide", wideInfo);
    CAudioParam* twice = define("plugin.twice", describe("audio.twice", {{0}}));
    DoubleFilter filter;
    ASSERT_EQ(
        filter.init(nullptr, &collector, filterNamesOf({"plugin.src"}), filterNamesOf({"plugin.twice", "plugin.wide"})),
        0);
    filter.attach();
    writeChange(src, changeOf(RealLayout, 0, 0, {5}));
    EXPECT_EQ(valuesOf(wide->storage, 0), (Values{3, 4}));
    EXPECT_EQ(valuesOf(twice->storage, 0), (Values{10}));
}

TEST_F(FilterTest, AFilterWritingItsOwnSourceDoesNotRunRoundAgain)
{
    CAudioParam* p = define("plugin.loop", describe("audio.loop", {{1}}));
    define("plugin.x", describe("audio.x", {{0}}));
    DoubleFilter filter;
    ASSERT_EQ(
        filter.init(nullptr, &collector, filterNamesOf({"plugin.loop"}), filterNamesOf({"plugin.loop", "plugin.x"})),
        0);
    filter.attach();
    // The filter's first destination is its own source: 3 becomes 6, not 12, because the derived
    // write does not run the filter again.
    writeChange(p, changeOf(RealLayout, 0, 0, {3}));
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{6}));
}

} // namespace
} // namespace ziq::test
