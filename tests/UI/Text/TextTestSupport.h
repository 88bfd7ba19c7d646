#pragma once
// Fixtures of the text tests: a generated monospace typeface in five styles
// ("font.mono"), a small image set "is.button", and an owner that records
// the redraws and recompactions the text asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "Core/FileTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Graphics/CFont.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/ResourceTestSupport.h"
#include "UI/Text/CTextOwner.h"
#include "UI/Text/CTextWrapper.h"

namespace ziqtest {

// Every style is monospace; the superscript is narrower. Ascent 11,
// descent 3, leading 2: base height 14, cap height 9 at scale 1.
constexpr double GlyphAdvance = 10.0;
constexpr double SupAdvance = 6.0;

inline std::string monoFontBytes(double advance)
{
    ziq::CFont font;
    font.ascent = 11;
    font.descent = 3;
    font.internalLeading = 2;
    for (int code = 32; code < 127; ++code) {
        auto* image = new ziq::CImage;
        Raster32 r(6, 9, 0, 255);
        image->addLayer().compile(0, r.bytes.data(), r.width, r.height, 32, 0, -9, 0, 0, advance, 1, 0.0);
        font.putImage(code, image);
    }
    return storedSet(font);
}

// One layer of w x h, laid out at that size.
inline ziq::CImage* blockImage(int w, int h)
{
    auto* image = new ziq::CImage;
    Raster32 r(w, h, 200, 255);
    image->addLayer().compile(0, r.bytes.data(), w, h, 32, 0, 0, 0, 0, 0.0, 2, 0.0);
    return image;
}

// "is.button": image 0 (12 x 12) first, "HR" a 30 x 4 rule, "Arrow" 8 x 20
// (taller than a line), "Dot" 5 x 5.
inline std::string buttonSetBytes()
{
    ziq::CImageSet set;
    set.setRange("", 0, 0);
    set.setRange("HR", 1, 1);
    set.setRange("Arrow", 2, 2);
    set.setRange("Dot", 3, 3);
    set.putImage(0, blockImage(12, 12));
    set.putImage(1, blockImage(30, 4));
    set.putImage(2, blockImage(8, 20));
    set.putImage(3, blockImage(5, 5));
    return storedSet(set);
}

inline ziq::CObject* addTextTestChild(ziq::CObject* parent, char const* name, char const* tag = "core:object")
{
    ziq::CObject* child = nullptr;
    EXPECT_EQ(parent->addChild(child, tag, name, false), 0);
    return child;
}

// The five styles of the shared root's "font.<name>", each its own font so
// glyphs tell the style; loaded at the UI scale in force.
inline ziq::CFontObject* loadMonoFont(char const* name = "mono")
{
    ziq::CObject* shared = ziq::CObject::SharedObject.get();
    ziq::CObject* fonts = shared->findObjectInternal("font");
    if (!fonts)
        fonts = addTextTestChild(shared, "font");
    auto* object = static_cast<ziq::CFontObject*>(addTextTestChild(fonts, name, ziq::CFontObject::Tag));
    for (char const* style : {"regular", "bold", "italic", "bold-italic", "superscript"}) {
        ziq::CObject* child = addTextTestChild(object, style);
        EXPECT_EQ(child->setAttribute("is-font-style", "true", true), 0);
        EXPECT_EQ(child->setAttribute(
                      "file", std::string(style) == "superscript" ? "test:mono-sup.fnt" : "test:mono.fnt", true),
                  0);
    }
    EXPECT_EQ(object->init(), 0);
    EXPECT_EQ(object->initAttrs(), 0);
    EXPECT_EQ(object->initChilds(), 0);
    return object;
}

// The font classes and data, "font.mono" and "is.button" under the shared
// root; the font object is returned.
inline ziq::CFontObject* addTextResources()
{
    ensureClassRegistered(ziq::CFontObject::Tag, &ziq::CFontObject::create, &ziq::CObject::registerHandlers);
    ensureClassRegistered(ziq::CImageSetObject::Tag, &ziq::CImageSetObject::create,
                          &ziq::CImageSetObject::registerHandlers);
    embedResource("test:mono.fnt", monoFontBytes(GlyphAdvance));
    embedResource("test:mono-sup.fnt", monoFontBytes(SupAdvance));
    embedResource("test:button.is", buttonSetBytes());
    ziq::CFontObject* font = loadMonoFont();
    ziq::CObject* shared = ziq::CObject::SharedObject.get();
    ziq::CObject* set = addTextTestChild(addTextTestChild(shared, "is"), "button", ziq::CImageSetObject::Tag);
    EXPECT_EQ(set->init(), 0);
    EXPECT_EQ(set->initAttrs(), 0);
    EXPECT_EQ(set->initChilds(), 0);
    EXPECT_EQ(set->setAttribute("file", "test:button.is", true), 0);
    return font;
}

class CRecordingTextOwner : public ziq::CTextOwner {
public:
    std::vector<ziq::CRectangle> redraws;
    int recompacts = 0;
    int wholeRedraws = 0;

    void redrawTextArea(ziq::CRectangle const& area) override { redraws.push_back(area); }
    void recompactTextArea() override { ++recompacts; }
    void redrawWholeView() override { ++wholeRedraws; }
};

class TextFixture : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        keptScale = ziq::LocalSettings.uiScale;
        ziq::LocalSettings.uiScale = 1.0;
        fontObject = addTextResources();
    }

    void TearDown() override
    {
        ziq::LocalSettings.uiScale = keptScale;
        TreeFixture::TearDown();
    }

    // The five styles, each its own font so glyphs tell the style; loaded
    // at the UI scale in force.
    ziq::CFontObject* loadFont(char const* name = "mono") { return loadMonoFont(name); }

    // A glyph of one style, to tell which font laid a character out.
    ziq::CImage* glyph(int slot, int code) const { return fontObject->getFont(slot)->getImage(code); }
    static ziq::CImage* buttonImage(int number)
    {
        auto* set =
            static_cast<ziq::CImageSetObject*>(ziq::CObject::SharedObject.get()->findObjectInternal("is.button"));
        return set->getImageSet()->getImage(number);
    }

    ziq::CFontObject* fontObject = nullptr;
    CRecordingTextOwner owner;

private:
    double keptScale = 0.0;
};

} // namespace ziqtest
