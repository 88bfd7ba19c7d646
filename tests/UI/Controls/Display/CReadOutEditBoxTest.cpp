// A knob's read-out edited through the editor document's own edit box
// template: a click opens the box, the typed value reaches the parameter
// in one undo step when the field lets go, and Escape writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Objects/DocumentTestSupport.h"
#include "UI/Controls/Display/CFrame.h"
#include "UI/Controls/Display/CReadOut.h"
#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/Text/TextTestSupport.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "ziqdoc/DocCompiler.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using ReadOutBoxLines = std::vector<std::string>;

// The named templates as the editor document writes them, in a document of
// their own.
std::vector<unsigned char> readOutBoxTemplates(std::vector<std::string> const& names)
{
    // The templates are read from the editor document under the test data path, so the box runs as
    // that document defines it.
    std::ifstream in(testDataPath("../../Sources/plugins/Quendralux/UserInterface.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string const xml = text.str();
    std::string doc = "<core:object>";
    for (auto const& name : names) {
        // Each name is searched from the start of the text. A missing start tag makes the next
        // find return npos as well, so one check covers both tags.
        size_t const start = xml.find("<template name=\"" + name + "\">");
        size_t const end = xml.find("</template>", start);
        if (start == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << "no template " << name << " in the editor document";
            return {};
        }
        // end + 11 keeps the 11 characters of "</template>", so each template is copied whole into
        // the wrapper object.
        doc += xml.substr(start, end + 11 - start);
    }
    doc += "</core:object>";
    std::vector<unsigned char> bytes;
    std::string error;
    // The wrapped XML is compiled into the bytes that SetUp loads into the shared object.
    EXPECT_TRUE(ziqdoc::compileDocument(doc, bytes, error)) << error;
    return bytes;
}

std::string readOutBoxError(long code)
{
    // Only the first line of the text for the code is kept, as a short failure message.
    auto lines = takeLines(code);
    return lines.empty() ? std::string() : lines[0];
}

class CReadOutEditBoxTest : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        ensureClass(CTextView::Tag, &CTextView::create, &CTextView::registerHandlers);
        ensureClass(CTextView::ParagraphTag, &CObject::create, &CObject::registerHandlers);
        ensureClass(CReadOut::Tag, &CReadOut::create, &CReadOut::registerHandlers);
        ensureClass(CFrame::Tag, &CFrame::create, &CView::registerHandlers);
        ensureClass(CViewState::Tag, &CViewState::create, &CObject::registerHandlers);
        ensureClass(CViewCommand::Tag, &CViewCommand::create, &CObject::registerHandlers);
        addTextResources();
        loadMonoFont("base");
        // The box's frame draws from "shared::is.frame".
        CObject* frames =
            addTextTestChild(CObject::SharedObject.get()->findObjectInternal("is"), "frame", CImageSetObject::Tag);
        // The frame image set is initialised in the usual order, init, attributes and children,
        // before its file is set.
        ASSERT_EQ(frames->init(), 0);
        ASSERT_EQ(frames->initAttrs(), 0);
        ASSERT_EQ(frames->initChilds(), 0);
        ASSERT_EQ(frames->setAttribute("file", "test:button.is", true), 0);
        // Both templates the knob names below are loaded before the knob exists: the edit box
        // popup and the manual value list.
        document = readOutBoxTemplates({"ui:editbox-popup", "ui:value-list-manual"});
        CStreamOnlyReader reader(document.data(), int(document.size()));
        ASSERT_EQ(CObject::SharedObject.get()->loadXMLDataFrom(reader, true), 0);
        renderer = dynamic_cast<CWindowRenderer*>(win->findObject(".renderer"));
        ASSERT_NE(renderer, nullptr);
        renderer->windowSharedData.bindRequired(renderer, windowData->getFullName(), CString(), nullptr, CString());
        // The renderer is bound and registered with the window data, so focus can move to the
        // box's field.
        ASSERT_EQ(windowData->registerWindow(renderer), 0);
        time = makeBridge("time", "plugin.time");
        // The parameter spans 0 to 2000 and starts at 500, so a typed 1500 maps to 0.75.
        describe(time, paramControllerInfo("plugin.time", 0, 2000, {500}), {{500}});
        // The knob is read-only and not focusable itself. A single click opens a full edit box
        // placed to match it, and the box takes the same accepted characters.
        knob = load<CReadOut>(add(win, "readout", CReadOut::Tag), {{"font-name", "shared::font.mono"},
                                                                   {"placement", "top"},
                                                                   {"width", "52"},
                                                                   {"height", "20"},
                                                                   {"bridge", narrow(time->getFullName())},
                                                                   {"element", "0"},
                                                                   {"ui-param-tag", CUIParam::Tag},
                                                                   {"accept-chars", "0123456789.,-"},
                                                                   {"max-paragraph-length", "7"},
                                                                   {"is-read-only", "true"},
                                                                   {"is-focusable", "false"},
                                                                   {"is-editbox-on-singleclick", "true"},
                                                                   {"editbox-popup-tag", "ui:editbox-popup"},
                                                                   {"is-editbox-full", "true"},
                                                                   {"editbox-placement", "match"},
                                                                   {"editbox-readout-placement", "match"},
                                                                   {"tab-group", "knobs"},
                                                                   {"value-list-manual-tag", "ui:value-list-manual"}});
        ASSERT_NE(knob, nullptr);
        // Delayed operations run so the knob is complete, and sent() then drops the messages
        // recorded so far, leaving later checks only the test's own.
        ASSERT_EQ(win->updateDelayedOperations(), 0);
        sent();
    }

    CReadOut* openBox()
    {
        // The field is looked up only after the delayed update that opens the popup.
        EXPECT_EQ(knob->showEditBox(0, true), 0);
        long const err = win->updateDelayedOperations();
        EXPECT_EQ(err, 0) << readOutBoxError(err);
        // The typed field is the read-out inside the popup, found through the knob's
        // editBoxPopupName. The result is null when no popup opened.
        return dynamic_cast<CReadOut*>(knob->findObject(knob->editBoxPopupName + ".readout"));
    }

    static void press(CTextView* v, int code)
    {
        CAttributeMap map;
        map["keycode"] = code;
        // Both modifier flags are 0, so each key arrives plain.
        map["is-ctrl"] = 0;
        map["is-shift"] = 0;
        long const err = v->runEvent("key-press", map);
        EXPECT_EQ(err, 0) << readOutBoxError(err);
    }

    std::string valueText()
    {
        CString text;
        knob->uiParam->getStringValue(0, text, -1, -1, 0);
        return narrow(text);
    }

    ReadOutBoxLines brackets()
    {
        ReadOutBoxLines out;
        for (auto const& line : sent())
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    }

    std::vector<unsigned char> document;
    CWindowRenderer* renderer = nullptr;
    CParamBridge* time = nullptr;
    CReadOut* knob = nullptr;
};

TEST_F(CReadOutEditBoxTest, AValueTypedInTheBoxReachesTheParameterOnce)
{
    CReadOut* field = openBox();
    ASSERT_NE(field, nullptr);
    // The field opens showing the parameter's text for element 0 and already holds the focus.
    EXPECT_EQ(narrow(field->getStringAttribute("title")), valueText());
    EXPECT_TRUE(field->isFocused);
    EXPECT_EQ(narrow(field->getStringAttribute("accept-chars")), "0123456789.,-");
    for (char const* c = "1500"; *c; ++c)
        press(field, *c);
    // The editor is updated before the paragraph is read, so the typed keys are applied.
    field->editor->update();
    EXPECT_EQ(narrow(field->editor->getParagraph(0)->text), "1500");
    press(field, 0x7F06); // Enter lets go
    EXPECT_TRUE(knob->editBoxPopupName.isEmpty());
    // 1500 out of 0 to 2000 gives 0.75.
    EXPECT_DOUBLE_EQ(knob->uiParam->getAutomationValue(0, -1)[0], 0.75);
    // The whole edit is one undo step: one change inside one create and submit pair.
    EXPECT_EQ(brackets(), (ReadOutBoxLines{"create-undo-data", "change-param", "submit-undo-data"}));
    EXPECT_EQ(narrow(knob->getStringAttribute("title")), valueText());
}

TEST_F(CReadOutEditBoxTest, EscapeAndAnEmptyBoxWriteNothing)
{
    // The value before editing, compared once both boxes have closed.
    double const before = knob->uiParam->getAutomationValue(0, -1)[0];
    CReadOut* field = openBox();
    ASSERT_NE(field, nullptr);
    press(field, '3');
    press(field, 0x7F01);
    // The test's renderer leaves dropping the focus to the test.
    ASSERT_EQ(windowData->setFocusedView(renderer, nullptr, false), 0);
    EXPECT_TRUE(knob->editBoxPopupName.isEmpty());

    // A second box on the same knob: its text is cleared with one key, and Enter then commits an
    // empty field.
    field = openBox();
    ASSERT_NE(field, nullptr);
    press(field, 0x7F04); // the selected text goes
    press(field, 0x7F06);
    EXPECT_TRUE(knob->editBoxPopupName.isEmpty());
    EXPECT_DOUBLE_EQ(knob->uiParam->getAutomationValue(0, -1)[0], before);
    // Neither the cancelled box nor the empty one recorded any message.
    EXPECT_EQ(brackets(), ReadOutBoxLines{});
    EXPECT_EQ(narrow(knob->getStringAttribute("title")), valueText());
}

} // namespace
