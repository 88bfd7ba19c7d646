// Linked knobs following a leading knob (Ctrl or the right button, with or
// against it) and the multi-change popup listing each active group's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "KnobTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

class KnobLinksTest : public KnobFixture {
protected:
    void SetUp() override
    {
        // The fixture registers one template for the popup's items, then makes bridges "a", "b"
        // and "c" on parameters plugin.a, plugin.b and plugin.c, each read as 0.5 by the tests.
        KnobFixture::SetUp();
        DocBytes d;
        d.node({}).children(1);
        d.templateLeaf("test:multichange-item", "ui:view", {{"placement", "left"}, {"width", "20"}});
        doc = d.bytes();
        CString const name("knob-links-test.xml");
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
        for (char const* p : {"a", "b", "c"}) {
            std::string const param = std::string("plugin.") + p;
            CParamBridge* b = makeBridge(p, param.c_str());
            describe(b, paramControllerInfo(param.c_str(), 0, 1, {0.5, 0.5}), {{0.5, 0.5}});
        }
        sent();
    }

    // A knob "knob-base" in an enclosing view `view`, on bridge "ui.<bridge>".
    CKnob* linked(char const* view, char const* bridge, UIParamAttrs attrs = {}, int element = 0)
    {
        // A 64 x 64 overlay view in the window holds the knob, always named "knob-base", so "^kb"
        // from a sibling knob resolves to ui.win.kb.knob-base.
        ziq::CObject* holder =
            load(add(win, view, CView::Tag), {{"placement", "overlay"}, {"width", "64"}, {"height", "64"}});
        std::string const path = std::string("ui.") + bridge;
        return makeKnob("knob-base", element, attrs, "ui-param", holder, path.c_str());
    }

    // The value of one element of the knob's parameter, read through its uiParam.
    static double valueOf(CKnob* k, int element = 0) { return k->uiParam->getAutomationValue(element, -1)[0]; }
    // A move of the pointer by dy with the event's flags.
    void moveBy(CKnob* k, double dy, char button, std::vector<char const*> const& flags = {})
    {
        // The pointer moves by dy from the window's reference position while the event itself
        // stays at 32, 32; a negative dy moves up and raises the value.
        CPoint const at = windowData->hidInfo.refPos;
        pointerTo(at.x, at.y + dy);
        CAttributeMap m = event(32, 32, flags);
        m["button"] = int(button);
        ASSERT_EQ(k->onMouseMove(m), 0);
    }

    std::vector<uint8_t> doc;
};

} // namespace

TEST_F(KnobLinksTest, TheLinkedNamesAreReadOnceAndNeverNameTheKnobItself)
{
    CKnob* b = linked("kb", "b");
    CKnob* c = linked("kc", "c");
    // The names are split on spaces; the double space gives an empty piece and "." names the knob
    // itself, both dropped, while "^missing" is kept as a reference to a view that does not exist.
    CKnob* a = linked("ka", "a", {{"linked-knob", "^kb  ^kc . ^missing"}});
    // The names are read at the first hover.
    ASSERT_EQ(a->onMouseEnter(), 0);
    ASSERT_EQ(a->linkedKnobs.getItemCount(), 3); // the empty piece and "." name the knob itself
    EXPECT_EQ(a->linkedKnobs[0]->get(), b);
    EXPECT_EQ(a->linkedKnobs[1]->get(), c);
    EXPECT_EQ(a->linkedKnobs[2]->getTargetFullName(), "ui.win.missing.knob-base");
    // A later change of the attribute is not read again: the list still holds the three references
    // after the exit.
    ASSERT_EQ(a->setAttribute("linked-knob", "^kb", true), 0);
    ASSERT_EQ(a->onMouseExit(), 0);
    EXPECT_EQ(a->linkedKnobs.getItemCount(), 3);
}

TEST_F(KnobLinksTest, CtrlDuringALeftDragStartsAndStopsTheFollowers)
{
    CKnob* b = linked("kb", "b");
    CKnob* a = linked("ka", "a", {{"linked-knob", "^kb"}});
    // Each unit of vertical pointer movement changes the value by this factor, so a 10-unit move
    // up adds 10 × f.
    double const f = settings->dragPrecision;
    CAttributeMap press = event(32, 32);
    ASSERT_EQ(a->onMousePress(press), 0);
    moveBy(a, -10, 'L');
    EXPECT_NEAR(valueOf(a), 0.5 + 10 * f, 1e-12);
    // Without Ctrl the follower stays put.
    EXPECT_EQ(valueOf(b), 0.5);
    // The followers start at this move, from where they are, and take it.
    moveBy(a, -10, 'L', {"is-ctrl"});
    EXPECT_TRUE(a->isLinkedDragActive);
    EXPECT_EQ(b->dragMode, CKnob::DragLinear);
    moveBy(a, -10, 'L', {"is-ctrl"});
    // The leader took all three moves (30 units) and the follower only the two made with Ctrl (20
    // units).
    EXPECT_NEAR(valueOf(a), 0.5 + 30 * f, 1e-12);
    EXPECT_NEAR(valueOf(b), 0.5 + 20 * f, 1e-12);
    moveBy(a, -10, 'L'); // Ctrl released: each follower ends its own change
    EXPECT_EQ(b->dragMode, CKnob::DragNone);
    EXPECT_NEAR(valueOf(b), 0.5 + 20 * f, 1e-12);
    CAttributeMap release;
    ASSERT_EQ(a->onMouseRelease(release), 0);
    // Two edits, each opened and closed once: the follower's is submitted when Ctrl goes, the
    // leader's at the release.
    EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "create-undo-data", "submit-undo-data", "submit-undo-data"}));
}

TEST_F(KnobLinksTest, WithTheRightButtonTheFollowersMoveWithOrAgainstTheLeader)
{
    struct Case {
        bool isLinkInversed;
        bool isCtrl;
        // The sign is -1 when exactly one of the inversion and Ctrl holds, as in the second and
        // third cases.
        double sign; // of the follower's change against the leader's
    };
    int n = 0;
    for (Case const& k : {Case{false, false, 1}, Case{false, true, -1}, Case{true, false, -1}, Case{true, true, 1}}) {
        // Each case gets fresh view names ("ka0", "kb0", …) so its knobs don't collide with the
        // previous round's.
        std::string const bv = "kb" + std::to_string(n), av = "ka" + std::to_string(n++);
        CKnob* b = linked(bv.c_str(), "b");
        std::string const link = "^" + bv;
        CKnob* a =
            linked(av.c_str(), "a", {{"linked-knob", link}, {"is-link-inversed", k.isLinkInversed ? "true" : "false"}});
        double const a0 = valueOf(a), b0 = valueOf(b);
        CAttributeMap press = event(32, 32);
        ASSERT_EQ(a->onMousePressR(press), 0);
        std::vector<char const*> flags;
        if (k.isCtrl)
            flags.push_back("is-ctrl");
        moveBy(a, -10, 'R', flags);
        moveBy(a, -10, 'R', flags);
        CAttributeMap release;
        ASSERT_EQ(a->onMouseReleaseR(release), 0);
        EXPECT_GT(valueOf(a) - a0, 0.0);
        // With two 10-unit moves up, the follower changes by exactly the leader's change, or by
        // its negative.
        EXPECT_NEAR(valueOf(b) - b0, k.sign * (valueOf(a) - a0), 1e-12) << k.isLinkInversed << k.isCtrl;
    }
}

TEST_F(KnobLinksTest, CtrlResetsAndStepsEachLinkedKnobOnItsOwnElement)
{
    // The follower is on element 1 while the leader is on element 0.
    CKnob* b = linked("kb", "b", {}, 1);
    CKnob* a = linked("ka", "a", {{"linked-knob", "^kb"}});
    sent();
    CAttributeMap press = event(32, 32, {"is-ctrl", "is-double-click"});
    ASSERT_EQ(a->onMousePress(press), 0);
    // A Ctrl double-click resets the leader's element 0 and the follower's element 1.
    EXPECT_EQ(resets(), (Lines{"g0 e0", "g0 e1"}));
    CAttributeMap release;
    ASSERT_EQ(a->onMouseRelease(release), 0);

    CAttributeMap wheel;
    wheel["delta"] = 1.0;
    wheel["is-ctrl"] = "true";
    ASSERT_EQ(a->onMouseWheel(wheel), 0);
    double const step = settings->mouseWheelPrecision;
    EXPECT_NEAR(valueOf(a, 0), 0.5 + step, 1e-12);
    // Ctrl with the wheel steps the follower on its own element 1 and leaves its element 0 at 0.5.
    EXPECT_EQ(valueOf(b, 0), 0.5);
    EXPECT_NEAR(valueOf(b, 1), 0.5 + step, 1e-12);
}

TEST_F(KnobLinksTest, ThePopupListsEachActiveGroupOnceAndCountsOnlyItemsThatStay)
{
    CParamBridge* g = makeBridge("grouped", "plugin.grouped");
    // Five values for the group names to point at; "Name;N" takes the Nth (from 1), so "Side;3"
    // shows 0.75.
    describe(g, paramControllerInfo("plugin.grouped", 0, 1, {0.5}), {{0.25}, {0.5}, {0.75}, {1.0}, {0.0}});
    ziq::CObject* holder =
        load(add(win, "kg", CView::Tag), {{"placement", "overlay"}, {"width", "64"}, {"height", "64"}});
    auto* groups = static_cast<CValueList*>(build(holder, "groups", CValueList::Tag));
    auto* popup = load(add(win, "popup", CView::Tag),
                       {{"placement", "overlay"}, {"multichange-item-tag", "test:multichange-item"}});
    auto* items = load(add(popup, "items", CView::Tag), {{"placement", "overlay"}});
    // Five leftover items stand for an earlier popup's rows; the test checks which of them stay,
    // are reused or go.
    for (int i = 0; i < 5; ++i)
        load(add(items, ("old" + std::to_string(i)).c_str(), CView::Tag), {{"placement", "left"}});
    CKnob* k = makeKnob("knob-base", 0, {{"knob-multichange", "ui.win.popup"}, {"active-audio-groups", "^groups"}},
                        "ui-param", holder, "ui.grouped");
    auto setGroups = [&](std::vector<char const*> const& entries) {
        CStructArray<CString, 32> list;
        for (char const* e : entries)
            list.add(CString(e));
        ASSERT_EQ(groups->setValues(list), 0);
    };
    // Only items not marked as released count as shown, each as "group-name=value".
    auto shownNames = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < items->getChildCount(); ++i)
            if (!items->getChild(i)->getBoolAttribute("is-multichange-released"))
                out.push_back(narrow(items->getChild(i)->getStringAttribute("group-name")) + "=" +
                              narrow(items->getChild(i)->getStringAttribute("value")));
        return out;
    };

    // Three groups over five items: two go, three are renamed.
    setGroups({"Main;1", "Side;3", "Rear;4", "Odd", "A;B;C"});
    // Alt opens the popup and puts the controller into multi-change mode.
    CAttributeMap press = event(32, 32, {"is-alt"});
    ASSERT_EQ(k->onMousePress(press), 0);
    EXPECT_TRUE(k->isMultiChangeShown);
    EXPECT_TRUE(k->controller->isMultiChange);
    EXPECT_EQ(shownNames(), (Lines{"Main=0.25", "Side=0.75", "Rear=1.00"}));
    // Four groups before the two have gone: one new item, none of the two reused.
    setGroups({"Main;1", "Side;3", "Rear;4", "Back;2"});
    CAttributeMap move = event(32, 32);
    move["button"] = int('L');
    ASSERT_EQ(k->onMouseMove(move), 0);
    // After settle the two released items are gone and one item from the template has been added,
    // making four.
    settle();
    EXPECT_EQ(items->getChildCount(), 4);
    EXPECT_EQ(shownNames(), (Lines{"Main=0.25", "Side=0.75", "Rear=1.00", "Back=0.50"}));
    // The added item takes the template's name "item", not one of the old names.
    EXPECT_EQ(narrow(items->getChild(3)->getFullName()), "ui.win.popup.items.item");

    // Five groups over four items: one more from the template.
    setGroups({"Main;1", "Side;3", "Rear;4", "Back;2", "Low;5"});
    ASSERT_EQ(k->onMouseMove(move), 0);
    // The fifth item appears at this move without settle.
    EXPECT_EQ(items->getChildCount(), 5);
    EXPECT_EQ(shownNames().back(), "Low=0.00");
    CAttributeMap release;
    ASSERT_EQ(k->onMouseRelease(release), 0);
    EXPECT_FALSE(k->isMultiChangeShown);
    EXPECT_FALSE(k->controller->isMultiChange);

    // Without a popup an Alt press changes only the current group and shows nothing.
    CKnob* plain = makeKnob("plain", 0, {{"knob-multichange", "ui.win.none"}});
    ASSERT_EQ(plain->onMousePress(press), 0);
    EXPECT_FALSE(plain->isMultiChangeShown);
    ASSERT_EQ(plain->onMouseRelease(release), 0);
}
