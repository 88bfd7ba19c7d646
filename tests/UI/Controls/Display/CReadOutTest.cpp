// The value read-out over a real parameter bridge: the parameter's own text
// shown, typed text written once in one change bracket (or not at all when
// it is equal, empty or the box was cancelled), the element and activity
// rules, and the read-outs bound to nothing or to a shared attribute.
#include "UI/Controls/Display/CReadOut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/Text/TextTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using ReadOutLines = std::vector<std::string>;

class CReadOutTest : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        ensureClass(CTextView::Tag, &CTextView::create, &CTextView::registerHandlers);
        ensureClass(CTextView::ParagraphTag, &CObject::create, &CObject::registerHandlers);
        ensureClass(CReadOut::Tag, &CReadOut::create, &CReadOut::registerHandlers);
        addTextResources();
        time = makeBridge("time", "plugin.time");
        describe(time, paramControllerInfo("plugin.time", 0, 2000, {500}), {{500}});
        sent();
    }

    CReadOut* readOut(char const* name, UIParamAttrs attrs)
    {
        attrs.emplace("font-name", "shared::font.mono");
        attrs.emplace("placement", "top");
        attrs.emplace("width", "52");
        attrs.emplace("height", "20");
        attrs.emplace("ui-param-tag", CUIParam::Tag);
        attrs.emplace("ui-param-controller-tag", CUIParamController::Tag);
        return load<CReadOut>(add(win, name, CReadOut::Tag), attrs);
    }

    // What the parameter itself writes for element 0.
    static std::string valueText(CReadOut* r)
    {
        CString text;
        r->uiParam->getStringValue(0, text, -1, -1, 0);
        return narrow(text);
    }

    // The user's edit: the field's text replaced, then the change taken.
    static long typeInto(CReadOut* r, char const* text)
    {
        r->editor->changeParagraph(0, CString(text));
        return r->handleTextChange();
    }

    static std::string title(CReadOut* r) { return narrow(r->getStringAttribute("title")); }

    CParamBridge* time = nullptr;
};

TEST_F(CReadOutTest, ShowsTheParametersOwnText)
{
    CReadOut* r = readOut("readout", {{"bridge", "ui.time"}, {"element", "0"}});
    ASSERT_NE(r->uiParam, nullptr);
    EXPECT_EQ(r->element, 0);
    EXPECT_FALSE(r->getIsDisabled());
    EXPECT_FALSE(valueText(r).empty());
    EXPECT_EQ(title(r), valueText(r));
    EXPECT_EQ(r->uiParamController, nullptr);
}

TEST_F(CReadOutTest, TypedTextIsWrittenOnceOrNotAtAll)
{
    struct Case {
        char const* name;
        char const* typed;
        int writes;
        bool isBracketed;
    };
    Case const cases[] = {
        {"a new value", "1500", 1, true},
        {"equal but for blanks", nullptr, 0, false},
        {"empty, without a default value", "", 0, false},
        {"only blanks", " \t ", 0, false},
        // Handed over as they are; the parameter's converter refuses them.
        {"braces", "{*/ui.style is-shadow-hidden}", 0, true},
    };
    CReadOut* r = readOut("readout", {{"bridge", "ui.time"}, {"element", "0"}});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const before = valueText(r);
        std::string const typed = c.typed ? c.typed : "  " + before + "\n";
        ASSERT_EQ(typeInto(r, typed.c_str()), 0);
        int changes = 0;
        ReadOutLines brackets;
        for (auto const& line : sent()) {
            if (line.rfind("change-param", 0) == 0)
                ++changes;
            else
                brackets.push_back(line.substr(0, line.find(' ')));
        }
        EXPECT_EQ(changes, c.writes);
        ReadOutLines const expected =
            c.isBracketed ? ReadOutLines{"create-undo-data", "submit-undo-data"} : ReadOutLines{};
        EXPECT_EQ(brackets, expected);
        // The field shows the parameter's text, never what was typed.
        EXPECT_EQ(title(r), valueText(r));
    }
}

TEST_F(CReadOutTest, ANewValueReachesTheParameterAndItsTextComesBack)
{
    CReadOut* r = readOut("readout", {{"bridge", "ui.time"}, {"element", "0"}});
    std::string const before = valueText(r);
    ASSERT_EQ(typeInto(r, " 1500 "), 0);
    EXPECT_NE(valueText(r), before);
    EXPECT_DOUBLE_EQ(r->uiParam->getAutomationValue(0, -1)[0], 0.75);
    EXPECT_EQ(title(r), valueText(r));
}

TEST_F(CReadOutTest, AnEmptyResultTakesTheDefaultValue)
{
    CReadOut* r = readOut("readout", {{"bridge", "ui.time"}, {"element", "0"}, {"default-value", "1000"}});
    sent();
    ASSERT_EQ(typeInto(r, ""), 0);
    EXPECT_EQ(undoLines(), (ReadOutLines{"create-undo-data", "submit-undo-data"}));
    EXPECT_DOUBLE_EQ(r->uiParam->getAutomationValue(0, -1)[0], 0.5);
}

TEST_F(CReadOutTest, WithoutAnElementItIsDisabledAndShowsTheDefault)
{
    CReadOut* r = readOut("readout", {{"bridge", "ui.time"}, {"element", "-1"}, {"default-value", "n/a"}});
    ASSERT_NE(r->uiParam, nullptr);
    EXPECT_EQ(r->element, -1);
    EXPECT_TRUE(r->getIsDisabled());
    EXPECT_EQ(title(r), "n/a");
    // Typing there writes nothing.
    ASSERT_EQ(typeInto(r, "1500"), 0);
    EXPECT_EQ(undoLines(), ReadOutLines{});
    // A later element takes effect at once; the same one changes nothing.
    ASSERT_EQ(r->setAttribute("element", 0, true), 0);
    EXPECT_FALSE(r->getIsDisabled());
    EXPECT_EQ(title(r), valueText(r));
}

TEST_F(CReadOutTest, OverAnInactiveParameterItIsDisabledShowsTheDefaultAndWritesNothing)
{
    // A bridge its parameter has not described yet: the handle is inactive.
    CParamBridge* later = makeBridge("later", "plugin.later");
    CReadOut* r = readOut("readout", {{"bridge", "ui.later"}, {"element", "0"}, {"default-value", "n/a"}});
    ASSERT_NE(r->uiParam, nullptr);
    EXPECT_FALSE(r->uiParam->isActive());
    EXPECT_TRUE(r->getIsDisabled());
    EXPECT_EQ(title(r), "n/a");
    sent();
    ASSERT_EQ(typeInto(r, "1500"), 0);
    EXPECT_EQ(sent(), ReadOutLines{});
    EXPECT_EQ(title(r), "n/a");
    // Described, the parameter wakes the read-out with its own text.
    describe(later, paramControllerInfo("plugin.later", 0, 2000, {250}), {{250}});
    EXPECT_FALSE(r->getIsDisabled());
    EXPECT_EQ(title(r), valueText(r));
    EXPECT_NE(title(r), "n/a");
}

TEST_F(CReadOutTest, BoundToNothingTheTypedTextBecomesItsTitleLiterally)
{
    CReadOut* r = readOut("field", {{"is-read-only", "false"}});
    EXPECT_EQ(r->uiParam, nullptr);
    EXPECT_EQ(r->getChildCount(), 0);
    ASSERT_EQ(typeInto(r, "  {*/ui.style is-shadow-hidden} "), 0);
    EXPECT_EQ(title(r), "{*/ui.style is-shadow-hidden}");
}

TEST_F(CReadOutTest, InSharedAttributeModeWithoutAParameterTheTextStaysAsTyped)
{
    // The object made from "ui-param-tag" is no UI parameter: none registers.
    CReadOut* r = readOut("shared", {{"shared-attribute", "ui.nowhere"}, {"ui-param-tag", "core:object"}});
    EXPECT_TRUE(r->isSharedAttributeMode);
    EXPECT_EQ(r->uiParam, nullptr);
    ASSERT_EQ(r->setAttributeLiteral("title", "old", true), 0);
    ASSERT_EQ(typeInto(r, " typed "), 0);
    EXPECT_EQ(title(r), "old");
}

TEST_F(CReadOutTest, ARequestedControllerDragsItsElement)
{
    CReadOut* r = readOut("drag", {{"bridge", "ui.time"}, {"element", "0"}, {"needs-ui-param-controller", "true"}});
    ASSERT_NE(r->uiParamController, nullptr);
    CAttributeMap wheel;
    wheel["delta"] = 1.0;
    double const before = r->uiParam->getAutomationValue(0, -1)[0];
    ASSERT_EQ(r->runEvent("mouse-wheel", wheel), 0);
    EXPECT_GT(r->uiParam->getAutomationValue(0, -1)[0], before);
    EXPECT_EQ(undoLines(), (ReadOutLines{"create-undo-data", "submit-undo-data"}));
}

} // namespace
