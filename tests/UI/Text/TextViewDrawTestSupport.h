#pragma once
// Text views in windows drawn by sector or by the renderer: the monospace
// font "shared::font.mono" of the text tests, the image set "is.button", and
// the palette "Green", whose flat colours name themselves by their red value.
#include <gtest/gtest.h>

#include <string>

#include "Core/FileTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextTestSupport.h"

namespace ziqtest {

// Red values of the palette's colours.
enum TextViewDrawRed : int {
    RedDefault = 9,
    RedDisabled = 200,
    RedDisabledText = 210,
    RedHoverRow = 30,
    RedMark = 150,
    RedSelectRow = 60,
    RedSelectText = 90,
    RedText = 120,
    RedText1 = 130,
};

class TextViewDrawFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(ziq::CTextView::Tag, &ziq::CTextView::create, &ziq::CTextView::registerHandlers);
        ensureClass(ziq::CTextView::ParagraphTag, &ziq::CObject::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CTextView::BreakTag, &ziq::CObject::create, &ziq::CObject::registerHandlers);
        addTextResources();
        addGreenPalette();
        root = windowRoot("tv", {{"palette", "Green"}, {"width", "400"}, {"height", "300"}});
    }

    void addGreenPalette()
    {
        ziq::CObject* sharedRoot = ziq::CObject::SharedObject.get();
        std::string const path = dir.path("Green.pal");
        LEBytes bytes;
        bytes.u32(1).u32(9);
        for (auto const& [name, red] : {std::pair<char const*, int>{"Default", RedDefault},
                                        {"Disabled", RedDisabled},
                                        {"DisabledText", RedDisabledText},
                                        {"HoverRow", RedHoverRow},
                                        {"Mark", RedMark},
                                        {"SelectRow", RedSelectRow},
                                        {"SelectText", RedSelectText},
                                        {"Text", RedText},
                                        {"Text1", RedText1}})
            bytes.str(name).flatColor(1.0, red, 0, 0);
        writeFile(path, bytes.u32(0).s);
        ziq::CObject* green = build(sharedRoot->findObjectInternal("pal"), "Green", ziq::CPaletteObject::Tag);
        EXPECT_EQ(green->setAttribute("file", path.c_str(), true), 0);
    }

    // A text view in the monospace font, left-aligned, read-only, in "Text"
    // (names with a leading "/" skip the view's base colour name).
    ziq::CTextView* textView(char const* name, Attrs attrs, ziq::CObject* parent = nullptr)
    {
        Attrs const base{{"font-name", "shared::font.mono"},
                         {"text-color", "/Text"},
                         {"text-color1", "/Text1"},
                         {"is-read-only", "true"},
                         {"text-alignment", "left"}};
        attrs.insert(attrs.begin(), base.begin(), base.end());
        return control<ziq::CTextView>(ziq::CTextView::Tag, name, attrs, parent);
    }

    // Red of window pixel (x, y) in a sector drawn by `drawn`; -1 outside it.
    static int redAt(SectorFixture const& s, int x, int y)
    {
        int const sx = x - s.sector.area.x, sy = y - s.sector.area.y;
        if (sx < 0 || sy < 0 || sx >= s.sector.area.width || sy >= s.sector.area.height)
            return -1;
        return s.bitmap.getPixel(sx, sy)[0];
    }
    // How many pixels of window rectangle (x, y, w, h) have that red.
    static int countRed(SectorFixture const& s, int x, int y, int w, int h, int red)
    {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                n += redAt(s, i, j) == red;
        return n;
    }
};

} // namespace ziqtest
