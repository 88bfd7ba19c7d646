/*
 * Sets up knob tests over a parameter bridge "gain" described with six elements from 0 to 1 and
 * current values of 0.25. SetUp registers the knob and knob-label classes, fills the shared image
 * set, describes the bridge, then reads the sent requests so later counts start from there.
 * makeKnob builds a knob with default geometry a case may override, gives it a UI parameter on a
 * bridge path plus a controller, and points it at the image set; frameOf, setGain, gainValue and
 * radialMode then drive and read it.
 */
#pragma once
// Knobs over a real parameter bridge "gain" (six elements, 0 to 1) with an
// image set of the product's 85 frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/Graphics/CImageSet.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/DrawingTestSupport.h"

namespace ziqtest {

using namespace ziq;

class KnobFixture : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        ensureClass(CKnob::Tag, &CKnob::create, &CKnob::registerHandlers);
        ensureClass(CKnobLabels::Tag, &CKnobLabels::create, &CKnobLabels::registerHandlers);
        // 85 frames, value 0 to value 1, as the product's knob set.
        for (int i = 0; i < 85; ++i)
            putSolidImage(images, i, 4, 4, 1);
        // setRange takes the last index, 84, not the count of 85.
        images.setRange(CString(), 0, 84);
        gain = makeBridge("gain", "plugin.gain");
        describe(gain, paramControllerInfo("plugin.gain", 0, 1, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}),
                 {{0.25, 0.25, 0.25, 0.25, 0.25, 0.25}});
        // Reading the requests here keeps the description's own requests out of what a test counts
        // next.
        sent();
    }

    // A knob of 64 x 64 at the window's corner: centre (32, 32), inner
    // radius 16, outer radius 32, the product's radial zone.
    CKnob* makeKnob(char const* name, int element = 0, UIParamAttrs attrs = {}, char const* paramName = "ui-param",
                    ziq::CObject* parent = nullptr, char const* bridgePath = "ui.gain")
    {
        auto* k = static_cast<CKnob*>(add(parent ? parent : win, name, CKnob::Tag));
        std::string const e = std::to_string(element);
        UIParamAttrs all{{"placement", "overlay"}, {"width", "64"},
                         {"height", "64"},         {"center-x", "0.5"},
                         {"center-y", "0.5"},      {"inner-radius", "0.25"},
                         {"outer-radius", "0.5"},  {"zone-start", "0.89"},
                         {"zone-end", "0.60"},     {"element", e}};
        // Caller attributes replace defaults key by key before any is set, so a case changes one
        // value without restating the rest.
        for (auto const& [key, v] : attrs)
            all[key] = v;
        for (auto const& [key, v] : all)
            EXPECT_EQ(k->setAttribute(CString(key.c_str()), CString(v.c_str()), false), 0) << key;
        EXPECT_EQ(k->init(), 0);
        EXPECT_EQ(k->initAttrs(), 0);
        handle(paramName, {{"bridge", bridgePath}}, k);
        // The controller names the UI parameter by "^" plus the same name just handled on the
        // knob; both exist before initChilds runs.
        load(add(k, "ui-param-controller", CUIParamController::Tag), {{"ui-param", "^" + std::string(paramName)}});
        long const err = k->initChilds();
        EXPECT_EQ(err, 0) << takeLines(err)[0];
        k->imageSet = &images;
        EXPECT_EQ(win->updateDelayedOperations(), 0);
        return k;
    }

    // The frame number prepareDraw chooses; -1 for none.
    int frameOf(CKnob* k)
    {
        if (!k->prepareDraw())
            return -1;
        for (int i = 0; i < images.getImageCount(); ++i)
            if (images.getImage(i) == k->drawData.frame)
                return i;
        // -2: prepareDraw succeeded but chose an image outside the fixture's set.
        return -2;
    }

    // Event attributes; the pointer is given in the knob's pixels.
    static CAttributeMap event(double x, double y, std::vector<char const*> const& flags = {})
    {
        CAttributeMap m;
        m["x"] = x;
        m["y"] = y;
        for (char const* f : flags)
            m[CString(f)] = "true";
        return m;
    }

    void setGain(std::vector<double> const& values, int first = 0)
    {
        // Writes `values` into consecutive elements from `first`, under the same description SetUp
        // gave.
        update(gain, paramControllerInfo("plugin.gain", 0, 1, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}), 0, first, values, false);
    }
    double gainValue(int element = 0)
    {
        CSubDouble v;
        gain->getAutomationValue(0, element, v);
        return v[0];
    }
    void radialMode(bool on) { ASSERT_EQ(settings->setAttribute("radial-knob-mode", on ? "true" : "false", true), 0); }

    CImageSet images;
    CParamBridge* gain = nullptr;
};

} // namespace ziqtest
