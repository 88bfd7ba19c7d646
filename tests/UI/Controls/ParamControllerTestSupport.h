#pragma once
// Parameter controllers on real parameter bridges, inside a window of their
// own: the product's global settings (drag precision 0.8, wheel and shift-key
// precision 0.5), the pointer moved as the window reports it, and a knob
// stand-in owning a UI parameter "ui-param" and a controller
// "ui-param-controller" as the product's document makes them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UI/Controls/Controllers/CUIParamController.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/UIParamTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziqtest {

// A view owning UI parameters; counts the refreshes it is asked for.
class CParamControllerTestKnob : public ziq::CUIParamViewOwner<ziq::CView> {
public:
    static constexpr char const* Tag = "test:controller-knob";
    static ziq::CObject* create() { return new CParamControllerTestKnob; }
    int refreshes = 0;
    long updateParamState(ziq::CUIParam*, int, int) override
    {
        ++refreshes;
        return 0;
    }
};

// The test converter with whole real values.
class CParamControllerStepConverter : public CNumConverter {
public:
    static constexpr char const* Tag = "test:cvt-step";
    static ziq::CObject* create() { return new CParamControllerStepConverter; }
    long init() override
    {
        if (long err = CNumConverter::init())
            return err;
        discrete = true;
        return 0;
    }
};

// A description of `elementSize` sub-values per element, each from `min` to
// `max` through the converter "audio.paramcvt.<converter>"; `defaults` holds
// the elements' sub-values one after another.
inline ziq::CAudioParamInfo paramControllerInfo(char const* name, double min, double max,
                                                std::vector<double> const& defaults, int elementSize = 1,
                                                char const* converter = "num")
{
    ziq::CAudioParamInfo info = ziq::test::describe(name, {defaults}, false);
    info.visualName = name;
    info.elementSize = elementSize;
    info.minValues.clear();
    info.maxValues.clear();
    for (int k = 0; k < elementSize; ++k) {
        info.minValues.add(min);
        info.maxValues.add(max);
        info.converterNames.add(ziq::CString("audio.paramcvt.") + converter);
    }
    EXPECT_EQ(info.parseConverterNames(), 0);
    return info;
}

class ParamControllerFixture : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        ensureClass(ziq::CView::Tag, &ziq::CView::create, &ziq::CView::registerHandlers);
        ensureClass(CTestSharedData::Tag, &CTestSharedData::create, &ziq::CWindowSharedData::registerHandlers);
        ensureClass(CTestRenderer::Tag, &CTestRenderer::create, &CTestRenderer::registerHandlers);
        ensureClass(ziq::CDynamicPalette::Tag, &ziq::CDynamicPalette::create, &ziq::CDynamicPalette::registerHandlers);
        ensureClass(ziq::CGlobalSettings::Tag, &ziq::CGlobalSettings::create, &ziq::CGlobalSettings::registerHandlers);
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CValueList::registerHandlers);
        ensureClass(ziq::CUIParamController::Tag, &ziq::CUIParamController::create,
                    &ziq::CUIParamController::registerHandlers);
        ensureClass(CParamControllerTestKnob::Tag, &CParamControllerTestKnob::create, &ziq::CView::registerHandlers);
        ensureClass(CParamControllerStepConverter::Tag, &CParamControllerStepConverter::create,
                    &ziq::CObject::registerHandlers);
        build(shared->findObject(".audio.paramcvt"), "step", CParamControllerStepConverter::Tag);
        savedScale = ziq::LocalSettings.uiScale;
        ziq::LocalSettings.uiScale = 1.0;
        ziq::CPlatHeadlessCursor::instance().reset();
        windowData = static_cast<CTestSharedData*>(build(owner, "window-shared-data", CTestSharedData::Tag));
        add(owner, "palette", ziq::CDynamicPalette::Tag);
        settings = static_cast<ziq::CGlobalSettings*>(build(owner, "global-settings", ziq::CGlobalSettings::Tag));
        EXPECT_EQ(settings->setAttribute("drag-precision", "0.8", true), 0);
        EXPECT_EQ(settings->setAttribute("mouse-wheel-precision", "0.5", true), 0);
        EXPECT_EQ(settings->setAttribute("shift-key-precision", "0.5", true), 0);
        win = load(add(owner, "win", ziq::CView::Tag), {{"is-root-view", "true"}, {"width", "400"}, {"height", "300"}},
                   true);
        pointerTo(100, 100);
    }

    void TearDown() override
    {
        ziq::LocalSettings.uiScale = savedScale;
        ziq::CPlatHeadlessCursor::instance().reset();
        UIParamFixture::TearDown();
    }

    // Sets the attributes and runs the loader's steps; a root gets its
    // renderer before its children load.
    template <class T = ziq::CView>
    T* load(ziq::CObject* made, UIParamAttrs const& attrs, bool isRoot = false)
    {
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(made->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0) << k;
        EXPECT_EQ(made->init(), 0) << narrow(made->getFullName());
        EXPECT_EQ(made->initAttrs(), 0);
        if (isRoot)
            build(made, "renderer", CTestRenderer::Tag);
        EXPECT_EQ(made->initChilds(), 0);
        return dynamic_cast<T*>(made);
    }

    // A knob stand-in under the window with its UI parameter on `bridgePath`
    // (extra handle attributes in `paramAttrs`) and its controller.
    ziq::CUIParamController* makeController(char const* name, char const* bridgePath, UIParamAttrs ctlAttrs = {},
                                            UIParamAttrs paramAttrs = {})
    {
        auto* k = load<CParamControllerTestKnob>(add(win, name, CParamControllerTestKnob::Tag),
                                                 {{"placement", "overlay"}, {"width", "40"}, {"height", "40"}});
        paramAttrs["bridge"] = bridgePath;
        handle("ui-param", paramAttrs, k);
        ctlAttrs.emplace("ui-param", "^ui-param");
        ctlAttrs.emplace("timer-tag", "core:timer");
        return load<ziq::CUIParamController>(add(k, "ui-param-controller", ziq::CUIParamController::Tag), ctlAttrs);
    }

    // A pointer event at a global point, as the window hands it on.
    void pointerTo(double x, double y)
    {
        ziq::CAttributeMap map;
        map["x"] = x;
        map["y"] = y;
        windowData->hidInfo.updateFromMouseEvent(map);
    }
    // Moves the pointer by dy and lets the controller take the movement.
    void dragBy(ziq::CUIParamController* c, double dy, bool isFine = false, bool isAutoLimited = false)
    {
        ziq::CPoint const at = windowData->hidInfo.refPos;
        pointerTo(at.x, at.y + dy);
        c->move(isFine, false, isAutoLimited);
    }

    static double value(ziq::CUIParamController* c, int element = 0, int group = -1)
    {
        return c->uiParam->getAutomationValue(element, group)[c->isSecondSubValue ? 1 : 0];
    }

    // How many of the requests sent since the last call begin with `prefix`.
    int sentCount(char const* prefix)
    {
        int n = 0;
        for (auto const& line : sent())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // The resets sent since the last call, as "g<group> e<element>".
    std::vector<std::string> resets()
    {
        std::vector<std::string> out;
        for (auto const& line : sent()) {
            if (line.rfind("reset-param", 0) != 0)
                continue;
            std::istringstream in(line.substr(12));
            int listener = 0, group = 0, element = 0;
            in >> listener >> group >> element;
            out.push_back("g" + std::to_string(group) + " e" + std::to_string(element));
        }
        return out;
    }
    // The requests other than value changes sent since the last call, by name.
    std::vector<std::string> undoLines()
    {
        std::vector<std::string> out;
        for (auto const& line : sent())
            if (line.rfind("change-param", 0) != 0)
                out.push_back(line.substr(0, line.find(' ')));
        return out;
    }

    CTestSharedData* windowData = nullptr;
    ziq::CGlobalSettings* settings = nullptr;
    ziq::CView* win = nullptr;
    double savedScale = 1.0;
};

} // namespace ziqtest
