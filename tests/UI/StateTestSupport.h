#pragma once
// Views of the state tests: a view over the state layer that records what
// its attribute handlers receive and reads a clock the stand-in renderer
// advances; the renderer sends "render" at every tick of a 30-per-second
// timer on the main loop's manual clock, then moves the clock on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CSharedAttribute.h"
#include "Core/Threads/CTimer.h"
#include "UI/Views/CViewBaseState.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"

namespace ziqtest {

// The editor clock of the stand-in renderer, seconds since its first tick.
inline double& editorClock()
{
    static double value = 0.0;
    return value;
}

class CStateView : public ziq::CViewBaseState {
public:
    static constexpr char const* Tag = "test:state-view";

    // Every handled attribute write as "name=text", in order.
    std::vector<std::string> writes;
    int redraws = 0;
    int readyRuns = 0;

    static ziq::CObject* create() { return new CStateView; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CViewBaseState::registerHandlers(h);
        for (char const* name :
             {"opacity", "width", "height", "label", "flag", "inner-border", "color-state", "image-set-range"}) {
            // The layers' own handlers still run after the recording.
            if (auto* found = h.attributeHandlers.findNode(name))
                baseHandlers()[name] = found->value;
            h.regAttribute(name, &_attrWrite);
        }
        h.regEvent("ping", &_onPing);
    }
    static ziq::CMap<ziq::CString, ziq::CAttributeHandler>& baseHandlers()
    {
        static ziq::CMap<ziq::CString, ziq::CAttributeHandler> table;
        return table;
    }
    static long _attrWrite(ziq::CObject* o, ziq::CAttribute& a) { return static_cast<CStateView*>(o)->attrWrite(a); }
    // The view's visibility follows its area; nothing to do in these tests.
    long handleVisibilityUpdate() override { return 0; }
    static long _onPing(ziq::CObject* o, ziq::CAttributeMap& m) { return static_cast<CStateView*>(o)->onPing(m); }

    long attrWrite(ziq::CAttribute& a)
    {
        // The handler learns its name only from the map; find it by identity.
        ziq::CString name;
        for (auto it = getAttributes().begin(); it != getAttributes().end(); ++it)
            if (&it->value == &a)
                name = it->key;
        writes.push_back(narrow(name) + "=" + narrow(a.getString()));
        if (a.getString() == "bad")
            return ziq::createErrorCode(0, "tests/UI", 1, getFullName(), "@ziqstr_test_bad Bad value.");
        if (auto* base = baseHandlers().findNode(name))
            return base->value(this, a);
        return 0;
    }
    long onPing(ziq::CAttributeMap& m)
    {
        std::string text = narrow(getFullName()) + ":ping";
        for (auto it = m.begin(); it != m.end(); ++it)
            text += " " + narrow(it->key) + "=" + narrow(it->value.getString()) + "/" +
                    std::to_string(static_cast<int>(it->value.getType()));
        calls().push_back(text);
        return 0;
    }

    double getTime() override { return editorClock(); }
    void requestRedrawAll() override
    {
        ++redraws;
        ziq::CViewBaseState::requestRedrawAll();
    }

    std::vector<std::string> writesOf(char const* name) const
    {
        std::vector<std::string> out;
        std::string const prefix = std::string(name) + "=";
        for (auto const& w : writes)
            if (w.rfind(prefix, 0) == 0)
                out.push_back(w.substr(prefix.size()));
        return out;
    }
};

class CStandInRenderer : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:renderer";
    int ticks = 0;
    double startTime = -1.0;

    static ziq::CObject* create() { return new CStandInRenderer; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regEvent("render-tick", &_onTick);
    }
    static long _onTick(ziq::CObject* o) { return static_cast<CStandInRenderer*>(o)->onTick(); }

    long onTick()
    {
        ++ticks;
        long err = sendEvent("render", false);
        if (startTime < 0.0)
            startTime = mainLoop().now();
        editorClock() = mainLoop().now() - startTime;
        return err;
    }
};

class StateFixture : public TreeFixture {
protected:
    using Attrs = std::vector<std::pair<char const*, char const*>>;

    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CStateView::Tag, &CStateView::create, &CStateView::registerHandlers);
        ensureClass(CStandInRenderer::Tag, &CStandInRenderer::create, &CStandInRenderer::registerHandlers);
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        ensureClass(ziq::CViewState::Tag, &ziq::CViewState::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        ensureClass("ui:param-data", &ziq::CObject::create, &ziq::CObject::registerHandlers);
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &ziq::CObject::registerHandlers);
        useManualLoopClock();
        drainLoop();
        editorClock() = 0.0;
        // Listeners hear events only below a thread owner.
        holder = build(makeRoot(), "ui", CLoopOwner::Tag);
    }

    void TearDown() override
    {
        drainLoop();
        TreeFixture::TearDown();
    }

    // Added under parent with its attributes held back, then init and
    // initAttrs as the loader runs them; initChilds comes with `finish`.
    template <class T = ziq::CObject>
    T* open(ziq::CObject* parent, char const* name, char const* tag, Attrs const& attrs = {})
    {
        ziq::CObject* o = add(parent, name, tag);
        // A view without a view above it is the top of its window.
        if (dynamic_cast<ziq::CViewBaseState*>(o) && !dynamic_cast<ziq::CViewBaseState*>(parent)) {
            EXPECT_EQ(o->setAttribute("is-root-view", "true", false), 0);
        }
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(o->setAttribute(key, value, false), 0);
        EXPECT_EQ(o->init(), 0) << name;
        EXPECT_EQ(o->initAttrs(), 0) << name;
        return static_cast<T*>(o);
    }
    static long finish(ziq::CObject* o) { return o->initChilds(); }

    // A whole child: opened and finished.
    template <class T = ziq::CObject>
    T* make(ziq::CObject* parent, char const* name, char const* tag, Attrs const& attrs = {})
    {
        T* o = open<T>(parent, name, tag, attrs);
        EXPECT_EQ(finish(o), 0) << name;
        return o;
    }

    ziq::CObject* state(ziq::CObject* view, char const* name, Attrs const& attrs)
    {
        return make(view, name, ziq::CViewState::Tag, attrs);
    }
    ziq::CObject* command(ziq::CObject* view, char const* name, Attrs const& attrs)
    {
        return make(view, name, ziq::CViewCommand::Tag, attrs);
    }

    // A root view named "win" holding the stand-in renderer "renderer",
    // whose full name it keeps in "window", with the renderer's timer at 30
    // ticks per second.
    CStateView* window()
    {
        auto* win = open<CStateView>(holder, "win", CStateView::Tag);
        renderer = open<CStandInRenderer>(win, "renderer", CStandInRenderer::Tag);
        auto* timer = make(renderer, "render-timer", ziq::CTimer::Tag, {{"fps", "30"}});
        renderer->listenObject(timer->getFullName(), "tick", "render-tick");
        EXPECT_EQ(finish(renderer), 0);
        EXPECT_EQ(win->setAttribute("window", renderer->getFullName(), true), 0);
        EXPECT_EQ(finish(win), 0);
        return win;
    }

    ziq::CObject* holder = nullptr;
    CStandInRenderer* renderer = nullptr;
};

} // namespace ziqtest
