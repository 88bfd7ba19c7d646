#pragma once
// Scroller bars beside a stand-in scrolled view in a small window on the
// main loop's manual clock: the view records the position writes it gets,
// its frame is placed "scroller-v" (or "scroller-h") with the product's
// "shown" state, and the bar draws an image set of solid images (the thumb
// middle 4 long, the caps 6, the grips 5; 10 across).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatCursor.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Controls/Scrollers/CScrollerBar.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"

namespace ziqtest {

// Every write of its position attributes as "name=value", in order.
class CScrollerTestView : public ziq::CView {
public:
    static constexpr char const* Tag = "test:scrolled-view";
    std::vector<std::string> writes;

    static ziq::CObject* create() { return new CScrollerTestView; }
    long attrOffsetX(ziq::CAttribute& v) override
    {
        record("offset-x", v);
        return ziq::CView::attrOffsetX(v);
    }
    long attrOffsetY(ziq::CAttribute& v) override
    {
        record("offset-y", v);
        return ziq::CView::attrOffsetY(v);
    }
    long attrRatioX(ziq::CAttribute& v) override
    {
        record("ratio-x", v);
        return ziq::CView::attrRatioX(v);
    }
    long attrRatioY(ziq::CAttribute& v) override
    {
        record("ratio-y", v);
        return ziq::CView::attrRatioY(v);
    }

private:
    void record(char const* name, ziq::CAttribute& v)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s=%g", name, v.getDouble(-1));
        writes.push_back(text);
    }
};

class ScrollerBarFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(ziq::CScrollerBar::Tag, &ziq::CScrollerBar::create, &ziq::CScrollerBar::registerHandlers);
        ensureClass(CScrollerTestView::Tag, &CScrollerTestView::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CViewState::Tag, &ziq::CViewState::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        useManualLoopClock();
        drainLoop();
        // "VBar" 0-4 along y, "HBar" 5-9 along x.
        int const along[ziq::CScrollerBar::ImageCount] = {4, 6, 6, 5, 5};
        for (int i = 0; i < ziq::CScrollerBar::ImageCount; ++i) {
            putSolidImage(images, i, 10, along[i]);
            putSolidImage(images, 5 + i, along[i], 10);
        }
        images.setRange("VBar", 0, 4);
        images.setRange("HBar", 5, 9);
        // Listeners need the thread owner above them.
        scrollRoot = windowRoot("scroll-win", {{"palette", "Blue"}, {"width", "800"}, {"height", "500"}}, ui);
    }
    void TearDown() override
    {
        drainLoop();
        ControlsFixture::TearDown();
    }

    struct Scrolled {
        CScrollerTestView* view = nullptr;
        ziq::CView* frame = nullptr;
        ziq::CScrollerBar* bar = nullptr;
    };

    // Added and loaded as the document loader does, `fill` between the
    // view's own steps and its children's.
    template <class T>
    T* loaded(ziq::CObject* parent, char const* name, char const* tag, Attrs const& attrs,
              std::function<void(T*)> const& fill = nullptr)
    {
        auto* v = dynamic_cast<T*>(add(parent, name, tag));
        EXPECT_NE(v, nullptr) << tag;
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(v->setAttribute(key, value, false), 0) << key;
        long err = v->init();
        EXPECT_EQ(err, 0) << name << ": " << firstLineOf(err);
        if (fill)
            fill(v);
        EXPECT_EQ(v->initAttrs(), 0);
        err = v->initChilds();
        EXPECT_EQ(err, 0) << name << ": " << firstLineOf(err);
        return v;
    }

    // A view of `length` along the bar's axis (100 across) at the window's
    // corner with its frame and bar, laid out. The frame shows the bar only
    // in its state "shown" (0 to 22 across).
    Scrolled scrolled(char const* name, double length, Attrs barAttrs = {}, bool isVertical = true,
                      bool isScrollable = true)
    {
        Scrolled s;
        std::string const len = std::to_string(length);
        char const* across = isVertical ? "width" : "height";
        s.view = loaded<CScrollerTestView>(
            scrollRoot, name, CScrollerTestView::Tag,
            {{"placement", "overlay"},
             {isVertical ? "width" : "height", "100"},
             {isVertical ? "height" : "width", len.c_str()},
             {"is-scrollable", isScrollable ? "true" : "false"}},
            [&](CScrollerTestView* v) {
                s.frame = loaded<ziq::CView>(
                    v, isVertical ? "scroller-v" : "scroller-h", ziq::CView::Tag,
                    {{"placement", isVertical ? "scroller-v" : "scroller-h"},
                     {across, "0"},
                     {isVertical ? "height" : "width", "full"},
                     {"scrolled-view", "^"}},
                    [&](ziq::CView* f) {
                        loaded<ziq::CObject>(f, "shown", ziq::CViewState::Tag,
                                             {{"state-name", "shown"},
                                              {"state-attrs", across},
                                              {across, "22"},
                                              {"duration", "0.1"},
                                              {"morph-duration", "0.06"}});
                        barAttrs.insert(barAttrs.begin(), {{"placement", "full"},
                                                           {"width", "100%"},
                                                           {"height", "100%"},
                                                           {"is-vertical", isVertical ? "true" : "false"},
                                                           {"image-set-range", isVertical ? "VBar" : "HBar"},
                                                           {"timer-tag", "core:timer"},
                                                           {"scroll-fps", "16"},
                                                           {"is-intercepting", "true"}});
                        s.bar = loaded<ziq::CScrollerBar>(f, "bar", ziq::CScrollerBar::Tag, barAttrs,
                                                          [&](ziq::CScrollerBar* b) { b->imageSet = &images; });
                    });
            });
        EXPECT_EQ(scrollRoot->updateDelayedOperations(), 0);
        return s;
    }

    // The view and the bar put at (offset, ratio) without writes counted.
    static void place(Scrolled const& s, double offset, double ratio)
    {
        ASSERT_EQ(s.view->setAttribute(s.bar->isVertical ? "ratio-y" : "ratio-x", ratio, true), 0);
        ASSERT_EQ(s.view->setAttribute(s.bar->isVertical ? "offset-y" : "offset-x", offset, true), 0);
        ASSERT_EQ(s.bar->setScrollRatio(ratio, -1, false), 0);
        ASSERT_EQ(s.bar->setScrollOffset(offset, false, true), 0);
        s.view->writes.clear();
    }

    // The drawn thumb's length in pixels.
    static double thumbPixels(ziq::CScrollerBar const* bar)
    {
        ziq::CRectangle const& r = bar->partRects[ziq::CScrollerBar::PartBody];
        return bar->isVertical ? r.height : r.width;
    }

    ziq::CPlatHeadlessCursor& cursor() { return ziq::CPlatHeadlessCursor::instance(); }

    ziq::CImageSet images;
    ziq::CView* scrollRoot = nullptr;
};

} // namespace ziqtest
