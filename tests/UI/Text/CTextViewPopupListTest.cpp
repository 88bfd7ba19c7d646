// The product's popup list window end to end on the headless desktop: the
// template "ui:window-app-popup-list" of the editor document, compiled as
// the build compiles it, opened over a computed list of three levels; a
// choice in a sub-list reaches the object that opened the first list, and
// every popup closes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Objects/CAttrDoubler.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "UI/Controls/Display/CFrame.h"
#include "UI/Controls/Scrollers/ScrollerFrameTestSupport.h"
#include "UI/Params/DynListTestSupport.h"
#include "UI/RendererTestSupport.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextTestSupport.h"
#include "UI/WindowGroupTestSupport.h"
#include "ziqdoc/DocCompiler.h"

namespace ziqtest {
namespace {

using Lines = std::vector<std::string>;

// A view that opens popup lists and logs the results it gets.
class CPopupListTestOpener : public ziq::CView {
public:
    // The class name under which the opener is registered and then built inside the main window.
    static constexpr char const* Tag = "test:popup-list-opener";
    static ziq::CObject* create() { return new CPopupListTestOpener; }
    long onPopupResult(ziq::CAttributeMap& params) override
    {
        // Builds one line "list-id=… index=… text=…" in that fixed key order, so tests compare
        // whole strings.
        std::string line;
        for (char const* key : {"list-id", "index", "text"})
            line += std::string(line.empty() ? "" : " ") + key + "=" + narrow(params[key].getString());
        results.push_back(line);
        // The base handling still runs after the result is logged.
        return ziq::CView::onPopupResult(params);
    }
    // The lines in the order the results arrived.
    Lines results;
};

// The template as the product's editor document writes it, in a document
// of its own.
std::vector<unsigned char> popupListTestTemplate()
{
    // The path is resolved against the test data folder and the whole file is read into memory.
    std::ifstream in(testDataPath("../../Sources/plugins/Quendralux/UserInterface.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string const xml = text.str();
    // The end tag is searched only from the start of this template, so an earlier template's end
    // is never taken.
    size_t const start = xml.find("<template name=\"ui:window-app-popup-list\">");
    size_t const end = xml.find("</template>", start);
    // A missing file or template yields empty bytes, and the setup's check for the template then
    // fails.
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no popup list template in the editor document";
        return {};
    }
    // "</template>" is 11 characters, so the substring keeps the closing tag; wrapping it in
    // "core:object" lets the template compile as a document of its own.
    std::string const doc = "<core:object>" + xml.substr(start, end + 11 - start) + "</core:object>";
    std::vector<unsigned char> bytes;
    std::string error;
    // The compiler's message is attached to the failure; the bytes are returned either way.
    EXPECT_TRUE(ziqdoc::compileDocument(doc, bytes, error)) << error;
    return bytes;
}

class CTextViewPopupListTest : public WindowGroupFixture {
protected:
    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        // The list test sets the scale to 2, so it is set back to 1 here before any window is
        // placed.
        ziq::LocalSettings.uiScale = 1.0;
        ensureClass(ziq::CTextView::Tag, &ziq::CTextView::create, &ziq::CTextView::registerHandlers);
        // The window is a frame that paints its whole area.
        ensureClass(ziq::CFrame::Tag, &ziq::CFrame::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CWindowRenderer::Tag, &ziq::CWindowRenderer::create, &ziq::CWindowRenderer::registerHandlers);
        ensureClass(CPopupCycleRoot::Tag, &CPopupCycleRoot::create, &ziq::CView::registerHandlers);
        ensureClass(CPopupListTestOpener::Tag, &CPopupListTestOpener::create, &ziq::CView::registerHandlers);
        ensureClass(CDynListTestProvider::Tag, &CDynListTestProvider::create, &ziq::CObject::registerHandlers);
        addTextResources();
        loadMonoFont("base");
        // The window's frame draws from "shared::is.frame".
        ziq::CObject* frames = addTextTestChild(ziq::CObject::SharedObject.get()->findObjectInternal("is"), "frame",
                                                ziq::CImageSetObject::Tag);
        // The image set is initialised in the usual order before its file is given.
        ASSERT_EQ(frames->init(), 0);
        ASSERT_EQ(frames->initAttrs(), 0);
        ASSERT_EQ(frames->initChilds(), 0);
        ASSERT_EQ(frames->setAttribute("file", "test:button.is", true), 0);
        // The list's scroll bar: its classes and its image set.
        loadScrollerFrame(ui, scrollerDocument);
        ensureClass(ziq::CAttrDoubler::Tag, &ziq::CAttrDoubler::create, &ziq::CAttrDoubler::registerHandlers);
        // The compiled template is loaded into "ui", and the template check confirms the lookup by
        // name works.
        document = popupListTestTemplate();
        CStreamOnlyReader reader(document.data(), int(document.size()));
        ASSERT_EQ(ui->loadXMLDataFrom(reader, false), 0);
        ASSERT_NE(ui->findTemplate("ui:window-app-popup-list"), nullptr);

        // The headless backend starts with no windows, so the final count sees only this test's
        // windows.
        ziq::CPlatHeadlessWindowBackend::instance().reset();
        mainRoot = static_cast<ziq::CView*>(add(ui, "main", CPopupCycleRoot::Tag));
        for (auto const& [key, value] : Attrs{{"is-root-view", "true"},
                                              {"width", "300"},
                                              {"height", "200"},
                                              {"window-alignment", "bottom"},
                                              {"window-x", "100"},
                                              {"window-y", "100"}})
            EXPECT_EQ(mainRoot->setAttribute(key, value, false), 0);
        // The root is initialised before its child is added; its children are initialised only
        // once the opener exists.
        EXPECT_EQ(mainRoot->init(), 0);
        EXPECT_EQ(mainRoot->initAttrs(), 0);
        opener = static_cast<CPopupListTestOpener*>(view(mainRoot, "presets",
                                                         {{"placement", "top"}, {"width", "full"}, {"height", "24"}},
                                                         nullptr, CPopupListTestOpener::Tag));
        // As the quick preset button: every level reports to it.
        EXPECT_EQ(opener->setAttributeLiteral("original-opener", opener->getFullName(), false), 0);
        long const err = mainRoot->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        lists = static_cast<CDynListTestProvider*>(build(ui, "lists", CDynListTestProvider::Tag));
        // Three levels: "Rooms" in list 0 leads to list 1, whose "Studios" leads to list 2.
        lists->lists[0] = {{"Halls"}, {"Rooms", -1, false, 1}};
        lists->lists[1] = {{"Small room"}, {"Studios", -1, false, 2}};
        lists->lists[2] = {{"Studio A"}};
        take();
    }

    // The list of the popup window `name` under `owner`, once it is open.
    ziq::CTextView* popupList(ziq::CObject* owner, char const* name)
    {
        // Each popup window is a child of whatever opened it, "popup-1" under the opener and
        // "popup-2" under the first list, with the list inside as ".list"; null means it is not
        // open yet.
        ziq::CObject* popup = owner->findObject(ziq::CString(".") + name);
        return popup ? dynamic_cast<ziq::CTextView*>(popup->findObject(".list")) : nullptr;
    }

    static long clickItem(ziq::CTextView* list, int row)
    {
        for (char const* event : {"mouse-press", "mouse-release"}) {
            ziq::CAttributeMap params;
            params["x"] = 2.0;
            // Rows are 14 pixels high, so row 1 is pressed at y 21, its middle.
            params["y"] = row * 14.0 + 7.0;
            if (long err = list->runEvent(event, params))
                return err;
        }
        return 0;
    }

    static Lines texts(ziq::CTextView* v)
    {
        Lines out;
        // The editor is updated first so the paragraphs reflect the current source.
        v->editor->update();
        for (int i = 0; i < v->editor->getParagraphCount(); ++i)
            out.push_back(narrow(v->editor->getParagraph(i)->text));
        return out;
    }

    std::vector<unsigned char> scrollerDocument;
    std::vector<unsigned char> document;
    ziq::CView* mainRoot = nullptr;
    CPopupListTestOpener* opener = nullptr;
    CDynListTestProvider* lists = nullptr;
};

TEST_F(CTextViewPopupListTest, ASubListChoiceReachesTheFirstOpenerAndEveryPopupCloses)
{
    ziq::CAttributeMap params;
    params["popup-tag"] = "ui:window-app-popup-list";
    params["popup-text-source"] = lists->getFullName();
    // With no parent list the first window shows list 0, which the text check below confirms.
    params["popup-dynamic-list-parent-id"] = -1;
    params["popup-dynamic-list-parent-item"] = 0;
    long const opened = opener->runEvent("popup-toggle", params);
    ASSERT_EQ(opened, 0) << firstLineOf(opened);
    // Half a second of the loop lets the window open before it is looked up.
    runLoopFor(0.5);
    ziq::CTextView* first = popupList(opener, "popup-1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(texts(first), Lines({"Halls", "Rooms"}));

    // An item with a sub-list opens it beside the item.
    ASSERT_EQ(clickItem(first, 1), 0);
    runLoopFor(0.5);
    ziq::CTextView* second = popupList(first, "popup-2");
    ASSERT_NE(second, nullptr);
    // The second window shows list 1, the sub-list of "Rooms".
    EXPECT_EQ(second->dynListId, 1);
    // The sub-list's window names the first opener for its results.
    EXPECT_EQ(narrow(second->getParent()->getStringAttribute("original-opener")), narrow(opener->getFullName()));
    EXPECT_EQ(narrow(second->getStringAttribute("result-target-redirect-attr")), "original-opener");
    EXPECT_EQ(texts(second), Lines({"Small room", "Studios"}));
    // Opening a sub-list sends no result to the opener.
    EXPECT_TRUE(opener->results.empty());

    ASSERT_EQ(clickItem(second, 0), 0);
    // The sub-list's choice arrives at the first opener with list id 1 and its own row and text.
    EXPECT_EQ(opener->results, Lines({"list-id=1 index=0 text=Small room"}));
    runLoopFor(1.0);
    EXPECT_EQ(opener->findObject(".popup-1"), nullptr);
    EXPECT_EQ(group->getPopupWindow(), nullptr);
    // Only the main window is left once both popups have closed.
    EXPECT_EQ(ziq::CPlatHeadlessWindowBackend::instance().getWindows().size(), 1u);
}

} // namespace
} // namespace ziqtest
