// Knobs at several values with their scale labels drawn by the window
// renderer at UI scale 1 and 2: worker threads draw the pixels the main
// thread draws alone. Also built into the ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "Other/Graphics/CImageSet.h"
#include "UI/Controls/Controllers/CUIParamController.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CKnobLabels.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Windows/CGlobalSettings.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Frame i's layer: an alpha pattern of its own, so each value draws apart.
void addKnobRenderFrameLayer(CImage& image, int w, int h, int frame)
{
    // Every pixel starts as opaque white; only the alpha channel is replaced by the pattern below.
    std::vector<uint8_t> raster(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raster[(size_t(y) * w + x) * 4 + 3] = uint8_t((x * 37 + y * 11 + frame * 29) % 256);
    image.addLayer().compile(0, raster.data(), w, h, 32, 0, 0, 0, 0, 0.0, 1, 0.0);
}

class KnobRenderThreads : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(CGlobalSettings::Tag, &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
        ensureClass(CUIParam::Tag, &CUIParam::create, &CUIParam::registerHandlers);
        ensureClass(CUIParamController::Tag, &CUIParamController::create, &CUIParamController::registerHandlers);
        ensureClass(CKnob::Tag, &CKnob::create, &CKnob::registerHandlers);
        ensureClass(CKnobLabels::Tag, &CKnobLabels::create, &CKnobLabels::registerHandlers);
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        // 85 frames of 48 x 48, with the unnamed range covering frames 0 to 84.
        for (int i = 0; i < 85; ++i)
            addKnobRenderFrameLayer(*frames.putImage(i, new CImage), 48, 48, i);
        frames.setRange(CString(), 0, 84);
        // The labels' template: a plain view each (their place is what the
        // workers share with the main thread).
        DocBytes d;
        d.node({}).children(1);
        d.templateLeaf("test:knob-render-label", "ui:view", {{"is-click-through", "true"}});
        doc = d.bytes();
        CString const name("knob-render-thread-test.xml");
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
    }
    void TearDown() override
    {
        // The test sets the UI scale to 2, so it is put back before the next test.
        LocalSettings.uiScale = 1.0;
        ControlsFixture::TearDown();
    }

    // Added, its attributes set and loaded, its children left to the caller.
    CObject* knobRenderMade(CObject* parent, char const* name, char const* tag, Attrs const& attrs)
    {
        // Each attribute must be accepted; init and initAttrs run here while initChilds is left
        // for after the children are built.
        CObject* o = add(parent, name, tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(o->setAttribute(key, value, false), 0) << key;
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        return o;
    }

    // A 360 x 120 window (times the scale) of four knobs at their values,
    // each with seven scale labels around it.
    CPaintView* knobWindow(char const* name, char const* numThreads, int scale)
    {
        Recipe recipe;
        // 2105376 is 0x202020, the colour the test later counts as background.
        recipe.root = {{"rgb", "2105376"}, {"palette", "Blue"}};
        // "0" renders on the main thread alone; the test also builds a window with "2" worker
        // threads and compares.
        recipe.renderer = {{"num-threads", numThreads}};
        recipe.fill = [&](CView* root) {
            // Four knobs 90 wide fill the 360-wide window from the left.
            char const* const values[] = {"0", "0.3", "0.61", "1"};
            for (int i = 0; i < 4; ++i) {
                auto* k = static_cast<CKnob*>(knobRenderMade(root, ("knob" + std::to_string(i)).c_str(), CKnob::Tag,
                                                             {{"placement", "left"},
                                                              {"width", "90"},
                                                              {"height", "120"},
                                                              {"center-x", "0.5"},
                                                              {"center-y", "0.5"},
                                                              {"inner-radius", "0.2"},
                                                              {"outer-radius", "0.4"},
                                                              {"color", "PanelText"}}));
                knobRenderMade(k, "ui-param", CUIParam::Tag,
                               {{"is-simple-attr", "true"}, {"shared-attribute-value", values[i]}});
                // The controller finds its parameter through "^ui-param", the sibling made just
                // above.
                knobRenderMade(k, "ui-param-controller", CUIParamController::Tag, {{"ui-param", "^ui-param"}});
                auto* labels = knobRenderMade(k, "knob-labels", CKnobLabels::Tag,
                                              {{"placement", "overlay"},
                                               {"width", "100%"},
                                               {"height", "100%"},
                                               {"knob-labels-label-tag", "test:knob-render-label"}});
                auto* scale = static_cast<CValueList*>(build(labels, "scale", CValueList::Tag));
                CStructArray<CString, 32> entries;
                for (char const* v : {"0", "1", "2", "3", "4", "5", "6"})
                    entries.add(CString(v));
                isError(scale->setValues(entries));
                // The labels' children are made before the knob's, so the knob's initChilds sees
                // the finished labels view.
                EXPECT_EQ(labels->initChilds(), 0);
                EXPECT_EQ(k->initChilds(), 0);
                // Every knob shares the fixture's frames, so they differ only by the frame their
                // value picks.
                k->imageSet = &frames;
                knobs.push_back(k);
            }
        };
        // The scale is set before the window is made; the window's size is given in pixels, 360 ×
        // scale wide.
        LocalSettings.uiScale = scale;
        CPaintView* root = makeWindow(name, 360 * scale, 120 * scale, recipe);
        // Pending operations run now so the window is laid out before it is rendered.
        EXPECT_EQ(root->updateDelayedOperations(), 0);
        return root;
    }

    CImageSet frames;
    std::vector<uint8_t> doc;
    std::vector<CKnob*> knobs;
};

TEST_F(KnobRenderThreads, WorkersDrawTheKnobsAndLabelsAsTheMainThreadAlone)
{
    for (int scale : {1, 2}) {
        SCOPED_TRACE("UI scale " + std::to_string(scale));
        int const w = 360 * scale, h = 120 * scale;
        CPaintView* aloneRoot = knobWindow(("alone" + std::to_string(scale)).c_str(), "0", scale);
        auto const alone = renderedPixels(rendererOf(aloneRoot), w, h);
        CPaintView* sharedRoot = knobWindow(("shared" + std::to_string(scale)).c_str(), "2", scale);
        auto const shared = renderedPixels(rendererOf(sharedRoot), w, h);
        // The whole picture must match pixel for pixel between the main thread alone and the
        // worker threads.
        EXPECT_TRUE(alone == shared);
        // Each knob drew its own frame over the window's colour.
        auto const box = [&](int knob) {
            std::vector<int> pixels;
            for (int y = 0; y < h; ++y)
                for (int x = 90 * knob * scale; x < 90 * (knob + 1) * scale; ++x)
                    pixels.push_back(alone[size_t(y) * w + size_t(x)]);
            return pixels;
        };
        // More than 4000 pixels differ from the background, so the knobs really drew.
        EXPECT_GT(w * h - std::count(alone.begin(), alone.end(), 0x202020), 4 * 1000);
        // Values 0 and 0.3, and 0.3 and 1, pick different frames, so their columns must differ.
        EXPECT_NE(box(0), box(1));
        EXPECT_NE(box(1), box(3));
        // Seven labels around each knob, laid out on both sides alike.
        for (CKnob* k : knobs) {
            auto* labels = dynamic_cast<CKnobLabels*>(k->findObject(".knob-labels"));
            ASSERT_NE(labels, nullptr);
            EXPECT_EQ(labels->labels.getItemCount(), 7);
        }
        // Cleared so the next scale checks only its own windows' knobs.
        knobs.clear();
    }
}

} // namespace
