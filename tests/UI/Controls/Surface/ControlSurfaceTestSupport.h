#pragma once
// Control surfaces as the document loader makes them, on real parameter
// bridges: a surface under the test window, its layer objects with their
// "ui:ui-param" and "ui:cs-point" children, and the product's timer
// template for the unhold timer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CTimer.h"
#include "Core/Objects/DocumentBytes.h"
#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Controls/Surface/CControlSurfaceLayer.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CMinMax.h"

namespace ziqtest {

using CSPairs = std::vector<std::pair<std::string, std::string>>;

// A "ui:ui-param" child of a layer: its slot name and handle attributes.
struct CSParamSpec {
    std::string name;
    UIParamAttrs attrs;
};

class ControlSurfaceFixture : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        ensureClass(ziq::CControlSurface::Tag, &ziq::CControlSurface::create,
                    &ziq::CControlSurfaceEvents::registerHandlers);
        ensureClass(ziq::CControlSurfaceLayer::Tag, &ziq::CControlSurfaceLayer::create,
                    &ziq::CControlSurfaceLayer::registerHandlers);
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        ensureClass(ziq::CColorSwatch::Tag, &ziq::CColorSwatch::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CMinMax::Tag, &ziq::CMinMax::create, &ziq::CMinMax::registerHandlers);
        DocBytes d;
        d.node({}).children(1);
        d.templateLeaf("core:timer", "core:timer", {{"fps", ""}, {"interval", ""}});
        doc = d.bytes();
        ziq::CString const name("control-surface-support.xml");
        ziq::CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(ziq::CObject::SharedObject.get()->loadXMLData(name, true), 0);
        ziq::CResourceReader::MemoryResList.erase(name);
    }

    // A surface as the loader makes it; its first selection context is in
    // force.
    ziq::CControlSurface* makeSurface(char const* name, CSPairs const& attrs = {})
    {
        auto* cs = static_cast<ziq::CControlSurface*>(add(win, name, ziq::CControlSurface::Tag));
        EXPECT_EQ(cs->setAttribute("placement", "overlay", false), 0);
        EXPECT_EQ(cs->setAttribute("timer-tag", "core:timer", false), 0);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(cs->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0) << k;
        EXPECT_EQ(cs->init(), 0);
        EXPECT_EQ(cs->initAttrs(), 0);
        EXPECT_NE(cs->selection, nullptr);
        return cs;
    }

    // A layer object as the loader makes it: attributes, init, the deferred
    // handlers, its children, initChilds.
    ziq::CControlSurfaceLayer* makeLayer(ziq::CObject* cs, char const* name, CSPairs const& attrs,
                                         std::vector<CSParamSpec> const& params = {},
                                         std::vector<CSPairs> const& points = {})
    {
        auto* layer = static_cast<ziq::CControlSurfaceLayer*>(add(cs, name, ziq::CControlSurfaceLayer::Tag));
        EXPECT_EQ(layer->setAttribute("name", name, false), 0);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(layer->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0) << k;
        EXPECT_EQ(layer->init(), 0);
        EXPECT_EQ(layer->initAttrs(), 0);
        for (auto const& p : params) {
            UIParamAttrs a = p.attrs;
            a["name"] = p.name;
            handle(p.name.c_str(), a, layer);
        }
        for (size_t i = 0; i < points.size(); ++i) {
            ziq::CObject* point = add(layer, ("p" + std::to_string(i)).c_str(), "ui:cs-point");
            for (auto const& [k, v] : points[i])
                EXPECT_EQ(point->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0);
        }
        EXPECT_EQ(layer->initChilds(), 0);
        return layer;
    }

    // A bridge of `size` sub-values per element, each 0 to `max`, holding
    // `values` (elements' sub-values one after another) in group 0 and the
    // further groups.
    ziq::CParamBridge* arrayBridge(char const* name, std::vector<std::vector<double>> const& groups, int size = 1,
                                   double max = 1.0, std::vector<double> defaults = {0.0})
    {
        std::string const param = std::string("plugin.") + name;
        if (size == 2 && defaults.size() == 1)
            defaults = {0.0, 0.0};
        ziq::CParamBridge* b = makeBridge(name, param.c_str());
        describe(b, paramControllerInfo(param.c_str(), 0.0, max, defaults, size), groups);
        bridges.push_back(b);
        return b;
    }

    static std::vector<double> xs(ziq::CControlSurfaceBase const* cs, int layer)
    {
        std::vector<double> out;
        auto const& l = cs->layers[layer];
        for (int i = 0; i < l.pointCount; ++i)
            out.push_back(const_cast<ziq::CControlSurfaceStructs::CCSLayerStruct&>(l).getPoint(i)->x);
        return out;
    }
    static std::vector<double> ys(ziq::CControlSurfaceBase const* cs, int layer)
    {
        std::vector<double> out;
        auto const& l = cs->layers[layer];
        for (int i = 0; i < l.pointCount; ++i)
            out.push_back(const_cast<ziq::CControlSurfaceStructs::CCSLayerStruct&>(l).getPoint(i)->y);
        return out;
    }
    static std::vector<int> order(ziq::CControlSurfaceBase const* cs, int layer)
    {
        std::vector<int> out;
        auto const& o = cs->layers[layer].pointOrder;
        for (int i = 0; i < o.getItemCount(); ++i)
            out.push_back(o[i]);
        return out;
    }
    // The value changes sent since the last call, without their listener
    // and undo ids: "<bridge param> g0 2+2 r0 [..]".
    std::vector<std::string> changes()
    {
        std::vector<std::string> out;
        for (auto const& line : sent()) {
            if (line.rfind("change-param", 0) != 0)
                continue;
            std::string const rest = line.substr(13);
            int const listener = std::stoi(rest);
            std::string name = "?";
            for (auto* b : bridges) {
                if (b->listenerId == listener)
                    name = narrow(b->getStringAttribute("param"));
            }
            out.push_back(name + rest.substr(rest.find(" g")));
        }
        return out;
    }

    std::vector<uint8_t> doc;
    std::vector<ziq::CParamBridge*> bridges;
};

} // namespace ziqtest
