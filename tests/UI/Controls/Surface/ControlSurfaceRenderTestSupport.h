/*
 * Sets up headless tests that draw control surfaces, on top of the controls fixture. SetUp
 * registers the classes, loads the shared image sets, brushes, "Default" palette and range from
 * the graphics folder, then loads a small in-memory document of templates. The helpers build a
 * test's tree in order: surfaceIn runs only init and initAttrs, layerIn adds the layer and then
 * runs the surface's initChilds, and settleLayout comes last.
 */
#pragma once
// Control surfaces in headless windows, drawn by the window renderer with
// the product's graphic data: the "csurface" and "ruler" image sets, the
// brushes and the "Default" palette as the build generates them, the timer
// template, and a hairline template like the product's, whose two rulers
// rule a range of 0 to 1 ("shared::cs-range").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CTimer.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Controls/Rulers/CRuler.h"
#include "UI/Controls/Surface/CControlSurfaceLayer.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CMinMax.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace ziqtest {

class ControlSurfaceRenderFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(ziq::CControlSurface::Tag, &ziq::CControlSurface::create,
                    &ziq::CControlSurfaceEvents::registerHandlers);
        ensureClass(ziq::CControlSurfaceLayer::Tag, &ziq::CControlSurfaceLayer::create,
                    &ziq::CControlSurfaceLayer::registerHandlers);
        ensureClass(ziq::CColorSwatch::Tag, &ziq::CColorSwatch::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CImageSetObject::Tag, &ziq::CImageSetObject::create, &ziq::CImageSetObject::registerHandlers);
        ensureClass(ziq::CBrushSetObject::Tag, &ziq::CBrushSetObject::create, &ziq::CBrushSetObject::registerHandlers);
        ensureClass(ziq::CRuler::Tag, &ziq::CRuler::create, &ziq::CRuler::registerHandlers);
        ensureClass(ziq::CMinMax::Tag, &ziq::CMinMax::create, &ziq::CMinMax::registerHandlers);
        useManualLoopClock();
        ziq::CObject* shared = ziq::CObject::SharedObject.get();
        ziq::CObject* is = add(shared, "is");
        // Each set becomes shared::is.<set>, read from <ZIQ_GFX_DIR>/Imagesets/<set>.is; e.g.
        // "ruler" reads .../Imagesets/ruler.is, the "image-set" both rulers below name, and
        // "csurface" is the one surfaceIn names.
        for (char const* set : {"csurface", "ruler"}) {
            ziq::CObject* o = add(is, set, ziq::CImageSetObject::Tag);
            std::string const file = std::string(ZIQ_GFX_DIR) + "/Imagesets/" + set + ".is";
            EXPECT_EQ(o->setAttribute("file", file.c_str(), true), 0);
        }
        // Surfaces reach this as shared::bs.brushes.
        ziq::CObject* brushes = add(add(shared, "bs"), "brushes", ziq::CBrushSetObject::Tag);
        EXPECT_EQ(brushes->setAttribute("file", ZIQ_GFX_DIR "/Brushes/brushes.bs", true), 0);
        // The palette container is looked up rather than added, and "Default" is built under it.
        ziq::CObject* pal = shared->findObject(".pal");
        ziq::CObject* def = build(pal, "Default", ziq::CPaletteObject::Tag);
        EXPECT_EQ(def->setAttribute("file", ZIQ_GFX_DIR "/Palettes/Default.pal", true), 0);
        // The range every ruler and surface here names as "shared::cs-range": attributes set with
        // the deferred flag, then init, initAttrs and initChilds.
        ziq::CObject* range = add(shared, "cs-range", ziq::CMinMax::Tag);
        EXPECT_EQ(range->setAttribute("min", "0", false), 0);
        EXPECT_EQ(range->setAttribute("max", "1", false), 0);
        EXPECT_EQ(range->init(), 0);
        EXPECT_EQ(range->initAttrs(), 0);
        EXPECT_EQ(range->initChilds(), 0);

        // Root node with two children: the timer template leaf and the hairline template.
        DocBytes d;
        d.node({}).children(2);
        d.templateLeaf("core:timer", "core:timer", {{"fps", ""}, {"interval", ""}});
        d.entry("template", "test:cs-render-hairlines");
        // beginTemplate returns the position endTemplate(at) needs to close the template; the view
        // inside has three children, the two rulers and "center".
        size_t const at = d.beginTemplate("ui:view");
        d.node({{"placement", "overlay"}, {"height", "100%"}, {"is-click-through", "true"}}).children(3);
        // side[0] picks the name: "left" gives ruler1 and "right" ruler2; both rule "^center", the
        // view added after them.
        for (char const* side : {"left", "right"}) {
            d.entry("ui:ruler", side[0] == 'l' ? "ruler1" : "ruler2")
                .leaf({{"placement", side},
                       {"width", "10"},
                       {"height", "100%"},
                       {"color", "RulerTick"},
                       {"ruled-view", "^center"},
                       {"min-max", "shared::cs-range"},
                       {"ruler-stepping", "1/6"},
                       {"ruler-size", "10"},
                       {"is-show-hairlines", "true"},
                       {"is-show-labels", "false"},
                       {"is-hairline-inward", "false"},
                       {"image-set", "shared::is.ruler"}});
        }
        d.entry("ui:view", "center").leaf({{"placement", "left"}, {"width", "100%"}, {"height", "100%"}});
        d.endTemplate(at);
        // The bytes stay in doc while loadXMLData reads them through the in-memory resource list;
        // the entry is erased once the load returns, so the name is free for the next SetUp.
        doc = d.bytes();
        ziq::CString const name("control-surface-render-support.xml");
        ziq::CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(shared->loadXMLData(name, true), 0);
        ziq::CResourceReader::MemoryResList.erase(name);
        // Fixed at 1.0 in every SetUp, whatever an earlier test left in the global settings.
        ziq::LocalSettings.uiScale = 1.0;
    }

    // Adds `name` under `parent`, sets each attribute with the deferred flag, then runs init,
    // initAttrs and initChilds; a failure reports its key or the object's name.
    ziq::CObject* made(ziq::CObject* parent, char const* name, char const* tag, Attrs const& attrs)
    {
        ziq::CObject* o = add(parent, name, tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(o->setAttribute(key, value, false), 0) << key;
        EXPECT_EQ(o->init(), 0) << name;
        EXPECT_EQ(o->initAttrs(), 0) << name;
        EXPECT_EQ(o->initChilds(), 0) << name;
        return o;
    }

    // The swatch "cs-color-swatch" under `parent`: 0 "CSSliderBar", 1
    // "CSPoint".
    void swatchIn(ziq::CObject* parent)
    {
        ziq::CObject* swatch = add(parent, "cs-color-swatch", ziq::CColorSwatch::Tag);
        char const* const colors[] = {"CSSliderBar", "CSPoint"};
        // The index ties each item's slot to colors[i].
        for (int i = 0; i < 2; ++i) {
            ziq::CObject* item = add(swatch, ("c" + std::to_string(i)).c_str());
            EXPECT_EQ(item->setAttribute("is-color", "true", false), 0);
            EXPECT_EQ(item->setAttribute("index", i, false), 0);
            EXPECT_EQ(item->setAttribute("color", colors[i], false), 0);
        }
        EXPECT_EQ(swatch->initChilds(), 0);
    }

    // A surface under `parent` at (x, y), w x h, with the product's graphic
    // data; `more` adds or overrides attributes.
    ziq::CControlSurface* surfaceIn(ziq::CObject* parent, char const* name, double x, double y, double w, double h,
                                    Attrs more)
    {
        // Coordinates and sizes are truncated to int before formatting: x = 12.7, y = 30 gives
        // "L12 T30".
        std::string const border = "L" + std::to_string(int(x)) + " T" + std::to_string(int(y));
        std::string const width = std::to_string(int(w)), height = std::to_string(int(h));
        Attrs attrs{{"placement", "overlay"},
                    {"outer-border", border.c_str()},
                    {"width", width.c_str()},
                    {"height", height.c_str()},
                    {"timer-tag", "core:timer"},
                    {"image-set", "shared::is.csurface"},
                    {"brush-set", "shared::bs.brushes"},
                    {"color-swatch", "^cs-color-swatch"},
                    {"segment-underlay-color", "/CSSegmentUnderlay"},
                    {"hairlines-tag", "test:cs-render-hairlines"},
                    {"min-max", "shared::cs-range"}};
        // `more` goes after the defaults and attributes are set in order, so a key repeated in
        // `more` is set last.
        attrs.insert(attrs.end(), more.begin(), more.end());
        auto* cs = static_cast<ziq::CControlSurface*>(add(parent, name, ziq::CControlSurface::Tag));
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(cs->setAttribute(key, value, false), 0) << key;
        // init and initAttrs only; the surface's initChilds is left to layerIn, so its layer can
        // be added first.
        EXPECT_EQ(cs->init(), 0);
        EXPECT_EQ(cs->initAttrs(), 0);
        return cs;
    }

    // A layer object under the surface, then the surface's children done.
    static void layerIn(ziq::CControlSurface* cs, Attrs const& attrs)
    {
        // Call after surfaceIn: the layer gets the three steps, then the surface finishes its
        // children; the layer is always named "layer".
        auto* layer = add(cs, "layer", ziq::CControlSurfaceLayer::Tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(layer->setAttribute(key, value, false), 0) << key;
        EXPECT_EQ(layer->init(), 0);
        EXPECT_EQ(layer->initAttrs(), 0);
        EXPECT_EQ(layer->initChilds(), 0);
        EXPECT_EQ(cs->initChilds(), 0);
    }

    // Lays the window out until it settles.
    static void settleLayout(ziq::CView* root)
    {
        // A fixed three passes, each expected to return 0, rather than a loop until no work is
        // pending.
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(root->updateDelayedOperations(), 0);
    }

    // Holds the document's bytes for the in-memory resource while SetUp loads it.
    std::vector<uint8_t> doc;
};

} // namespace ziqtest
