// The minimum and maximum range: the position curve, the range from its
// attributes or its UI parameters, and when it announces a change.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UI/Params/CMinMax.h"
#include "UIParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Counts the range's announcements.
class CMinMaxTestListener : public CObject {
public:
    static constexpr char const* Tag = "test:min-max-listener";
    static CObject* create() { return new CMinMaxTestListener; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        // The listener counts "update" and "ready" separately; range() routes min-max-update to
        // the first and min-max-ready to the second.
        h.regEvent("update", [](CObject* o) {
            ++static_cast<CMinMaxTestListener*>(o)->updates;
            return 0L;
        });
        h.regEvent("ready", [](CObject* o) {
            ++static_cast<CMinMaxTestListener*>(o)->ready;
            return 0L;
        });
    }
    int updates = 0;
    int ready = 0;
};

using MinMaxAttrs = std::vector<std::pair<char const*, char const*>>;

class MinMaxTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
        ensureClass(CMinMaxTestListener::Tag, &CMinMaxTestListener::create, &CMinMaxTestListener::registerHandlers);
        lo = makeBridge("lo", "plugin.lo");
        hi = makeBridge("hi", "plugin.hi");
        span = makeBridge("span", "plugin.span");
        bare = makeBridge("bare", "plugin.bare"); // never described
        // lo holds 2 and hi holds 8, both described over 0 to 10. span holds 0 and is described
        // over -50 to 50, and these bounds become the range when span is the combined handle.
        describe(lo, bridgeInfo("plugin.lo", "Lo", 0, 10, {0}, false), {{2}});
        describe(hi, bridgeInfo("plugin.hi", "Hi", 0, 10, {0}, false), {{8}});
        describe(span, bridgeInfo("plugin.span", "Span", -50, 50, {0}, false), {{0}});
        listener = static_cast<CMinMaxTestListener*>(build(owner, "listener", CMinMaxTestListener::Tag));
    }

    // A range as the loader makes one, with handles "ui-param-<name>" on the
    // given bridges.
    CMinMax* range(MinMaxAttrs const& attrs, std::vector<std::pair<char const*, char const*>> const& handles)
    {
        auto* made = static_cast<CMinMax*>(add(owner, "range", CMinMax::Tag));
        // Listening starts before the attributes and init steps, so any announcement during
        // construction is counted. The handles are made between initAttrs and initChilds, as the
        // loader does.
        listener->listenObject(made->getFullName(), "min-max-update", "update");
        listener->listenObject(made->getFullName(), "min-max-ready", "ready");
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(made->setAttribute(CString(k), CString(v), false), 0) << k;
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        for (auto const& [name, bridgeName] : handles)
            handle((std::string("ui-param-") + name).c_str(), {{"bridge", bridgeName}}, made);
        EXPECT_EQ(made->initChilds(), 0);
        return made;
    }

    void echo(CParamBridge* b, double value)
    {
        // Pushes a new value onto the bridge, so the handle bound to it reports a new end to the
        // range.
        update(b, bridgeInfo("plugin.x", "X", 0, 10, {0}, false), 0, 0, {value}, true);
    }

    CParamBridge* lo = nullptr;
    CParamBridge* hi = nullptr;
    CParamBridge* span = nullptr;
    CParamBridge* bare = nullptr;
    CMinMaxTestListener* listener = nullptr;
};

} // namespace

TEST_F(MinMaxTest, PositionsMapOntoTheRange)
{
    struct Case {
        MinMaxAttrs attrs;
        double pos;
        double expected;
    };
    // Power 1, a missing power, or a power of 0 or below give min + pos × (max − min) without
    // clamping, so 1.5 gives 15 and -0.5 gives -5. Power 2 raises the position to 1/2, so 0.25
    // becomes 0.5 and gives 5. A log range gives min × (max/min)^pos, so 10 × 100^0.5 = 100 and 10
    // × 100^1.5 = 10000.
    Case const cases[] = {
        // No "scale-power", or one of 0 or below: the plain curve.
        {{{"min", "0"}, {"max", "10"}}, 0.25, 2.5},
        {{{"min", "0"}, {"max", "10"}, {"scale-power", "0"}}, 0.25, 2.5},
        {{{"min", "0"}, {"max", "10"}, {"scale-power", "-2"}}, 0.25, 2.5},
        {{{"min", "0"}, {"max", "10"}, {"scale-power", "1.0"}}, 1.5, 15},
        {{{"min", "0"}, {"max", "10"}, {"scale-power", "1.0"}}, -0.5, -5},
        {{{"min", "0"}, {"max", "10"}, {"scale-power", "2"}}, 0.25, 5},
        {{{"min", "10"}, {"max", "1000"}, {"is-log", "true"}, {"scale-power", "1"}}, 0.5, 100},
        {{{"min", "10"}, {"max", "1000"}, {"is-log", "true"}}, 1.5, 10000},
        {{{"min", "10"}, {"max", "1000"}, {"is-log", "true"}, {"scale-power", "2"}}, 0.25, 100},
        // A logarithmic range that reaches 0 or below gives its minimum.
        {{{"min", "0"}, {"max", "100"}, {"is-log", "true"}}, 0.7, 0},
        {{{"min", "-1"}, {"max", "100"}, {"is-log", "true"}}, 0.7, -1},
        {{{"min", "5"}, {"max", "-100"}, {"is-log", "true"}}, 0.7, 5},
    };
    for (Case const& c : cases) {
        CMinMax* r = range(c.attrs, {});
        // The tolerance grows with the size of the expected value, so 10000 gets a looser bound
        // than 2.5.
        EXPECT_NEAR(r->getValueAtNormalizedPos(c.pos), c.expected, 1e-9 * (1 + std::fabs(c.expected)))
            << c.attrs.size() << " attributes, position " << c.pos;
        EXPECT_TRUE(r->isActive());
        r->release();
    }
}

TEST_F(MinMaxTest, TheRangeFollowsItsHandlesAndAnnouncesOnlyChanges)
{
    struct Case {
        char const* what;
        std::vector<std::pair<char const*, char const*>> handles;
        double min, max;
        bool active;
    };
    // The combined handle overrides both ends. An inactive end makes the range 0 to 0 and
    // inactive, while an inactive combined handle makes it 0 to 0 and still active. A lone end
    // keeps the attributes' 1 to 3.
    Case const cases[] = {
        {"two ends", {{"min", "ui.lo"}, {"max", "ui.hi"}}, 2, 8, true},
        {"the combined one wins", {{"min", "ui.lo"}, {"param-min-max", "ui.span"}, {"max", "ui.hi"}}, -50, 50, true},
        {"an inactive end", {{"min", "ui.bare"}, {"max", "ui.hi"}}, 0, 0, false},
        {"an inactive combined one", {{"param-min-max", "ui.bare"}}, 0, 0, true},
        {"one end alone leaves the attributes' range", {{"max", "ui.hi"}}, 1, 3, true},
    };
    for (Case const& c : cases) {
        CMinMax* r = range({{"min", "1"}, {"max", "3"}}, c.handles);
        EXPECT_DOUBLE_EQ(r->getMin(), c.min) << c.what;
        EXPECT_DOUBLE_EQ(r->getMax(), c.max) << c.what;
        EXPECT_EQ(r->isActive(), c.active) << c.what;
        r->release();
    }
    // Each of the five ranges sent exactly one ready event.
    EXPECT_EQ(listener->ready, 5);

    CMinMax* r = range({}, {{"min", "ui.lo"}, {"max", "ui.hi"}});
    // The count is reset after construction, so only the echoes are measured. Moving lo to 3 gives
    // 3 + 0.5 × (8 − 3) = 5.5.
    listener->updates = 0;
    echo(lo, 2); // the same ends: nothing to announce
    EXPECT_EQ(listener->updates, 0);
    echo(lo, 3);
    EXPECT_EQ(listener->updates, 1);
    EXPECT_DOUBLE_EQ(r->getValueAtNormalizedPos(0.5), 5.5);
    r->release();

    // Within the double epsilon the range stays and says nothing.
    r = range({{"min", "0"}, {"max", "1"}}, {});
    listener->updates = 0;
    // Moves of 1e-17 and of one epsilon are too small to count, so the range neither changes nor
    // announces and min stays 0. A move of 1e-15 is large enough, so it is stored and announced
    // once.
    EXPECT_EQ(r->setAttribute(CString("min"), 1e-17, true), 0);
    EXPECT_EQ(r->setAttribute(CString("max"), 1.0 + 2.220446049250313e-16, true), 0);
    EXPECT_EQ(listener->updates, 0);
    EXPECT_EQ(r->getMin(), 0.0);
    EXPECT_EQ(r->setAttribute(CString("min"), 1e-15, true), 0);
    EXPECT_EQ(listener->updates, 1);
    EXPECT_EQ(r->getMin(), 1e-15);
}
