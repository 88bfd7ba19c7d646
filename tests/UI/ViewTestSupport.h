#pragma once
// Views of the view-object tests, with stand-ins for the window layer: the
// shared window data (recording the popups it is asked to open), a window
// renderer that records the events views run on it, and a window closer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/CPlatCursor.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Views/CView.h"

namespace ziqtest {

struct OpenRequest {
    std::string opener;
    std::string tag;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string waitFor;
    bool isShowError = false;

    std::string attr(char const* key) const
    {
        for (auto const& [k, v] : attrs)
            if (k == key)
                return v;
        return "<none>";
    }
};

class CTestSharedData : public ziq::CWindowSharedData {
public:
    static constexpr char const* Tag = "test:window-shared-data";
    std::vector<OpenRequest> requests;

    static ziq::CObject* create() { return new CTestSharedData; }

    long openWindowDelayed(ziq::CString const& opener, ziq::CString const& tag, ziq::CString const& name,
                           ziq::CAttributeMap const& attributes, ziq::CString const& waitFor, bool isShowError) override
    {
        OpenRequest r{narrow(opener), narrow(tag), narrow(name), {}, narrow(waitFor), isShowError};
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            r.attrs.emplace_back(narrow(it->key), narrow(it->value.getString()));
        requests.push_back(r);
        return 0;
    }
};

// Records "<name>:<event>" into calls() for the events views send windows.
// Starts as views need it only: it names itself in the root's "window" and
// reads the root's unique name; no threads, timers, registration or native
// window (those are the renderer's own tests').
class CTestRenderer : public ziq::CWindowRenderer {
public:
    static constexpr char const* Tag = "test:window-renderer";
    bool failOrigin = false;
    int originCalls = 0;

    static ziq::CObject* create() { return new CTestRenderer; }
    long init() override
    {
        if (long err = ziq::CObject::init())
            return err;
        if (ziq::CObject* root = getParent()) {
            if (long err = root->setAttributeLiteral("window", getFullName(), false))
                return err;
            uniqueName = root->getStringAttribute("unique-name");
        }
        return 0;
    }
    long initChilds() override { return ziq::CObject::initChilds(); }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CWindowRenderer::registerHandlers(h);
        h.regEvent("content-ready", &_onRecord<0>);
        h.regEvent("close-window", &_onRecord<1>);
        h.regEvent("popup-close", &_onRecord<2>);
        h.regEvent("focus-lost", &_onRecord<3>);
    }
    template <int N>
    static long _onRecord(ziq::CObject* o)
    {
        static char const* const names[] = {"content-ready", "close-window", "popup-close", "focus-lost"};
        calls().push_back(narrow(o->getFullName()) + ":" + names[N]);
        return 0;
    }
    long updateWindowOrigin() override
    {
        ++originCalls;
        if (failOrigin)
            return ziq::createErrorCode(0, "tests/UI", 1, getFullName(), "@ziqstr_test_origin Origin failed.");
        return ziq::CWindowRenderer::updateWindowOrigin();
    }
};

// Records the closer's answers as "<event> <queue-id> <window>".
class CTestCloser : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:window-closer";
    static ziq::CObject* create() { return new CTestCloser; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regEvent("confirm-close-window", &_onAnswer<true>);
        h.regEvent("deny-close-window", &_onAnswer<false>);
    }
    template <bool Confirm>
    static long _onAnswer(ziq::CObject*, ziq::CAttributeMap& m)
    {
        calls().push_back(std::string(Confirm ? "confirm " : "deny ") + std::to_string(m["queue-id"].getInt(-1)) + " " +
                          narrow(m["window"].getString()));
        return 0;
    }
};

// A placement-only view: what a view finds where it expects a view object.
class CPlainPlacementView : public ziq::CViewBasePlacement {
public:
    static constexpr char const* Tag = "test:plain-view";
    static ziq::CObject* create() { return new CPlainPlacementView; }
    long handleVisibilityUpdate() override { return 0; }
};

class ViewFixture : public TreeFixture {
protected:
    using Attrs = std::vector<std::pair<char const*, char const*>>;

    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(ziq::CView::Tag, &ziq::CView::create, &ziq::CView::registerHandlers);
        ensureClass(CTestSharedData::Tag, &CTestSharedData::create, &ziq::CWindowSharedData::registerHandlers);
        ensureClass(CTestRenderer::Tag, &CTestRenderer::create, &CTestRenderer::registerHandlers);
        ensureClass(CTestCloser::Tag, &CTestCloser::create, &CTestCloser::registerHandlers);
        ensureClass(CPlainPlacementView::Tag, &CPlainPlacementView::create, &ziq::CViewBasePlacement::registerHandlers);
        ensureClass(ziq::CDynamicPalette::Tag, &ziq::CDynamicPalette::create, &ziq::CDynamicPalette::registerHandlers);
        holder = makeRoot();
        // Listeners need a thread owner above them.
        ui = addThreadOwner(holder, "ui", nullptr);
        shared = static_cast<CTestSharedData*>(build(ui, "window-shared-data", CTestSharedData::Tag));
        palette = add(ui, "palette", ziq::CDynamicPalette::Tag);
        savedScale = ziq::LocalSettings.uiScale;
        ziq::CPlatHeadlessCursor::instance().reset();
    }

    void TearDown() override
    {
        ziq::LocalSettings.uiScale = savedScale;
        ziq::CPlatHeadlessCursor::instance().reset();
        TreeFixture::TearDown();
    }

    // A view added and loaded as the loader does; the first failing step's
    // code in `err` (then the view is left as that step left it).
    ziq::CView* view(ziq::CObject* parent, char const* name, Attrs const& attrs = {}, long* err = nullptr,
                     char const* tag = ziq::CView::Tag)
    {
        auto* v = static_cast<ziq::CView*>(add(parent, name, tag));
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
            EXPECT_EQ(e, 0) << name << ": " << firstLineOf(e);
        return v;
    }

    // A root view with its window renderer, which names itself in the
    // root's "window" before the root finishes loading.
    ziq::CView* windowRoot(char const* name = "win", Attrs attrs = {}, ziq::CObject* parent = nullptr)
    {
        attrs.emplace_back("is-root-view", "true");
        auto* v = static_cast<ziq::CView*>(add(parent ? parent : holder, name, ziq::CView::Tag));
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(v->setAttribute(key, value, false), 0);
        EXPECT_EQ(v->init(), 0);
        EXPECT_EQ(v->initAttrs(), 0);
        window = static_cast<CTestRenderer*>(build(v, "renderer", CTestRenderer::Tag));
        long const e = v->initChilds();
        EXPECT_EQ(e, 0) << firstLineOf(e);
        return v;
    }

    static std::string firstLineOf(long code)
    {
        auto lines = takeLines(code);
        return lines.empty() ? std::string() : lines[0];
    }

    int countLog(std::string const& part) const
    {
        int n = 0;
        for (auto const& l : console.lines)
            n += l.find(part) != std::string::npos;
        return n;
    }

    ziq::CObject* holder = nullptr;
    ziq::CObject* ui = nullptr;
    CTestSharedData* shared = nullptr;
    ziq::CObject* palette = nullptr;
    CTestRenderer* window = nullptr;
    double savedScale = 0.0;
};

} // namespace ziqtest
