// A small product window from a compiled document, laid out, hovered on the
// manual clock and drawn by its window renderer (the main thread and two
// workers) into a headless window, with the product's palettes and button
// images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/FileTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CViewDraw.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CViewColorSlot.h"
#include "UI/PngTestSupport.h"
#include "UI/RendererTestSupport.h"

namespace ziqtest {
extern const ziq::CResourceReader::CResourceRow CompositeDocumentTable[];
}

using namespace ziq;
using namespace ziqtest;

namespace {

// Fills its whole area with its first colour in the look of each pass.
class CFillView : public CView {
public:
    static constexpr char const* Tag = "test:fill-view";
    static CObject* create() { return new CFillView; }
    void draw(CSector const& sector) const override
    {
        drawFilledRect(sector, totalClipRegionIndex, viewColors->getResolvedColor(sector.colorStateIndex, 0), 255);
    }
};

// The window's flat background, in every byte of its pixels.
class CFlatView : public CView {
public:
    static constexpr char const* Tag = "test:flat-view";
    static CObject* create() { return new CFlatView; }
    void draw(CSector const& sector) const override;
};

// Shows the first image of its image set's range, centred.
class CImageView : public CView {
public:
    static constexpr char const* Tag = "test:image-view";
    static CObject* create() { return new CImageView; }
    void draw(CSector const& sector) const override
    {
        CColorList colors;
        getImageColors(sector, 0, true, colors);
        CPointInt position;
        getAlignedImageCoords(0, true, 0, 0, totalClipRegionIndex, position);
        // Tiled over the whole view: the set's first image is a frame's
        // edge piece, a few pixels of a button face.
        drawImage(sector, 0, true, colors, position, totalClipRegionIndex, 1.0, true, true, false);
    }
};

constexpr uint8_t Background = 0x20;
constexpr double Fps = 30.0;

void CFlatView::draw(CSector const& sector) const
{
    CRectangleInt const& a = sector.drawArea;
    for (int y = a.y; y < a.y + a.height; ++y)
        std::fill_n(sector.target->getPixel(a.x, y), a.width * 4, Background);
}

class ProductComposite : public ViewFixture {
protected:
    static void SetUpTestSuite()
    {
        for (auto const* row = CApplication::Creators; row->create; ++row)
            CObject::Creators.erase(CString(row->tag));
        CObject::SharedObject.reset(nullptr);
        test::RecordingConsole console;
        app = std::make_unique<CApplication>();
        startResult = app->init(CApplication::Creators, CApplication::Resources);
        product = CObject::SharedObject.detach();
        CResourceReader::registerResources(CompositeDocumentTable);
    }
    static void TearDownTestSuite()
    {
        CObject::SharedObject = product;
        CObject::SharedObject.reset(nullptr);
        product = nullptr;
        app.reset();
    }

    void SetUp() override
    {
        ASSERT_EQ(startResult, 0);
        ASSERT_NE(product, nullptr);
        ViewFixture::SetUp();
        ensureClass(CFillView::Tag, &CFillView::create, &CView::registerHandlers);
        ensureClass(CImageView::Tag, &CImageView::create, &CView::registerHandlers);
        ensureClass(CViewState::Tag, &CViewState::create, &CObject::registerHandlers);
        ensureClass(CViewColorSlot::Tag, &CViewColorSlot::create, &CObject::registerHandlers);
        ensureClass(CFlatView::Tag, &CFlatView::create, &CView::registerHandlers);
        ensureClass(CWindowRenderer::Tag, &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
        static_cast<COwnerObject*>(ui)->own(&bridge);
        // The editor clock runs on the main loop's, set by hand here.
        useManualLoopClock();
        clockStart = mainLoop().now();
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        // The views find palettes and image sets in the product's shared tree.
        own = CObject::SharedObject.detach();
        CObject::SharedObject = product;
        // Loading ends in "content-ready": the window is made, its first
        // frame drawn and shown.
        long err = ui->loadXMLData("CompositeWindow.xml", true);
        ASSERT_EQ(err, 0) << firstLineOf(err);
        win = find("win");
        ASSERT_NE(win, nullptr);
        renderer = dynamic_cast<CWindowRenderer*>(ui->findObjectInternal(".win.window-renderer"));
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(renderer->workerPool.getCount(), 2);
        button = find("win.button");
        ASSERT_NE(button, nullptr);
        map = win->getSectorMap();
        ASSERT_NE(map, nullptr);
        firstFrame = map->paintedSectors.getItemCount();
        native = static_cast<CPlatHeadlessWindow*>(renderer->nativeWindow);
        ASSERT_NE(native, nullptr);
        EXPECT_TRUE(native->isShown);
        framebuffer.resize(256, 160);
        show();
    }
    void TearDown() override
    {
        CObject::SharedObject.detach();
        CObject::SharedObject = own;
        ViewFixture::TearDown();
    }

    CView* find(char const* path) { return dynamic_cast<CView*>(ui->findObjectInternal(CString(".") + path)); }

    // One tick of the render timer at editor time t, then the paint; the
    // number of sectors drawn.
    int renderFrame(double t)
    {
        EXPECT_TRUE(mainLoop().setTime(clockStart + t));
        map->paintedSectors.clear();
        EXPECT_EQ(renderer->runEvent("render-timer"), 0);
        show();
        return map->paintedSectors.getItemCount();
    }
    // The painted window as the tests read it.
    void show()
    {
        CPlatHeadlessWindowBackend::instance().flushPaints();
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 256; ++x)
                std::copy_n(native->getTarget().getPixel(x, y), 3, framebuffer.getPixel(x, y));
    }
    // The views of one sector into `bitmap`; only `only` when given.
    void drawSector(CSector& s, CLinearBitmap& bitmap, CView const* only, uint8_t fill = Background)
    {
        bitmap.resize(CSector::Size, CSector::Size);
        std::fill(bitmap.getPixels(), bitmap.getPixels() + bitmap.getBytesPerRow() * CSector::Size, fill);
        s.target = &bitmap;
        s.drawArea = CRectangleInt{0, 0, CSector::Size, CSector::Size};
        for (auto it = s.layers.begin(); it != s.layers.end(); ++it)
            for (int i = 0; i < it->value.getItemCount(); ++i) {
                auto* v = dynamic_cast<CView*>(it->value[i]);
                // Every view of the sector prepares, as in a whole frame.
                if (v && v->getIsPrepareDraw(frame) && (!only || v == only))
                    v->drawAll(s);
            }
        s.target = nullptr;
    }
    // The button alone over a flat background, in its current look.
    void drawButtonAlone(CLinearBitmap& bitmap, uint8_t fill)
    {
        // A frame number of its own, so that the views prepare afresh.
        frame = ++renderer->frameCounter;
        drawSector(*buttonSector(), bitmap, button, fill);
    }
    CSector* buttonSector() const
    {
        return map->getSector(static_cast<int>(button->viewAreaClip.x) / CSector::Size,
                              static_cast<int>(button->viewAreaClip.y) / CSector::Size);
    }

    static inline std::unique_ptr<CApplication> app;
    static inline long startResult = -1;
    static inline CObject* product = nullptr;
    CObject* own = nullptr;
    CView* win = nullptr;
    CView* button = nullptr;
    CSectorMap* map = nullptr;
    CWindowRenderer* renderer = nullptr;
    CPlatHeadlessWindow* native = nullptr;
    CIdleBridge bridge;
    double clockStart = 0.0;
    int firstFrame = 0;
    CLinearBitmap framebuffer;
    int frame = 0;
};

// A copy of a bitmap, to compare frames after the renderer moved on.
std::vector<uint8_t> pixelsOf(CLinearBitmap const& b)
{
    return {b.getPixels(), b.getPixels() + static_cast<size_t>(b.getBytesPerRow()) * b.getHeight()};
}

TEST_F(ProductComposite, LaidOutHoveredAndDrawn)
{
    // Docked bar and row on top, chips inline in the row, the button docked
    // left, the scrolled panel filling the rest with its content cut.
    struct Box {
        char const* name;
        CRectangle clip;
    } const boxes[] = {
        {"win.bar", {0, 0, 256, 24}},
        {"win.row", {0, 24, 256, 40}},
        {"win.button", {0, 96, 64, 32}},
        {"win.scroll", {64, 64, 192, 96}},
        {"win.scroll.content", {64, 64, 192, 96}},
    };
    for (auto const& b : boxes) {
        CView* v = find(b.name);
        ASSERT_NE(v, nullptr) << b.name;
        EXPECT_EQ(v->viewAreaClip.x, b.clip.x) << b.name;
        EXPECT_EQ(v->viewAreaClip.y, b.clip.y) << b.name;
        EXPECT_EQ(v->viewAreaClip.width, b.clip.width) << b.name;
        EXPECT_EQ(v->viewAreaClip.height, b.clip.height) << b.name;
    }
    EXPECT_EQ(find("win.scroll.content")->viewAreaTotal.height, 300);
    CView* chip1 = find("win.row.chip1");
    CView* chip2 = find("win.row.chip2");
    EXPECT_EQ(chip1->viewAreaClip.x + 50, chip2->viewAreaClip.x);
    EXPECT_EQ(chip1->viewAreaClip.y, chip2->viewAreaClip.y);
    EXPECT_EQ(map->getViewAt(32, 112, false), static_cast<CSectorMapView*>(button));

    // The grid has a column more than 256 pixels fill; no view reaches it,
    // so only the 2 x 2 sectors with views are drawn.
    EXPECT_EQ(firstFrame, 4);
    CLinearBitmap sheet; // before, mid-fade, hovered, active, one above the other
    sheet.resize(256, 160 * 4);
    auto keep = [&](int row) {
        for (int y = 0; y < 160; ++y)
            std::copy_n(framebuffer.getPixel(0, y), 256 * 4, sheet.getPixel(0, 160 * row + y));
    };
    keep(0);
    // The button's square of the framebuffer against the button drawn alone.
    CSector* sector = buttonSector();
    ASSERT_NE(sector, nullptr);
    auto sameAsAlone = [&](CLinearBitmap const& alone) {
        int differ = 0;
        for (int y = 0; y < CSector::Size; ++y)
            for (int x = 0; x < 64; ++x)
                differ += std::memcmp(framebuffer.getPixel(x, sector->area.y + y), alone.getPixel(x, y), 3) != 0 &&
                          sector->area.y + y >= 96 && sector->area.y + y < 128;
        return differ;
    };
    CLinearBitmap idle;
    drawButtonAlone(idle, Background);
    EXPECT_EQ(sameAsAlone(idle), 0);
    EXPECT_NE(idle.getPixel(32, 112)[2], Background); // the image shows

    // Hover at 1 s; the renderer ticks 30 times a second on the manual clock.
    // Fades step on the frame's "render", before the frame moves the editor
    // clock: each frame shows the look of the previous tick's time.
    EXPECT_TRUE(mainLoop().setTime(clockStart + 1.0));
    shared->updateTime();
    ASSERT_EQ(button->setState("hover", false), 0);
    ASSERT_TRUE(button->isMorphTransitionRunning);
    struct Mid {
        int tick;
        double factor;
        std::vector<uint8_t> pixels;
    };
    std::vector<Mid> mids;
    double const pi = 3.141592653589793;
    int stoppedAt = 0;
    for (int tick = 1; tick <= 20 && !stoppedAt; ++tick) {
        int const sectors = renderFrame(1.0 + tick / Fps);
        if (!button->isMorphTransitionRunning) {
            stoppedAt = tick;
            break;
        }
        double const x = (tick - 1) / Fps / 0.4;
        double const eased = (1 - std::cos(pi * x)) / 2;
        if (eased > CViewBaseState::MorphSettled) {
            // Close enough to the new look: the fade ends on this frame.
            EXPECT_EQ(button->morphTransition.factor, 0.0);
            continue;
        }
        EXPECT_EQ(sectors, 1) << tick; // only the button's sector is dirty
        EXPECT_NEAR(button->morphTransition.factor, eased, 1e-9) << tick;
        if (tick == 4 || tick == 7)
            mids.push_back({tick, button->morphTransition.factor, pixelsOf(framebuffer)});
        if (tick == 7)
            keep(1);
    }
    // Eased past 0.95 at tick 12 (the time of tick 11) the new look is
    // taken; tick 13 ends the fade.
    EXPECT_EQ(stoppedAt, 13);
    ASSERT_EQ(mids.size(), 2u);
    EXPECT_NEAR(mids[0].factor, (1 - std::cos(pi / 4)) / 2, 1e-9);
    EXPECT_NEAR(mids[1].factor, 0.5, 1e-9);
    keep(2);
    CLinearBitmap hovered, overBlack, overWhite;
    drawButtonAlone(hovered, Background);
    drawButtonAlone(overBlack, 0);
    drawButtonAlone(overWhite, 255);
    EXPECT_EQ(sameAsAlone(hovered), 0);

    // Mid-fade: the idle look weighted 1 - f over the background, then the
    // hover look weighted f; checked where the hover look hides what is under it.
    auto weight = [](double w) { return static_cast<uint32_t>(std::round(w * 65536)); };
    for (auto const& m : mids) {
        int checked = 0, changed = 0;
        for (int y = 96; y < 128; ++y)
            for (int x = 0; x < 64; ++x) {
                int const sy = y - sector->area.y;
                if (std::memcmp(overBlack.getPixel(x, sy), overWhite.getPixel(x, sy), 3) != 0)
                    continue;
                uint8_t const* got = &m.pixels[static_cast<size_t>(y) * framebuffer.getBytesPerRow() + x * 4];
                for (int c = 0; c < 3; ++c) {
                    int const from = CLinearBitmap::blend16(Background, idle.getPixel(x, sy)[c], weight(1 - m.factor));
                    int const expected = CLinearBitmap::blend16(from, hovered.getPixel(x, sy)[c], weight(m.factor));
                    EXPECT_EQ(got[c], expected) << "tick " << m.tick << " at " << x << "," << y << " channel " << c;
                }
                ++checked;
                changed += idle.getPixel(x, sy)[0] != hovered.getPixel(x, sy)[0];
            }
        EXPECT_GT(checked, 200) << m.tick;
        EXPECT_GT(changed, 200) << m.tick; // the hover colour really differs
    }

    // "active" swaps colours and images; settled, the frame shows it alone.
    EXPECT_TRUE(mainLoop().setTime(clockStart + 2.0));
    shared->updateTime();
    ASSERT_EQ(button->setState("active", false), 0);
    EXPECT_EQ(renderFrame(2.5), 1);
    EXPECT_EQ(renderFrame(2.6), 1);
    EXPECT_EQ(renderFrame(2.7), 1);
    EXPECT_FALSE(button->isMorphTransitionRunning);
    keep(3);
    CLinearBitmap active;
    drawButtonAlone(active, Background);
    EXPECT_EQ(sameAsAlone(active), 0);
    EXPECT_NE(pixelsOf(active), pixelsOf(hovered));

    TempDir dir;
    EXPECT_TRUE(writePng(dir.path("ui-composite.png"), sheet));
#ifdef ZIQ_COMPOSITE_PNG
    EXPECT_TRUE(writePng(ZIQ_COMPOSITE_PNG, sheet));
#endif
}

} // namespace
