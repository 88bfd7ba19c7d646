#pragma once
// Windows drawn by the real renderer on the headless window backend: root
// and child views that fill their area with a flat colour ("rgb", read when
// the frame is prepared), a renderer that records the pointer moves it is
// handed, and a fixture that builds windows as the document loader does
// (root, renderer and its timers, child views, then "content-ready").
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Core/Threads/CTimer.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/ViewTestSupport.h"
#include "UI/Windows/CKeyboardHook.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziqtest {

class CPaintView : public ziq::CView {
public:
    static constexpr char const* Tag = "test:paint-view";
    // Runs at the start of every draw, on whichever thread draws.
    static inline std::function<void(CPaintView const&)> onDraw;

    int rgb = 0;
    mutable std::atomic<int> draws{0};

    static ziq::CObject* create() { return new CPaintView; }

    bool prepareDraw() override
    {
        rgb = getIntAttribute("rgb");
        return !getBoolAttribute("is-skipped");
    }
    // The clip rectangle's part of the sector's update rectangle.
    void draw(ziq::CSector const& s) const override
    {
        ++draws;
        if (onDraw)
            onDraw(*this);
        ziq::CRectangle const clip = viewArea->clipRect;
        int const x0 = std::max(int(std::floor(clip.x)) - s.area.x, s.drawArea.x);
        int const y0 = std::max(int(std::floor(clip.y)) - s.area.y, s.drawArea.y);
        int const x1 = std::min(int(std::ceil(clip.x + clip.width)) - s.area.x, s.drawArea.x + s.drawArea.width);
        int const y1 = std::min(int(std::ceil(clip.y + clip.height)) - s.area.y, s.drawArea.y + s.drawArea.height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = s.target->getPixel(x, y);
                p[0] = uint8_t(rgb >> 16);
                p[1] = uint8_t(rgb >> 8);
                p[2] = uint8_t(rgb);
            }
    }
};

class CProbeRenderer : public ziq::CWindowRenderer {
public:
    static constexpr char const* Tag = "test:probe-renderer";
    std::vector<std::string> moves; // "x,y" of each pointer move handed over

    static ziq::CObject* create() { return new CProbeRenderer; }
    long onMouseMove(ziq::CAttributeMap& params) override
    {
        moves.push_back(std::to_string(int(params["x"].getDouble(-1))) + "," +
                        std::to_string(int(params["y"].getDouble(-1))));
        return 0;
    }
};

// Always accepts and never delivers: the editor's thread is the test's.
struct CIdleBridge : ziq::CObjectEventBridge {
    long bridgeEvent(ziq::CAttributeMap const&) override { return 0; }
};

// What the document's window templates give a root view: its own renderer
// "window-renderer" with the render and deactivate timers; "is-main-renderer"
// on the root makes it the editor's main window. For a root's initAttrs.
inline long addOwnRenderer(ziq::CObject* root)
{
    ziq::CObject* renderer = nullptr;
    if (long err = root->addChild(renderer, ziq::CWindowRenderer::Tag, "window-renderer", false))
        return err;
    if (long err = renderer->setAttribute("timer-tag", "core:timer", false))
        return err;
    if (root->getBoolAttribute("is-main-renderer")) {
        if (long err = renderer->setAttribute("is-main-window", "true", false))
            return err;
    }
    if (long err = renderer->init())
        return err;
    if (long err = renderer->initAttrs())
        return err;
    for (char const* name : {"render-timer", "deactivate-timer"}) {
        ziq::CAttributeMap attrs;
        attrs["fps"] = 30;
        ziq::CObject* timer = nullptr;
        if (long err = renderer->createChild(timer, "core:timer", name, false, &attrs, nullptr))
            return err;
    }
    return renderer->initChilds();
}

// A root view that brings its own renderer.
class CPopupCycleRoot : public CPaintView {
public:
    static constexpr char const* Tag = "test:popup-cycle-root";
    static ziq::CObject* create() { return new CPopupCycleRoot; }

    long initAttrs() override
    {
        if (long err = CPaintView::initAttrs())
            return err;
        return addOwnRenderer(this);
    }
};

class RendererFixture : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ensureClass(CPaintView::Tag, &CPaintView::create, &ziq::CView::registerHandlers);
        ensureClass(CProbeRenderer::Tag, &CProbeRenderer::create, &ziq::CWindowRenderer::registerHandlers);
        ensureClass(ziq::CWindowRenderer::Tag, &ziq::CWindowRenderer::create, &ziq::CWindowRenderer::registerHandlers);
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        static_cast<COwnerObject*>(ui)->own(&bridge);
        ziq::CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        backend.reset();
        ziq::KeyboardHook.resetHook();
        CPaintView::onDraw = nullptr;
    }
    void TearDown() override
    {
        CPaintView::onDraw = nullptr;
        ViewFixture::TearDown();
        ziq::CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        ziq::KeyboardHook.resetHook();
    }

    struct Recipe {
        Attrs root;
        Attrs renderer;
        std::vector<char const*> timers{"render-timer"};
        std::function<void(ziq::CView*)> fill;
        ziq::CObject* parent = nullptr;
        char const* rendererTag = CProbeRenderer::Tag;
    };

    // A root view of w x h with its renderer (under "ui" unless told); the first failing step's code
    // in `err` (then the window is left as that step left it).
    CPaintView* makeWindow(char const* name, double w, double h, Recipe const& recipe, long* err = nullptr)
    {
        auto* root = static_cast<CPaintView*>(add(recipe.parent ? recipe.parent : ui, name, CPaintView::Tag));
        std::string const width = std::to_string(w), height = std::to_string(h);
        Attrs attrs = recipe.root;
        // Every window needs an alignment; "bottom" keeps it at its base point.
        attrs.insert(attrs.begin(), {{"is-root-view", "true"},
                                     {"width", width.c_str()},
                                     {"height", height.c_str()},
                                     {"window-alignment", "bottom"}});
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(root->setAttribute(key, value, false), 0);
        long e = root->init();
        if (!e)
            e = root->initAttrs();
        ziq::CObject* r = add(root, "window-renderer", recipe.rendererTag);
        for (auto const& [key, value] : recipe.renderer)
            EXPECT_EQ(r->setAttribute(key, value, false), 0);
        if (!e)
            e = r->init();
        if (!e)
            e = r->initAttrs();
        for (char const* timer : recipe.timers) {
            ziq::CObject* t = add(r, timer, ziq::CTimer::Tag);
            t->setAttribute("fps", "30", false);
            EXPECT_EQ(t->init(), 0);
            EXPECT_EQ(t->initAttrs(), 0);
            EXPECT_EQ(t->initChilds(), 0);
        }
        if (!e)
            e = r->initChilds();
        if (!e && recipe.fill)
            recipe.fill(root);
        if (!e)
            e = root->initChilds();
        if (err)
            *err = e;
        else
            EXPECT_EQ(e, 0) << name << ": " << firstLineOf(e);
        return root;
    }

    CPaintView* paint(ziq::CObject* parent, char const* name, Attrs const& attrs)
    {
        return static_cast<CPaintView*>(view(parent, name, attrs, nullptr, CPaintView::Tag));
    }

    static CProbeRenderer* rendererOf(ziq::CObject* root)
    {
        return dynamic_cast<CProbeRenderer*>(root->findObject(".window-renderer"));
    }
    ziq::CPlatHeadlessWindow* nativeOf(ziq::CWindowRenderer* r)
    {
        return static_cast<ziq::CPlatHeadlessWindow*>(r->nativeWindow);
    }
    // The pixel's colour as 0xRRGGBB in the window's framebuffer; -1 outside.
    static int pixelAt(ziq::CPlatHeadlessWindow const* w, int x, int y)
    {
        uint8_t const* p = w ? w->getTarget().getPixel(x, y) : nullptr;
        return p ? (p[0] << 16) | (p[1] << 8) | p[2] : -1;
    }

    // Renders a frame, paints it and returns the window's w x h pixels as
    // pixelAt gives them, row by row.
    std::vector<int> renderedPixels(ziq::CWindowRenderer* r, int w, int h)
    {
        EXPECT_EQ(r->render(), 0);
        backend.flushPaints();
        ziq::CPlatHeadlessWindow const* window = nativeOf(r);
        std::vector<int> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(pixelAt(window, x, y));
        return pixels;
    }

    ziq::CPlatHeadlessWindowBackend& backend = ziq::CPlatHeadlessWindowBackend::instance();
    CIdleBridge bridge;
};

} // namespace ziqtest
