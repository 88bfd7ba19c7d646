/*
 * Tests CView drawing behaviour inside the object tree. The ViewDrawing fixture registers the
 * needed classes and loads two palette files, "Blue" and "Military", from a temporary directory
 * into objects under "pal". Each test builds a window root with windowRoot and child views with
 * view, then sets attributes, runs events or calls the drawing entry points directly. Covered are
 * the once-per-frame prepare step, palette inheritance and fallback, shared colour tables,
 * image-set errors, gradient animation, scroll ratios, view-area reports, colour slots, clip
 * regions and morph cross-fades, the last also driven frame by frame through a hover state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/FileTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Views/CViewColorSlot.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/ViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Counts its prepare steps.
class CCountingView : public CView {
public:
    static constexpr char const* Tag = "test:counting-view";
    static CObject* create() { return new CCountingView; }
    int prepares = 0;
    // Counts each call and returns true.
    bool prepareDraw() override
    {
        ++prepares;
        return true;
    }
};

class ViewDrawing : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ensureClass(CCountingView::Tag, &CCountingView::create, &CView::registerHandlers);
        ensureClass(CPaletteObject::Tag, &CPaletteObject::create, &CPaletteObject::registerHandlers);
        ensureClass(CImageSetObject::Tag, &CImageSetObject::create, &CImageSetObject::registerHandlers);
        ensureClass(CViewColorSlot::Tag, &CViewColorSlot::create, &CObject::registerHandlers);
        // Container for the palette objects; paletteOf looks them up as "pal.<name>".
        pal = add(CObject::SharedObject.get(), "pal");
        for (auto [name, red] : std::vector<std::pair<char const*, int>>{{"Blue", 11}, {"Military", 22}}) {
            std::string const path = dir.path(std::string(name) + ".pal");
            // Each file holds two named flat colours, "Default" with red n and "Panel" with red n
            // + 1: Blue gives 11 and 12, Military 22 and 23.
            writeFile(path, LEBytes()
                                .u32(1)
                                .u32(2)
                                .str("Default")
                                .flatColor(1.0, red, 0, 0)
                                .str("Panel")
                                .flatColor(1.0, red + 1, 0, 0)
                                .u32(0)
                                .s);
            CObject* p = build(pal, name, CPaletteObject::Tag);
            // Setting "file" loads the palette; 0 means no error.
            EXPECT_EQ(p->setAttribute("file", path.c_str(), true), 0);
        }
    }
    CPalette* paletteOf(char const* name)
    {
        auto* object = dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObjectInternal(CString("pal.") + name));
        EXPECT_NE(object, nullptr) << name;
        // Null when the object is missing, after the expectation above has already failed.
        return object ? object->getPalette() : nullptr;
    }

    CObject* pal = nullptr;
    TempDir dir;
};

TEST_F(ViewDrawing, PrepareRunsOncePerFrame)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    auto* v = static_cast<CCountingView*>(view(root, "v", {}, nullptr, CCountingView::Tag));
    // getIsPrepareDraw runs prepareDraw once per frame number; asking again for frame 7 reuses
    // that result.
    EXPECT_TRUE(v->getIsPrepareDraw(7));
    EXPECT_TRUE(v->getIsPrepareDraw(7));
    EXPECT_EQ(v->prepares, 1);
    // redrawAll makes the same frame prepare again, and a new frame number does too.
    v->redrawAll();
    EXPECT_TRUE(v->getIsPrepareDraw(7));
    EXPECT_EQ(v->prepares, 2);
    EXPECT_TRUE(v->getIsPrepareDraw(8));
    EXPECT_EQ(v->prepares, 3);
}

TEST_F(ViewDrawing, PaletteOnRootOnlyAndUnknownSchemeStillOpens)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    EXPECT_EQ(root->viewColors->palette, paletteOf("Blue"));
    // A child's palette attribute is ignored: its colours come from the root's palette.
    CView* child = view(root, "child", {{"palette", "Military"}});
    EXPECT_EQ(child->viewColors->getColor(0), paletteOf("Blue")->findColor("Panel", 0));
    // An unknown palette object is an error, and the root keeps Blue.
    long err = root->setAttribute("palette", "Nope", true);
    std::string const line = firstLineOf(err);
    EXPECT_NE(line.find("Unable to find palette object 'Nope'"), std::string::npos) << line;
    EXPECT_EQ(root->viewColors->palette, paletteOf("Blue"));
    // Switching the root's palette re-resolves the child's colours.
    ASSERT_EQ(root->setAttribute("palette", "Military", true), 0);
    EXPECT_EQ(child->viewColors->getColor(0), paletteOf("Military")->findColor("Panel", 0));

    // A user's scheme that names no palette falls back instead of failing.
    CView* other = windowRoot("win2", {{"palette", "Purple"}});
    // A root asking for a palette that was never loaded falls back to Military and logs the
    // substitution.
    EXPECT_EQ(other->viewColors->palette, paletteOf("Military"));
    EXPECT_GE(countLog("Palette 'Purple' not found, using 'Military'."), 1);
}

TEST_F(ViewDrawing, ColorIgnoredOnSharedTable)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    CView* owner = view(root, "owner", {{"color", "Button"}});
    CView* borrower = view(owner, "borrower", {{"shared-color", "^"}, {"color", "Knob"}});
    // "^" shares the parent's table, so the borrower's own colour attribute has no effect and the
    // owner's later change shows through it.
    EXPECT_EQ(borrower->viewColors, owner->viewColors);
    EXPECT_EQ(owner->viewColors->baseColorName, "Button");
    ASSERT_EQ(owner->setAttribute("color", "Alarm", true), 0);
    EXPECT_EQ(borrower->viewColors->baseColorName, "Alarm");
}

TEST_F(ViewDrawing, ImageSetCastErrorKeepsTheOldSet)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    CView* v = view(root, "v");
    CImageSet* before = v->imageSet;
    // Naming a palette object where an image set is expected fails with a type error and keeps the
    // previous set.
    long err = v->setAttribute("image-set", "shared::pal.Blue", true);
    EXPECT_NE(err, 0);
    std::string const all = [&] {
        std::string s;
        for (auto const& l : takeLines(err))
            s += l;
        return s;
    }();
    EXPECT_NE(all.find("incompatible type"), std::string::npos) << all;
    EXPECT_EQ(v->imageSet, before);
    // An empty name clears the set.
    EXPECT_EQ(v->setAttribute("image-set", "", true), 0);
    EXPECT_EQ(v->imageSet, nullptr);
}

TEST_F(ViewDrawing, GradientCyclesOverTheClock)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    CView* v = view(root, "v");
    CView* kid = view(v, "kid");
    double const pi = 3.141592653589793;
    // The animation's phase is measured from the time it is switched on, 10.
    shared->time = 10.0;
    ASSERT_EQ(v->setAttribute("is-gradient-animated", "true", true), 0);
    // The flag is passed down to children.
    EXPECT_TRUE(kid->isGradientAnimated);
    // The position goes from 0 at the start to 1 after pi² / 20 and back to 0 after pi² / 10; a
    // quarter of that period in, it is 0.5.
    struct Step {
        double t, position;
    } const steps[] = {{10.0, 0.0}, {10.0 + pi * pi / 20, 1.0}, {10.0 + pi * pi / 10, 0.0}, {10.0 + pi * pi / 40, 0.5}};
    for (auto const& s : steps) {
        shared->time = s.t;
        ASSERT_EQ(v->runEvent("gradient-timer"), 0);
        EXPECT_NEAR(v->viewColors->gradientPosition, s.position, 1e-12) << s.t;
    }
    ASSERT_EQ(v->setAttribute("is-gradient-animated", "false", true), 0);
    ASSERT_EQ(v->runEvent("gradient-timer"), 0);
    // With the animation off, the next timer event resets the position to 0.
    EXPECT_EQ(v->viewColors->gradientPosition, 0.0);
}

TEST_F(ViewDrawing, ScrollRatios)
{
    // The ratio is size / compact size kept within 0 to 1. 50 / 200 = 0.25, and 199 / 200 = 0.995
    // is reported as 1 while 198 / 200 = 0.99 is kept. A compact size of 0, or one below the size,
    // gives 1, and a negative size gives 0.
    struct Case {
        double size, compact, ratio;
    } const cases[] = {{50, 200, 0.25}, {199, 200, 1.0}, {198, 200, 0.99}, {5, 0, 1.0}, {5, 0.5, 1.0}, {-5, 200, 0.0}};
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(CView::getScrollRatio(c.size, c.compact), c.ratio) << c.size << "/" << c.compact;
}

TEST_F(ViewDrawing, AreaUpdateMovesRegionsAndReportsOnlyChanges)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    CView* v = view(root, "v");
    CObject* listener = build(ui, "listener");
    listener->listenObject(v->getFullName(), "view-area-update", "ping");
    calls().clear();
    CRectangle const total{10, 20, 300, 40}, clip{10, 20, 200, 40};
    // Reports go out only after the view is asked for them through "request-view-area-updates".
    ASSERT_EQ(v->handleViewAreaUpdate(total, clip), 0);
    EXPECT_EQ(calls().size(), 0u); // nobody asked yet
    ASSERT_EQ(v->runEvent("request-view-area-updates"), 0);
    ASSERT_EQ(v->handleViewAreaUpdate(total, clip), 0);
    EXPECT_EQ(calls().size(), 0u); // equal report
    CRectangle tiny = clip;
    // 10 + 2.2e-16 rounds back to 10 in double arithmetic, so this report equals the last one.
    tiny.x += 2.220446049250313e-16;
    ASSERT_EQ(v->handleViewAreaUpdate(total, tiny), 0);
    EXPECT_EQ(calls().size(), 0u);
    // A change of 1e-9 is a real change and sends one report.
    tiny.x = clip.x + 1e-9;
    ASSERT_EQ(v->handleViewAreaUpdate(total, tiny), 0);
    EXPECT_EQ(calls().size(), 1u);
    CRectangleInt a;
    // Sector (1, 0) of 128 pixels starts at x 128, and region 1 ends at the clip's right edge,
    // 210.
    ASSERT_TRUE(v->clipRegions[1].getSectorDrawArea(1, 0, {0, 0, 128, 128}, a));
    EXPECT_EQ(a.x + a.width, 210 - 128); // the whole rectangle cut to the visible one
}

TEST_F(ViewDrawing, ColorSlotChild)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}});
    CView* v = view(root, "v");
    CObject* slot = add(v, "slot", CViewColorSlot::Tag);
    // A slot child writes its colour name into the parent view's table at its slot index when
    // initialised.
    ASSERT_EQ(slot->setAttribute("slot-index", "1", false), 0);
    ASSERT_EQ(slot->setAttribute("color", "Indicator", false), 0);
    ASSERT_EQ(slot->init(), 0);
    EXPECT_EQ(v->viewColors->slotColorNames[1], "Indicator");
    CObject* bare = add(v, "bare", CViewColorSlot::Tag);
    // A slot with no attributes leaves slot 0 empty.
    ASSERT_EQ(bare->init(), 0);
    EXPECT_EQ(v->viewColors->slotColorNames[0], "");
    CObject* orphan = add(holder, "orphan", CViewColorSlot::Tag);
    // A slot whose parent is not a view fails to initialise.
    long err = orphan->init();
    EXPECT_NE(firstLineOf(err).find("Parent object is not a view."), std::string::npos);
}

} // namespace

namespace {

TEST_F(ViewDrawing, ScrollableViewPublishesRatiosAndLowersOffsets)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}, {"width", "400"}, {"height", "400"}});
    // Each view is 50 wide with compact size 200, so the ratio is 0.25 and the offset is held at
    // most 1 - 0.25 = 0.75: 0.9 is lowered and 0.5 kept. A compact size of 0 gives ratio 1 and
    // offset 0.
    struct Case {
        double compact, offset, ratio, offsetAfter;
    } const cases[] = {{200, 0.9, 0.25, 0.75}, {200, 0.5, 0.25, 0.5}, {0, 0.3, 1.0, 0.0}};
    int n = 0;
    for (auto const& c : cases) {
        std::string const name = "s" + std::to_string(n++);
        CView* v = view(root, name.c_str(), {{"is-scrollable", "true"}, {"is-auto-ratio", "true"}});
        ASSERT_TRUE(v->isScrollable);
        v->viewArea->setSizeXManual(50);
        v->viewArea->setSizeYManual(50);
        v->viewArea->setCompactSizeX(c.compact);
        v->viewArea->setCompactSizeY(c.compact);
        ASSERT_EQ(v->setAttribute("offset-x", c.offset, false), 0);
        ASSERT_EQ(root->updateDelayedOperations(), 0);
        ASSERT_EQ(v->handleViewAreaUpdate(v->viewAreaTotal, v->viewAreaClip), 0);
        EXPECT_DOUBLE_EQ(v->getDoubleAttribute("ratio-x"), c.ratio) << name;
        EXPECT_DOUBLE_EQ(v->getDoubleAttribute("offset-x"), c.offsetAfter) << name;
    }
}

} // namespace

namespace {

// Fills its whole area with colour 0 in the colour state of each pass.
class CFillView : public CView {
public:
    static constexpr char const* Tag = "test:fill-view";
    static CObject* create() { return new CFillView; }
    void draw(CSector const& sector) const override
    {
        drawFilledRect(sector, totalClipRegionIndex, viewColors->getResolvedColor(sector.colorStateIndex, 0), 255);
    }
};

TEST_F(ViewDrawing, MorphingViewCrossFadesInItsSector)
{
    ensureClass(CFillView::Tag, &CFillView::create, &CView::registerHandlers);
    // Blue's "Panel" is red 12; a hover colour joins it for the new look.
    CView* root = windowRoot("win", {{"palette", "Blue"}, {"width", "256"}, {"height", "256"}});
    auto* v =
        static_cast<CFillView*>(view(root, "fill", {{"width", "200"}, {"height", "100"}}, nullptr, CFillView::Tag));
    ASSERT_EQ(root->updateDelayedOperations(), 0);
    // The clip must be wide enough to hold the probe pixel 5 in from its corner.
    ASSERT_GT(v->viewAreaClip.width, 100);
    v->isMorphTransitionRunning = true;
    v->morphTransition.factor = 0.5;
    v->morphTransition.fromState.colorState = "";
    v->morphTransition.toState.colorState = "Missing"; // the palette's default: red 11
    // Preparation sets up the morph's colour states; drawing afterwards adds none, and two draws
    // give the same bytes.
    ASSERT_TRUE(v->getIsPrepareDraw(1));
    int const states = v->viewColors->colorStates.getItemCount();
    SectorFixture s(0, 0, 0);
    v->drawAll(s.sector);
    SectorFixture again(0, 0, 0);
    v->drawAll(again.sector);
    EXPECT_EQ(v->viewColors->colorStates.getItemCount(), states); // drawing added no state
    auto blend = [](int d, int c, double w) {
        return CLinearBitmap::blend16(d, c, static_cast<uint32_t>(std::round(w * 65536)));
    };
    int const x = static_cast<int>(v->viewAreaClip.x) + 5, y = static_cast<int>(v->viewAreaClip.y) + 5;
    // Old look red 12 at half weight over black, then new look red 11 at half weight over that.
    EXPECT_EQ(s.bitmap.getPixel(x, y)[0], blend(blend(0, 12, 0.5), 11, 0.5));
    EXPECT_EQ(bytesOf(s.bitmap), bytesOf(again.bitmap));
}

} // namespace

namespace {

TEST_F(ViewDrawing, ExtraClipRegionsFollowTheViewBox)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}, {"width", "256"}, {"height", "256"}});
    CView* v = view(root, "v", {{"width", "100"}, {"height", "50"}});
    ASSERT_EQ(root->updateDelayedOperations(), 0);
    // Extra regions follow the two built-in ones, so the first gets index 2.
    int const extra = v->addClipRegion();
    EXPECT_EQ(extra, 2);
    // The rectangle is relative to the view's total area.
    v->changeClipRegion(extra, CRectangle{10, 5, 20, 10});
    CRectangle const r = v->clipRegions[extra].effectiveRect;
    EXPECT_DOUBLE_EQ(r.x, v->viewAreaTotal.x + 10);
    EXPECT_DOUBLE_EQ(r.y, v->viewAreaTotal.y + 5);
    CRectangle const before = v->clipRegions[1].requestedRect;
    v->changeClipRegion(1, CRectangle{0, 0, 1, 1}); // built-in: ignored
    v->changeClipRegion(9, CRectangle{0, 0, 1, 1}); // no such region
    EXPECT_DOUBLE_EQ(v->clipRegions[1].requestedRect.width, before.width);
    // A cleared region has no draw area in a sector.
    v->clearClipRegion(extra);
    CRectangleInt a;
    EXPECT_FALSE(v->clipRegions[extra].getSectorDrawArea(0, 0, {0, 0, 128, 128}, a));
}

} // namespace

#include "UI/Views/CViewState.h"

namespace {

// The road of one hover: a state with a colour state starts a morph, the
// clock moves, each frame prepares on the main thread and draws the
// cross-fade of the two looks until the new look is settled.
TEST_F(ViewDrawing, HoverStateCrossFadesFrameByFrame)
{
    ensureClass(CFillView::Tag, &CFillView::create, &CView::registerHandlers);
    ensureClass(CViewState::Tag, &CViewState::create, &CObject::registerHandlers);
    CView* root = windowRoot("win", {{"palette", "Blue"}, {"width", "256"}, {"height", "256"}});
    auto* v = static_cast<CFillView*>(add(root, "button", CFillView::Tag));
    ASSERT_EQ(v->setAttribute("width", "100", false), 0);
    ASSERT_EQ(v->setAttribute("height", "40", false), 0);
    ASSERT_EQ(v->init(), 0);
    ASSERT_EQ(v->initAttrs(), 0);
    CObject* hover = add(v, "hover-state", CViewState::Tag);
    // A state named "hover" that sets only the colour state, to "Hover", and morphs over 0.5
    // seconds.
    for (auto [k, val] : std::vector<std::pair<char const*, char const*>>{{"state-name", "hover"},
                                                                          {"state-attrs", "color-state"},
                                                                          {"color-state", "Hover"},
                                                                          {"morph-duration", "0.5"}})
        ASSERT_EQ(hover->setAttribute(k, val, false), 0);
    ASSERT_EQ(hover->init(), 0);
    ASSERT_EQ(hover->initAttrs(), 0);
    ASSERT_EQ(hover->initChilds(), 0);
    ASSERT_EQ(v->initChilds(), 0);
    ASSERT_EQ(root->updateDelayedOperations(), 0);

    shared->time = 1.0;
    // Entering the state at time 1.0 starts the morph; timer events at 1.1 to 1.4 keep it running,
    // and the ones at 2.0 and 2.1 end it.
    ASSERT_EQ(v->setState("hover", false), 0);
    ASSERT_TRUE(v->isMorphTransitionRunning);
    int const x = static_cast<int>(v->viewAreaClip.x) + 3, y = static_cast<int>(v->viewAreaClip.y) + 3;
    auto blend = [](int d, int c, double w) {
        return CLinearBitmap::blend16(d, c, static_cast<uint32_t>(std::round(w * 65536)));
    };
    // Blue: "Panel" red 12, "Panel_Hover" is missing there: the default, red 11.
    int frame = 1;
    for (double t : {1.1, 1.25, 1.4}) {
        shared->time = t;
        // The timer event advances morphTransition.factor from the clock.
        ASSERT_EQ(v->runEvent("timer"), 0);
        ASSERT_TRUE(v->isMorphTransitionRunning) << t;
        double const f = v->morphTransition.factor;
        // Each frame uses a new number so that preparation runs again.
        ASSERT_TRUE(v->getIsPrepareDraw(frame++));
        SectorFixture s(0, 0, 0);
        v->drawAll(s.sector);
        // Repeats drawAll's rule over a black background: a look whose weight is 0.01 or less is
        // skipped.
        int expected = 0;
        if (1.0 - f > 0.01)
            expected = blend(expected, 12, 1.0 - f);
        if (f > 0.01)
            expected = blend(expected, 11, f);
        EXPECT_EQ(s.bitmap.getPixel(x, y)[0], expected) << t;
    }
    for (double t : {2.0, 2.1}) {
        shared->time = t;
        ASSERT_EQ(v->runEvent("timer"), 0);
    }
    EXPECT_FALSE(v->isMorphTransitionRunning);
    ASSERT_TRUE(v->getIsPrepareDraw(frame++));
    SectorFixture s(0, 0, 0);
    v->drawAll(s.sector);
    // Once the morph has settled, only the new look, red 11, is drawn.
    EXPECT_EQ(s.bitmap.getPixel(x, y)[0], 11);
}

} // namespace
