// The owner side of UI parameters: virtual and registered mode, the
// activity check with view disabling, and handles that go before their
// owner.
#include "UI/Params/CUIParamUpdateHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UI/DynamicPaletteTestSupport.h"
#include "UI/ViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// Keeps the part after the last dot of the full name, e.g. "ui.owner.ui-param-b" gives
// "ui-param-b". With no dot, rfind returns npos, and npos + 1 wraps to 0, so the whole name is
// kept.
std::string handlerTestName(CUIParam* p)
{
    std::string const full = narrow(p->getFullName());
    return full.substr(full.rfind('.') + 1);
}

// Declares ".ui-param-a" and ".ui-param-b" (required) and ".ui-param-a"
// again (not required); keeps every change it is given.
template <class Base>
class CUIParamHandlerTestDeclaring : public Base {
public:
    Lines changes;
    // These hold the ids returned by registerUIParam and stay -1 until init runs. The
    // registered-mode test expects 0, 1 and 2, in declaration order, with the repeated name
    // included.
    int first = -1, second = -1, twin = -1;

    long init() override
    {
        // A nonzero code from the base init is returned before anything is registered, so every id
        // stays -1 on failure.
        if (long code = Base::init())
            return code;
        first = this->registerUIParam(".ui-param-a", true);
        second = this->registerUIParam(".ui-param-b", true);
        // The same name is declared a second time as not required. The tests expect
        // getDeclaredParam to stay null for this id, because a name binds only its lower id.
        twin = this->registerUIParam(".ui-param-a", false);
        return 0;
    }
    long handleUIParam(CUIParamUpdateHandler::CUIParamChangeData const& c) override
    {
        // Records "id:name offset+count", e.g. "0:ui-param-a 2+3", so a test can compare delivery
        // order and ranges as plain strings.
        changes.push_back(std::to_string(c.id) + ":" + handlerTestName(c.param) + " " + std::to_string(c.offset) + "+" +
                          std::to_string(c.count));
        return 0;
    }
};

// Gives the non-view registered owner a plain object base; the view variant uses
// CUIParamViewOwner<CView> instead.
class CUIParamHandlerTestPlainBase : public CObject, public CUIParamUpdateHandler {};

// Registered mode, not a view.
class CUIParamHandlerTestOwner : public CUIParamHandlerTestDeclaring<CUIParamHandlerTestPlainBase> {
public:
    static constexpr char const* Tag = "test:ui-param-handler-owner";
    static CObject* create() { return new CUIParamHandlerTestOwner; }
};

// Registered mode, a view.
class CUIParamHandlerTestView : public CUIParamHandlerTestDeclaring<CUIParamViewOwner<CView>> {
public:
    static constexpr char const* Tag = "test:ui-param-handler-view";
    static CObject* create() { return new CUIParamHandlerTestView; }
};

// Virtual mode: every callback recorded.
class CUIParamHandlerTestVirtual : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "test:ui-param-handler-virtual";
    static CObject* create() { return new CUIParamHandlerTestVirtual; }

    Lines reports;
    // When set, updateParamState returns an error code instead of 0. The virtual-mode test expects
    // the handle's changed call to pass that code up.
    bool failUpdate = false;

    // Each of the four overrides records its callback with its own prefix ("reg", "on", "off",
    // "upd"), so one vector shows the order of all of them.
    void registerParam(CUIParam* p) override { reports.push_back("reg " + handlerTestName(p)); }
    void activateParam(CUIParam* p) override { reports.push_back("on " + handlerTestName(p)); }
    void deactivateParam(CUIParam* p) override { reports.push_back("off " + handlerTestName(p)); }
    long updateParamState(CUIParam* p, int offset, int count) override
    {
        reports.push_back("upd " + handlerTestName(p) + " " + std::to_string(offset) + "+" + std::to_string(count));
        return failUpdate
                   ? createErrorCode(0, "Sources/Test/Owner", 1, getFullName(), "@ziqstr_Test_fail Refresh failed.")
                   : 0;
    }
};

class UIParamHandlerTest : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Registers each test class under its tag with the matching handler setup; the view class
        // gets CView's.
        ensureClass(CUIParamHandlerTestOwner::Tag, &CUIParamHandlerTestOwner::create, &CObject::registerHandlers);
        ensureClass(CUIParamHandlerTestView::Tag, &CUIParamHandlerTestView::create, &CView::registerHandlers);
        ensureClass(CUIParamHandlerTestVirtual::Tag, &CUIParamHandlerTestVirtual::create, &CObject::registerHandlers);
        ensureClass(CTestUIParam::Tag, &CTestUIParam::create, &CObject::registerHandlers);
    }

    CTestUIParam* param(CObject* parent, char const* name, bool active)
    {
        auto* p = static_cast<CTestUIParam*>(add(parent, name, CTestUIParam::Tag));
        // Set before init so that the handle's first activity check already sees the intended
        // source state.
        p->sourceActive = active;
        EXPECT_EQ(p->init(), 0);
        EXPECT_EQ(p->initAttrs(), 0);
        EXPECT_EQ(p->initChilds(), 0);
        return p;
    }
    // Turns a handle's source on or off and lets it notice.
    static void turn(CTestUIParam* p, bool active)
    {
        p->sourceActive = active;
        // Changing sourceActive alone is not noticed; checkActiveState makes the handle report the
        // change to its owner.
        p->checkActiveState();
    }
};

} // namespace

TEST_F(UIParamHandlerTest, VirtualModeHearsEveryHandleAndPassesRefreshFailuresUp)
{
    auto* owner = static_cast<CUIParamHandlerTestVirtual*>(build(ui, "owner", CUIParamHandlerTestVirtual::Tag));
    CTestUIParam* a = param(owner, "a", true);
    turn(a, true); // noticed at its first check
    turn(a, false);
    CTestUIParam* b = param(owner, "b", false);
    EXPECT_EQ(a->changed(4, 2), 0);
    // At creation each handle registers and gets a full refresh "0+0". b reports no "on" because
    // its source starts inactive. a's changed(4, 2) then arrives as "upd a 4+2".
    EXPECT_EQ(owner->reports, (Lines{"reg a", "upd a 0+0", "on a", "off a", "reg b", "upd b 0+0", "upd a 4+2"}));
    EXPECT_FALSE(owner->isRegisteredMode);

    owner->failUpdate = true;
    // The test needs at least three lines and checks only the first, which is the message given to
    // createErrorCode in updateParamState.
    Lines const lines = takeLines(b->changed(0, 1));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Refresh failed.");
}

TEST_F(UIParamHandlerTest, RegisteredModeDeliversOnlyWhileEveryRequiredHandleIsActive)
{
    auto* owner = static_cast<CUIParamHandlerTestOwner*>(build(ui, "owner", CUIParamHandlerTestOwner::Tag));
    EXPECT_TRUE(owner->isRegisteredMode);
    EXPECT_EQ(Lines({std::to_string(owner->first), std::to_string(owner->second), std::to_string(owner->twin)}),
              Lines({"0", "1", "2"}));
    CTestUIParam* a = param(owner, "ui-param-a", true);
    EXPECT_FALSE(owner->isParamsActive); // b is missing
    // Returns 0 even though nothing is delivered while the set is incomplete; the final changes
    // list shows this call is missing.
    EXPECT_EQ(a->changed(0, 0), 0);

    CTestUIParam* b = param(owner, "ui-param-b", false);
    EXPECT_FALSE(owner->isParamsActive); // b is inactive
    turn(b, true);
    EXPECT_TRUE(owner->isParamsActive);
    EXPECT_EQ(a->changed(2, 3), 0);
    EXPECT_EQ(b->changed(0, 0), 0);
    // A handle nobody declared registers and is never delivered.
    CTestUIParam* stray = param(owner, "ui-param-c", true);
    EXPECT_EQ(stray->changed(0, 1), 0);
    // a's change made before b existed is absent, and so is the change from the undeclared handle.
    EXPECT_EQ(owner->changes, (Lines{"0:ui-param-a 2+3", "1:ui-param-b 0+0"}));
    // A name declared twice binds the lower id only.
    EXPECT_EQ(owner->getDeclaredParam(owner->first), a);
    EXPECT_EQ(owner->getDeclaredParam(owner->twin), nullptr);
}

TEST_F(UIParamHandlerTest, AViewOwnerIsDisabledWhileARequiredHandleIsMissingOrInactive)
{
    CView* win = windowRoot("win", {}, ui);
    auto* v = static_cast<CUIParamHandlerTestView*>(view(win, "knob", {}, nullptr, CUIParamHandlerTestView::Tag));
    // With no handles yet, both required names are missing, so the check disables the view.
    EXPECT_EQ(v->checkUIParamActivity(), 0);
    EXPECT_TRUE(v->getIsDisabled()); // both missing

    CTestUIParam* a = param(v, "ui-param-a", true);
    EXPECT_TRUE(v->getIsDisabled()); // b missing
    CTestUIParam* b = param(v, "ui-param-b", true);
    EXPECT_TRUE(v->isParamsActive);
    EXPECT_FALSE(v->getIsDisabled());
    EXPECT_EQ(a->changed(1, 2), 0);
    EXPECT_EQ(b->changed(0, 0), 0);
    // b's first full refresh is the first one delivered: it completes the set.
    EXPECT_EQ(v->changes, (Lines{"1:ui-param-b 0+0", "0:ui-param-a 1+2", "1:ui-param-b 0+0"}));

    struct Step {
        char const* what;
        std::function<void()> act;
        bool disabled;
        bool active;
    };
    // The steps run in order on the same view, so each expected pair depends on the steps before
    // it. For example, step three leaves is-disabled set, and step four clears it.
    Step const steps[] = {
        {"a required handle turns inactive", [&] { turn(b, false); }, true, false},
        {"it comes back", [&] { turn(b, true); }, false, true},
        {"the view's own is-disabled holds while the handles are fine",
         [&] {
             // The view's own attribute keeps it disabled even though turning a off and back on
             // makes the set active again.
             EXPECT_EQ(v->setAttribute("is-disabled", "true", true), 0);
             turn(a, false);
             turn(a, true);
         },
         true, true},
        {"and lets go at the next check",
         [&] {
             EXPECT_EQ(v->setAttribute("is-disabled", "false", true), 0);
             EXPECT_EQ(v->checkUIParamActivity(), 0);
         },
         false, true},
        {"neither disabling flag: the view is left alone",
         [&] {
             // With both flags off, b turning inactive clears isParamsActive but leaves the view
             // enabled.
             v->isDisableOnInactiveParam = false;
             v->isDisableOnMissingParam = false;
             turn(b, false);
         },
         false, false},
    };
    for (auto const& s : steps) {
        // Labels any failing expectation in this iteration with the step's text.
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(v->getIsDisabled(), s.disabled);
        EXPECT_EQ(v->isParamsActive, s.active);
    }
    // Nothing is delivered while inactive.
    v->changes.clear();
    // b is still inactive from the last step, so a's change is dropped.
    EXPECT_EQ(a->changed(0, 1), 0);
    EXPECT_TRUE(v->changes.empty());
}

TEST_F(UIParamHandlerTest, TheCheckLogsWhichHandleIsInactive)
{
    auto* owner = static_cast<CUIParamHandlerTestOwner*>(build(ui, "owner", CUIParamHandlerTestOwner::Tag));
    // Missing handles are ignored here so that the log names only the inactive one.
    owner->isIgnoreMissingParams = true;
    param(owner, "ui-param-a", true);
    CTestUIParam* b = param(owner, "ui-param-b", true);
    owner->isLogEnabled = true;
    // Cleared only after the handles are built, so the lines left come from b's check alone.
    console.lines.clear();
    turn(b, false);
    // The check logs each inactive handle by its full name, then its result as active=0 disable=1.
    EXPECT_EQ(console.lines,
              (Lines{"param ui.owner.ui-param-b is inactive", "checkUIParamActivity active=0 disable=1"}));
}

TEST_F(UIParamHandlerTest, AHandleReleasedBeforeItsOwnerIsForgotten)
{
    auto* owner = static_cast<CUIParamHandlerTestOwner*>(build(ui, "owner", CUIParamHandlerTestOwner::Tag));
    CTestUIParam* a = param(owner, "ui-param-a", true);
    param(owner, "ui-param-b", true);
    // Set once both handles exist, so the check after the release can still report active while a
    // is gone.
    owner->isIgnoreMissingParams = true;
    EXPECT_EQ(owner->checkUIParamActivity(), 0);
    EXPECT_TRUE(owner->isParamsActive);

    // The check that follows must not reach the released handle (the
    // sanitizer build sees a use after free otherwise).
    a->release();
    // Releasing the handle unbinds it from its declared id, so the owner keeps no pointer to it.
    EXPECT_EQ(owner->getDeclaredParam(owner->first), nullptr);
    EXPECT_EQ(owner->checkUIParamActivity(), 0);
    EXPECT_TRUE(owner->isParamsActive);
    owner->isIgnoreMissingParams = false;
    // Once missing handles count again, the absent a makes the set inactive.
    EXPECT_EQ(owner->checkUIParamActivity(), 0);
    EXPECT_FALSE(owner->isParamsActive);

    // A new handle of that name binds again.
    CTestUIParam* again = param(owner, "ui-param-a", true);
    // The new handle takes the same lower id that a held.
    EXPECT_EQ(owner->getDeclaredParam(owner->first), again);
}
