/*
 * Checks how the style turns its four "ui-" switches into nine derived attributes, and what a pass
 * does around them. Each switch set with setAttribute(..., true) runs a pass that rewrites all
 * nine values, which derived() reads back in a fixed order. The truth table runs its cases in turn
 * on one style object. A second fixture puts the style under the view fixture's "ui" owner, whose
 * window shared data lists renderers, and checks that a pass marks the root views of the listed
 * windows for a full redraw.
 */
#include <gtest/gtest.h>

#include "Core/ObjectTestSupport.h"
#include "UI/Views/CStyle.h"
#include "UI/ViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A bare tree with the style directly under a plain root and no "ui" owner above it, so a pass
// here finds no window shared data (see the last test of this fixture).
class StyleTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CStyle::Tag, &CStyle::create, &CStyle::registerHandlers);
        root = makeRoot();
        style = static_cast<CStyle*>(build(root, "style", CStyle::Tag));
    }
    // Sets the four switches as plain texts (absent for a null).
    void setSwitches(char const* flat, char const* shadows, char const* spotlight, char const* textures)
    {
        char const* names[] = {"ui-flat-panels", "ui-shadows", "ui-spotlight", "ui-textures"};
        char const* values[] = {flat, shadows, spotlight, textures};
        // A null leaves that switch as earlier sets left it, so a later call keeps the values of
        // earlier ones for any switch it skips.
        for (int i = 0; i < 4; ++i)
            if (values[i]) {
                // Passing true applies the value now, as a running program does, so the change
                // starts a pass.
                EXPECT_EQ(style->setAttribute(names[i], values[i], true), 0);
            }
    }
    // The nine derived values in write order, as texts.
    std::vector<std::string> derived()
    {
        std::vector<std::string> out;
        out.push_back(style->getStringAttribute("button-image-set").c_str());
        out.push_back(std::to_string(style->getIntAttribute("is-global-light-hidden")));
        out.push_back(std::to_string(style->getIntAttribute("is-shadow-hidden")));
        out.push_back(style->getStringAttribute("title-frame-spread").c_str());
        // The opacities are doubles, printed to two places so that a value of about a third
        // compares as "0.33".
        for (char const* n : {"overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity"}) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", style->getDoubleAttribute(n));
            out.push_back(buf);
        }
        out.push_back(style->getStringAttribute("panel-color").c_str());
        out.push_back(style->getStringAttribute("panel-gradient-color").c_str());
        return out;
    }

    CObject* root = nullptr;
    CStyle* style = nullptr;
};

TEST_F(StyleTest, TruthTable)
{
    struct Case {
        char const *flat, *shadows, *spotlight, *textures;
        std::vector<std::string> expected;
    } const cases[] = {
        {"true",
         "true",
         "true",
         "true",
         {"shared::is.buttonreal", "0", "0", "1", "0.00", "0.33", "0.75", "Panel", "PanelGradient"}},
        {"false",
         "false",
         "false",
         "false",
         {"shared::is.button", "1", "1", "0", "1.00", "0.00", "0.33", "RealisticPanel", "RealisticPanelGradient"}},
        {"true",
         "false",
         "true",
         "false",
         {"shared::is.buttonreal", "0", "1", "1", "0.00", "0.00", "0.00", "Panel", "RealisticPanelGradient"}},
        {"false",
         "true",
         "true",
         "true",
         {"shared::is.button", "0", "0", "0", "0.66", "0.33", "1.00", "Panel", "PanelGradient"}},
        {"false",
         "true",
         "false",
         "false",
         {"shared::is.button", "1", "0", "0", "1.00", "0.33", "0.33", "RealisticPanel", "RealisticPanelGradient"}},
    };
    // All cases share one style, and each sets all four switches, so nothing carries over from the
    // case before.
    for (auto const& c : cases) {
        setSwitches(c.flat, c.shadows, c.spotlight, c.textures);
        EXPECT_EQ(derived(), c.expected) << c.flat << c.shadows << c.spotlight << c.textures;
    }
    // The hidden flags are integers, not booleans.
    EXPECT_EQ(style->findAttribute("is-shadow-hidden")->getType(), CAttribute::Int);
}

TEST_F(StyleTest, AbsentSwitchReadsFalseAndSameValueStillWrites)
{
    // Only "ui-flat-panels" is set on a fresh style, so shadows and spotlight read as false and
    // both hidden flags come out 1, as in the all-false row of the table.
    setSwitches("true", nullptr, nullptr, nullptr);
    EXPECT_EQ(derived()[2], "1"); // no "ui-shadows": hidden
    EXPECT_EQ(derived()[1], "1");
    // A pass writes all nine even when nothing changes: overwrite one and
    // set a switch to the value it has.
    EXPECT_EQ(style->setAttribute("panel-color", "Scribble", true), 0);
    // The switch keeps its value, yet the pass still rewrites "panel-color" from the table:
    // "Panel" while flat panels are on.
    setSwitches("true", nullptr, nullptr, nullptr);
    EXPECT_EQ(style->getStringAttribute("panel-color"), "Panel");
    // A derived or other attribute runs no pass.
    EXPECT_EQ(style->setAttribute("panel-color", "Scribble", true), 0);
    EXPECT_EQ(style->setAttribute("ui-flat-meters", "true", true), 0);
    EXPECT_EQ(style->getStringAttribute("panel-color"), "Scribble");
}

TEST_F(StyleTest, NoWindowSharedDataLogsAndSucceeds)
{
    // Clearing first means the check sees only what this pass logs; the lookup of
    // "ui.window-shared-data" fails here, yet the pass still writes its values.
    console.lines.clear();
    setSwitches("false", nullptr, nullptr, nullptr);
    EXPECT_EQ(style->getStringAttribute("button-image-set"), "shared::is.button");
    bool logged = false;
    for (auto const& l : console.lines)
        logged |= l.find("ui.window-shared-data") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace

namespace {

class StyleWindows : public ViewFixture {};

TEST_F(StyleWindows, RedrawsEveryRegisteredRootSkippingGoneOnes)
{
    // ViewFixture registers no style class, so this test registers it itself.
    ensureClass(CStyle::Tag, &CStyle::create, &CStyle::registerHandlers);
    // windowRoot overwrites the fixture's window member, so each renderer is saved right after its
    // root is made.
    CView* first = windowRoot("win1");
    CWindowRenderer* firstWindow = window;
    CView* second = windowRoot("win2");
    CWindowRenderer* secondWindow = window;
    CView* third = windowRoot("win3");
    CWindowRenderer* thirdWindow = window;
    shared->registerWindow(firstWindow);
    shared->registerWindow(secondWindow);
    shared->registerWindow(thirdWindow);
    shared->registeredWindows.add("ui.nowhere"); // removed long ago
    CObject* plain = build(holder, "plain");
    CObject* orphanWindow = build(plain, "renderer"); // parent is not a view
    shared->registeredWindows.add(orphanWindow->getFullName());
    // Unlike the bare tree above, the style goes under "ui", beside the window shared data the
    // fixture built.
    auto* style = static_cast<CStyle*>(build(ui, "style", CStyle::Tag));
    for (CView* v : {first, second, third})
        v->isFullRedraw = false;
    shared->unregisterWindow(secondWindow);
    // Four entries remain: the first and third renderers, plus the two names with no view root
    // behind them. The second was unregistered, so its root must stay unmarked.
    EXPECT_EQ(shared->getWindowCount(), 4);
    // The pass must succeed even though it skips the gone name and the renderer whose parent is
    // not a view.
    ASSERT_EQ(style->setAttribute("ui-shadows", "true", true), 0);
    EXPECT_TRUE(first->isFullRedraw);
    EXPECT_FALSE(second->isFullRedraw);
    EXPECT_TRUE(third->isFullRedraw);
}

} // namespace
