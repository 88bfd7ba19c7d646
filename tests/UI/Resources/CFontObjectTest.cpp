/*
 * Tests a font object whose children name styles: a child flagged "true" loads its file into a
 * fixed slot, and other children are skipped. The fixture embeds two small fonts, adds the object
 * "font.base" under the shared tree, and lets each test add style children before finish runs
 * init, initAttrs and initChilds in that order. Load errors name the object. Under a start-up
 * CDeferredLoad scope, style names are checked at once while the files are read at first use.
 */
#include "UI/Resources/CFontObject.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/App/CDeferredLoad.h"
#include "Core/FileTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Resources/ResourceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A stored font with the given metrics and one image at code 65, returned as the bytes storedSet
// makes of it so embedResource can register them.
std::string fontBytes(int ascent, int descent, int leading)
{
    CFont font;
    font.ascent = ascent;
    font.descent = descent;
    font.internalLeading = leading;
    font.putImage(65, makeImage(0, 11, 12, 255, {0.8, 1.0, 1.25}));
    return storedSet(font);
}

class FontObject : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CFontObject::Tag, &CFontObject::create, &CObject::registerHandlers);
        embedResource("test:regular.fnt", fontBytes(14, 3, 3));
        embedResource("test:bold.fnt", fontBytes(10, 3, 2));
        fonts = add(shared, "font");
        font = static_cast<CFontObject*>(add(fonts, "base", CFontObject::Tag));
    }

    // A style child as the shared document declares one; a null flag leaves
    // "is-font-style" out.
    void style(char const* name, char const* flag, char const* file)
    {
        CObject* child = add(font, name);
        if (flag) {
            EXPECT_EQ(child->setAttribute("is-font-style", flag, true), 0);
        }
        EXPECT_EQ(child->setAttribute("file", file, true), 0);
    }

    long finish()
    {
        EXPECT_EQ(font->init(), 0);
        EXPECT_EQ(font->initAttrs(), 0);
        // The initChilds code is returned rather than checked, so tests can read the errors it
        // reports.
        return font->initChilds();
    }

    CObject* fonts = nullptr;
    CFontObject* font = nullptr;
};

TEST_F(FontObject, StylesFillTheirSlots)
{
    style("regular", "true", "test:regular.fnt");
    style("bold", "true", "test:bold.fnt");
    style("italic", nullptr, "test:missing.fnt"); // no flag: skipped
    style("superscript", "false", "test:missing.fnt");
    ASSERT_EQ(finish(), 0);
    // Regular lands in slot 3 and Bold in slot 0, as the ascents below show. The unflagged child
    // and the "false" child never try to read their missing files, since finish succeeds.
    EXPECT_NE(font->getFont(CFontObject::Bold), nullptr);
    EXPECT_NE(font->getFont(CFontObject::Regular), nullptr);
    for (int slot : {1, 2, 4})
        EXPECT_EQ(font->getFont(slot), nullptr) << slot;
    EXPECT_EQ(font->getFont(3)->ascent, 14);
    EXPECT_EQ(font->getFont(0)->ascent, 10);
    ASSERT_NE(font->getFont(3)->getImage(65), nullptr);
    // Ascents 14 and 10, descents 3 at 1.25: 17.5 and 3.75 rounded.
    EXPECT_EQ(font->getLineHeight(1.25), 22);
    // At 1.0 the sum is 14 + 3 = 17, so the internal leading of 3 is not counted.
    EXPECT_EQ(font->getLineHeight(1.0), 17);
}

TEST_F(FontObject, StyleNamesAreExact)
{
    style("regular", "true", "test:regular.fnt");
    style("Bold", "true", "test:bold.fnt");
    style("bold", "true", "test:bold.fnt");
    // The first line is the message and the next names the object. initChilds stops at the first
    // unknown name, so the "bold" child after it stays unloaded.
    auto lines = errorLines(finish());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unknown font style 'Bold'.");
    EXPECT_NE(lines[1].find("font.base"), std::string::npos) << lines[1];
    EXPECT_NE(font->getFont(CFontObject::Regular), nullptr);
    EXPECT_EQ(font->getFont(CFontObject::Bold), nullptr); // no further children
}

TEST_F(FontObject, FailedLoadNamesTheObject)
{
    style("regular", "true", "test:missing.fnt");
    auto lines = errorLines(finish());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("font.base"), std::string::npos) << lines.back();
}

// At the start-up the styles are checked at once and their fonts read at the
// first use.
TEST_F(FontObject, StartUpFontsAreReadAtFirstUse)
{
    style("regular", "true", "test:late-regular.fnt"); // not embedded yet
    {
        CDeferredLoad::CScope startUp;
        // Succeeds although the file is not embedded yet, because inside the scope the file is
        // read later.
        ASSERT_EQ(finish(), 0);
    }
    embedResource("test:late-regular.fnt", fontBytes(12, 4, 1));
    // The line height reads the font embedded after the scope: ascent 12 plus descent 4 is 16.
    EXPECT_EQ(font->getLineHeight(1.0), 16);
    ASSERT_NE(font->getFont(CFontObject::Regular), nullptr);
    EXPECT_EQ(font->getFont(CFontObject::Regular)->ascent, 12);

    auto* other = static_cast<CFontObject*>(add(fonts, "other", CFontObject::Tag));
    EXPECT_EQ(add(other, "Bold")->setAttribute("is-font-style", "true", true), 0);
    // An unknown style is still reported inside a start-up scope, since style names are checked at
    // once.
    CDeferredLoad::CScope startUp;
    EXPECT_EQ(other->init(), 0);
    EXPECT_EQ(other->initAttrs(), 0);
    auto lines = errorLines(other->initChilds());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unknown font style 'Bold'.");
}

} // namespace
