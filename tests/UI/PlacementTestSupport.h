#pragma once
// Views of the placement tests: a concrete view class over the placement
// layer that counts its "mouse-exit" events and visibility updates, and a
// fixture that builds view trees under a root view.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "Core/ObjectTestSupport.h"
#include "UI/Views/CViewBasePlacement.h"
#include "UI/LayoutTestSupport.h"

namespace ziqtest {

class CTestView : public ziq::CViewBasePlacement {
public:
    static constexpr char const* Tag = "test:view";

    int mouseExits = 0;
    int visibilityUpdates = 0;
    bool failMouseExit = false;

    static ziq::CObject* create() { return new CTestView; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CViewBasePlacement::registerHandlers(h);
        h.regEvent("mouse-exit", &_onMouseExit);
    }
    static long _onMouseExit(ziq::CObject* o) { return static_cast<CTestView*>(o)->onMouseExit(); }

    long onMouseExit()
    {
        ++mouseExits;
        if (failMouseExit)
            return ziq::createErrorCode(0, "tests/UI", 1, getFullName(),
                                        ziq::CString("@ziqstr_test_exit Exit failed."));
        return 0;
    }
    long handleVisibilityUpdate() override
    {
        ++visibilityUpdates;
        return 0;
    }
};

// Sets the process-wide interface scale for one scope.
class ScaleScope {
public:
    explicit ScaleScope(double scale) : saved(ziq::LocalSettings.uiScale) { ziq::LocalSettings.uiScale = scale; }
    ~ScaleScope() { ziq::LocalSettings.uiScale = saved; }

private:
    double saved;
};

// Counts what the placement layer asks of the sector map and passes every
// request on, so maps made inside the scope can be freed outside it.
class SectorMapCounter {
public:
    static inline int created = 0;
    static inline int destroyed = 0;
    // The views whose snapshots were dropped, with the rectangles.
    static inline std::vector<std::pair<ziq::CViewBasePlacement*, ziq::CRectangle>> cleared;

    SectorMapCounter()
    {
        created = destroyed = 0;
        cleared.clear();
        saved = ziq::SectorMapLink;
        ziq::SectorMapLink = {&create, &destroy, &clearSnapshot, &deleteView};
    }
    ~SectorMapCounter() { ziq::SectorMapLink = saved; }

private:
    static inline ziq::CSectorMapLink saved{};
    static ziq::CSectorMap* create()
    {
        ++created;
        return saved.create();
    }
    static void destroy(ziq::CSectorMap* map)
    {
        ++destroyed;
        saved.destroy(map);
    }
    static void clearSnapshot(ziq::CSectorMap* map, ziq::CRectangle const& area, ziq::CViewBasePlacement* view)
    {
        cleared.emplace_back(view, area);
        saved.clearSnapshot(map, area, view);
    }
    static void deleteView(ziq::CSectorMap* map, ziq::CRectangle const& area, ziq::CViewBasePlacement* view)
    {
        saved.deleteView(map, area, view);
    }
};

class PlacementFixture : public TreeFixture {
protected:
    using Attrs = std::vector<std::pair<char const*, char const*>>;

    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CTestView::Tag, &CTestView::create, &CTestView::registerHandlers);
        holder = makeRoot();
    }

    // A view added under parent with attributes held back, then initialised
    // as the loader does; the result of init (or of initAttrs) in `err`.
    CTestView* view(ziq::CObject* parent, char const* name, Attrs const& attrs = {}, long* err = nullptr)
    {
        auto* v = static_cast<CTestView*>(add(parent, name, CTestView::Tag));
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(v->setAttribute(key, value, false), 0);
        long e = v->init();
        if (!e)
            e = v->initAttrs();
        if (!e)
            e = v->initChilds();
        if (err)
            *err = e;
        else
            EXPECT_EQ(e, 0) << name;
        return v;
    }

    CTestView* rootView(Attrs attrs = {})
    {
        attrs.emplace_back("is-root-view", "true");
        return view(holder, "win", attrs);
    }

    // Sets an attribute now and returns the handler's first message line.
    static std::string set(ziq::CObject* v, char const* name, char const* value)
    {
        return firstLineOf(v->setAttribute(name, value, true));
    }

    static std::string firstLineOf(long code)
    {
        auto lines = takeLines(code);
        return lines.empty() ? std::string() : lines[0];
    }

    static float var(ziq::CViewBasePlacement* v, ziq::CViewArea::EVariable slot) { return v->viewArea->get(slot); }

    ziq::CObject* holder = nullptr;
};

} // namespace ziqtest
