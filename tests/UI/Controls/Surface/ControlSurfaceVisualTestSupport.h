/*
 * Builds control-surface tests that lay out and draw, on top of the surface fixture. SetUp loads
 * the point-number and hairline templates from memory, fills a palette of flat colours and an
 * image set of solid images, adds the swatch under the window and a probe under the owner.
 * visualSurface makes a surface through makeSurface and then points it at the fixture's images.
 * place lays it out at a rectangle, and queue with colorName turns its draw queue into text a test
 * can compare. The probe counts the surface's "slider-count-changed" events.
 */
#pragma once
// Control surfaces that lay out and draw: a palette of flat colours that
// name themselves, an image set of solid images in the sizes the product's
// "csurface" set has, the colour swatch "cs-color-swatch" beside the
// surface (0 "CSSliderBar", 1 "CSPoint"), templates of the point-number
// label and the hairline view, and the draw queue written out as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Layout/CViewArea.h"

namespace ziqtest {

// Hears "slider-count-changed".
class CCSVisualTestProbe : public ziq::CObject {
public:
    // Registered in SetUp; regEvent binds the event name "count" to _onCount, and visualSurface
    // maps the surface's "slider-count-changed" onto it.
    static constexpr char const* Tag = "test:cs-visual-probe";
    static ziq::CObject* create() { return new CCSVisualTestProbe; }
    static void registerHandlers(ziq::CObjectHandlers& handlers)
    {
        ziq::CObject::registerHandlers(handlers);
        handlers.regEvent("count", &_onCount);
    }
    // Each call adds one to heard and returns 0.
    static long _onCount(ziq::CObject* object)
    {
        ++static_cast<CCSVisualTestProbe*>(object)->heard;
        return 0;
    }
    // Events heard since the probe was built; nothing here resets it.
    int heard = 0;
};

// Twelve names in a fixed order; the order sets each colour's red value in SetUp, and colorName
// searches the same list. Being static, every call returns the same vector.
inline std::vector<char const*> const& csVisualColorNames()
{
    static std::vector<char const*> const names = {
        "Default",      "CSSliderBarPit", "CSSliderBar", "CSSliderBar_Hover", "CSPoint",       "CSPoint_Hover",
        "CSSelectLine", "CSSelectBG",     "CSSegment",   "CSSegmentUnderlay", "CrosshairLine", "GraphCurrentLines"};
    return names;
}

class ControlSurfaceVisualFixture : public ControlSurfaceFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceFixture::SetUp();
        ensureClass(CCSVisualTestProbe::Tag, &CCSVisualTestProbe::create, &CCSVisualTestProbe::registerHandlers);
        DocBytes d;
        d.node({}).children(2);
        // A hidden 20 x 20 overlay view, named by the surfaces' "point-num-tag".
        d.templateLeaf("test:cs-point-num", "ui:view",
                       {{"placement", "overlay"}, {"width", "20"}, {"height", "20"}, {"is-hidden", "true"}});
        d.entry("template", "test:cs-hairlines");
        // The hairline template: an overlay view with two 10-pixel-wide plain views, ruler1 on the
        // left and ruler2 on the right.
        size_t const at = d.beginTemplate("ui:view");
        d.node({{"placement", "overlay"}, {"height", "100%"}}).children(2);
        d.entry("ui:view", "ruler1").leaf({{"placement", "left"}, {"width", "10"}});
        d.entry("ui:view", "ruler2").leaf({{"placement", "right"}, {"width", "10"}});
        d.endTemplate(at);
        // templates keeps the bytes alive while loadXMLData reads them; the resource name is
        // erased once loading returns.
        templates = d.bytes();
        ziq::CString const name("control-surface-visual-support.xml");
        ziq::CResourceReader::MemoryResList[name] = {templates.data(), int(templates.size())};
        EXPECT_EQ(ziq::CObject::SharedObject.get()->loadXMLData(name, true), 0);
        ziq::CResourceReader::MemoryResList.erase(name);

        // Red starts at 10 and rises by 10 per name, so "Default" gets 10, "CSSliderBarPit" 20 and
        // "GraphCurrentLines" 120.
        int red = 10;
        for (char const* c : csVisualColorNames()) {
            addFlat(palette, c, red);
            red += 10;
        }
        static_cast<ziq::CView*>(win)->viewColors->setPalette(&palette);

        // Points 10 x 10 with their variants and overlays; the rubber band's
        // edges; the vertical and the horizontal slider pieces.
        for (int group : {0, 10, 20, 30, 40, 70})
            for (int v = 0; v < 4; ++v)
                putSolidImage(images, group + v, 10, 10);
        putSolidImage(images, 50, 4, 1);
        putSolidImage(images, 60, 1, 4);
        // Each row is a width and a height; 200 + k gets them as written and 100 + k swapped, e.g.
        // k = 3 gives 203 at 600 x 6 and 103 at 6 x 600.
        int const sizes[6][2] = {{16, 20}, {16, 20}, {8, 6}, {600, 6}, {10, 6}, {16, 20}};
        for (int k = 0; k < 6; ++k) {
            putSolidImage(images, 200 + k, sizes[k][0], sizes[k][1]);
            putSolidImage(images, 100 + k, sizes[k][1], sizes[k][0]);
        }

        // The swatch under the window, found by surfaces as "^cs-color-swatch": slot 0 is
        // "CSSliderBar", slot 1 "CSPoint".
        swatch = add(win, "cs-color-swatch", ziq::CColorSwatch::Tag);
        char const* const colors[] = {"CSSliderBar", "CSPoint"};
        for (int i = 0; i < 2; ++i) {
            ziq::CObject* item = add(swatch, ("c" + std::to_string(i)).c_str());
            EXPECT_EQ(item->setAttribute("is-color", "true", false), 0);
            EXPECT_EQ(item->setAttribute("index", i, false), 0);
            EXPECT_EQ(item->setAttribute("color", colors[i], false), 0);
        }
        EXPECT_EQ(swatch->initChilds(), 0);
        // Built under owner, not the window.
        probe = static_cast<CCSVisualTestProbe*>(build(owner, "cs-visual-probe", CCSVisualTestProbe::Tag));
    }

    // A surface with the fixture's images and swatch; `slider` switches on
    // slider mode.
    ziq::CControlSurface* visualSurface(char const* name, bool slider, CSPairs more = {})
    {
        // makeSurface sets its own "placement" and "timer-tag" before these, and `more` follows
        // these, so a key given in `more` is set last.
        CSPairs attrs{{"color-swatch", "^cs-color-swatch"},
                      {"point-num-tag", "test:cs-point-num"},
                      {"hairlines-tag", "test:cs-hairlines"},
                      {"min-max", "^range"},
                      {"is-slider-mode", slider ? "true" : "false"}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        ziq::CControlSurface* cs = makeSurface(name, attrs);
        // Set after makeSurface's init and initAttrs; from here on the surface points at the
        // fixture's solid images.
        cs->imageSet = &images;
        // Each "slider-count-changed" from this surface reaches the probe as "count", raising
        // heard by one.
        probe->listenObject(cs->getFullName(), "slider-count-changed", "count");
        return cs;
    }

    // The product's slider layer: one horizontal point, y fixed, at x.
    static CSPairs sliderLayer(char const* count = "1")
    {
        return {{"point-count", count}, {"is-balanced", "true"}, {"is-fixed-y", "true"},
                {"kind", "point"},      {"color", "0"},          {"is-editable", "true"}};
    }

    // The view placed at `rect` (window pixels) and the window laid out.
    long place(ziq::CControlSurface* cs, ziq::CRectangle const& rect)
    {
        // Truncated to int: a rect at x = 8.6, y = 20 gives "L8 T20".
        std::string const border = "L" + std::to_string(int(rect.x)) + " T" + std::to_string(int(rect.y));
        EXPECT_EQ(cs->setAttribute("outer-border", border.c_str(), true), 0);
        EXPECT_EQ(cs->setAttribute("width", rect.width, true), 0);
        EXPECT_EQ(cs->setAttribute("height", rect.height, true), 0);
        // One layout pass; its error code is returned, and the surface's total rect must then
        // equal `rect` exactly.
        long const err = static_cast<ziq::CView*>(win)->updateDelayedOperations();
        ziq::CRectangle const& t = cs->viewArea->totalRect;
        EXPECT_TRUE(t.x == rect.x && t.y == rect.y && t.width == rect.width && t.height == rect.height);
        return err;
    }

    std::string colorName(ziq::CColor const* c) const
    {
        // Null gives "none"; each name is looked up and compared by pointer, so a colour not from
        // this palette gives "?".
        if (!c)
            return "none";
        for (char const* n : csVisualColorNames())
            if (palette.findColor(n, 0.0) == c)
                return n;
        return "?";
    }

    // The queue, one item a line: "img 202 @8,20 main 1.00 CSSliderBarPit".
    std::vector<std::string> queue(ziq::CControlSurface* cs) const
    {
        std::vector<std::string> out;
        // The main clip region is checked first; a region matching slider bar s prints as "bar<s>"
        // unless it is 0, and any other index as "r<index>".
        auto clip = [cs](int c) {
            if (c == cs->totalClipRegionIndex)
                return std::string("main");
            for (int s = 0; s < ziq::CControlSurface::MaxSliders; ++s)
                if (c != 0 && c == cs->sliderBars[s].clipRegion)
                    return "bar" + std::to_string(s);
            return "r" + std::to_string(c);
        };
        // snprintf cuts a line at 159 characters.
        char buf[160];
        for (int i = 0; i < cs->drawQueue.getItemCount(); ++i) {
            auto const& item = cs->drawQueue[i];
            // Type 0 is an image: number, position, clip, opacity to three decimals, its first
            // colour or "none", and " tx" / " ty" when tiled.
            if (item.type == 0) {
                std::snprintf(buf, sizeof buf, "img %d @%d,%d %s %.3f %s%s%s", item.imageIndex, item.position.x,
                              item.position.y, clip(item.clipRegion).c_str(), item.opacity,
                              colorName(item.colors.getItemCount() ? item.colors[0] : nullptr).c_str(),
                              item.isTiledX ? " tx" : "", item.isTiledY ? " ty" : "");
            } else if (item.type == 1) {
                // Type 1 is a rectangle; every other type prints as a line with its point count.
                std::snprintf(buf, sizeof buf, "rect %s %s", clip(item.clipRegion).c_str(),
                              colorName(item.color).c_str());
            } else {
                std::snprintf(buf, sizeof buf, "line %d pts %s", item.points.getSize(), colorName(item.color).c_str());
            }
            out.push_back(buf);
        }
        return out;
    }

    // Holds the template document's bytes during the load in SetUp.
    std::vector<uint8_t> templates;
    // Filled in SetUp and set on the window's view colours.
    ziq::CPalette palette;
    ziq::CImageSet images;
    ziq::CObject* swatch = nullptr;
    CCSVisualTestProbe* probe = nullptr;
};

} // namespace ziqtest
