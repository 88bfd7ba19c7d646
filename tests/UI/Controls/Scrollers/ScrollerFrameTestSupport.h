#pragma once
// The product's vertical scroll bar frame, "ui:scroller-v" of the editor
// document compiled as the build compiles it, beside a stand-in list: a
// scrollable view whose content is `rows` rows of 14 pixels. The frame's
// image set "shared::is.scroller" is a stand-in with the product's ranges.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/Streams/CResourceReader.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Display/CPicture.h"
#include "UI/Controls/Scrollers/CScrollerBar.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/ResourceTestSupport.h"
#include "UI/Text/TextTestSupport.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "ziqdoc/DocCompiler.h"

namespace ziqtest {

// Rows of the stand-in list, in pixels.
constexpr int ScrollerFrameRowHeight = 14;

// The image set with the product's ranges: the track 12 x 40, the bar's
// five images 10 wide (middle 4, caps 6, grips 5), the arrows 12 x 12.
inline std::string scrollerFrameSetBytes()
{
    ziq::CImageSet set;
    set.setRange("VBase", 0, 0);
    set.setRange("VBar", 1, 5);
    set.setRange("VButtonNext", 6, 6);
    set.setRange("VButtonPrev", 7, 7);
    set.setRange("VButtonNextPushed", 8, 8);
    set.setRange("VButtonPrevPushed", 9, 9);
    set.putImage(0, blockImage(12, 40));
    int const along[5] = {4, 6, 6, 5, 5};
    for (int i = 0; i < 5; ++i)
        set.putImage(1 + i, blockImage(10, along[i]));
    for (int i = 6; i < 10; ++i)
        set.putImage(i, blockImage(12, 12));
    return storedSet(set);
}

// The classes of the frame, its image set under the shared root, and the
// template loaded into `owner`; the compiled bytes must outlive the tree.
inline void loadScrollerFrame(ziq::CObject* owner, std::vector<unsigned char>& bytes)
{
    ensureClassRegistered(ziq::CScrollerBar::Tag, &ziq::CScrollerBar::create, &ziq::CScrollerBar::registerHandlers);
    ensureClassRegistered(ziq::CPicture::Tag, &ziq::CPicture::create, &ziq::CView::registerHandlers);
    ensureClassRegistered("ui:button-base", &ziq::CButton::create, &ziq::CButton::registerHandlers);
    ensureClassRegistered(ziq::CViewState::Tag, &ziq::CViewState::create, &ziq::CObject::registerHandlers);
    ensureClassRegistered(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
    ensureClassRegistered("ui:param-data", &ziq::CObject::create, &ziq::CObject::registerHandlers);
    ensureClassRegistered(ziq::CImageSetObject::Tag, &ziq::CImageSetObject::create,
                          &ziq::CImageSetObject::registerHandlers);

    embedResource("test:scroller.is", scrollerFrameSetBytes());
    ziq::CObject* shared = ziq::CObject::SharedObject.get();
    ziq::CObject* is = shared->findObject(".is");
    if (!is)
        is = addTextTestChild(shared, "is");
    ziq::CObject* set = addTextTestChild(is, "scroller", ziq::CImageSetObject::Tag);
    EXPECT_EQ(set->init(), 0);
    EXPECT_EQ(set->initAttrs(), 0);
    EXPECT_EQ(set->initChilds(), 0);
    EXPECT_EQ(set->setAttribute("file", "test:scroller.is", true), 0);

    std::ifstream in(testDataPath("../../Sources/plugins/Quendralux/UserInterface.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string const xml = text.str();
    size_t const start = xml.find("<template name=\"ui:scroller-v\">");
    size_t const end = xml.find("</template>", start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no vertical scroller template in the editor document";
        return;
    }
    std::string const doc = "<core:object>" + xml.substr(start, end + 11 - start) + "</core:object>";
    std::string error;
    EXPECT_TRUE(ziqdoc::compileDocument(doc, bytes, error)) << error;
    CStreamOnlyReader reader(bytes.data(), int(bytes.size()));
    EXPECT_EQ(owner->loadXMLDataFrom(reader, false), 0);
    EXPECT_NE(owner->findTemplate("ui:scroller-v"), nullptr);
}

// The stand-in list filling `root`, its frame made from the template while
// the list loads; the list is left for the root's loading to finish.
inline ziq::CView* scrollerFrameList(ziq::CObject* root, int rows)
{
    ziq::CObject* made = nullptr;
    EXPECT_EQ(root->addChild(made, ziq::CView::Tag, "list", false), 0);
    auto* list = static_cast<ziq::CView*>(made);
    for (auto const& [key, value] : std::vector<std::pair<char const*, char const*>>{{"placement", "full"},
                                                                                     {"width", "full"},
                                                                                     {"height", "full"},
                                                                                     {"is-scrollable", "true"},
                                                                                     {"is-auto-ratio", "true"}})
        EXPECT_EQ(list->setAttribute(key, value, false), 0);
    EXPECT_EQ(list->init(), 0);
    EXPECT_EQ(list->initAttrs(), 0);
    list->viewArea->setCompactSizeY(rows * ScrollerFrameRowHeight);
    ziq::CView* frame = nullptr;
    long const err = list->createChild(frame, "ui:scroller-v", "scroller-v", true, nullptr, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(list->initChilds(), 0);
    return list;
}

} // namespace ziqtest
