#pragma once
// Windows of one editor as a group, with the real shared window data, its
// closer and its opener under a thread owner that delivers bridged events
// through the main loop on the manual clock. The root views answer
// "pre-close-window" as scripted and log what the group sends them; the
// renderers log "perform-close-window" and "popup-changed".
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Threads/CTimer.h"
#include "Platform/CPlatEventPump.h"
#include "UI/WindowTestSupport.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziqtest {

inline std::string lastSegment(ziq::CObject const& o)
{
    std::string const name = narrow(o.getFullName());
    return name.substr(name.rfind('.') + 1);
}

inline std::string paramText(ziq::CAttributeMap const& params)
{
    std::string text;
    for (auto it = params.begin(); it != params.end(); ++it)
        text += " " + narrow(it->key) + "=" + narrow(it->value.getString());
    return text;
}

inline long groupFailure(ziq::CObject const& o, char const* what)
{
    return ziq::createErrorCode(0, "tests/UI/WindowGroup", 1, o.getFullName(), "@ziqstr_test_group_Fail %1 failed.",
                                what);
}

// A view that logs "<name>:pre#<queue-id>" and answers each
// "pre-close-window" with the next entry of `closeAnswers` ("confirm",
// "deny", "silent", "fail", or several joined by "+"), confirming once they
// are used up, then logs "<name>:end". It logs "<name>:created" when it is
// made, fails its creation when told ("fail-create"), and logs
// "popup-created" with its parameters, failing it for the window tag in
// "fail-popup-created". Its second tag makes the error windows of the
// group's tests.
class CGroupView : public CRecorderView {
public:
    static constexpr char const* Tag = "test:group-view";
    static constexpr char const* ErrorTag = "test:group-error-view";
    std::vector<std::string> closeAnswers;

    static ziq::CObject* create() { return new CGroupView; }

    long init() override
    {
        if (long err = CRecorderView::init())
            return err;
        calls().push_back(lastSegment(*this) + ":created");
        return 0;
    }
    long initAttrs() override
    {
        if (getBoolAttribute("fail-create"))
            return groupFailure(*this, "creation");
        return CRecorderView::initAttrs();
    }
    long onPreCloseWindow(ziq::CAttributeMap& params) override
    {
        std::string const me = lastSegment(*this);
        calls().push_back(me + ":pre#" + narrow(params["queue-id"].getString()));
        std::string script = "confirm";
        if (!closeAnswers.empty()) {
            script = closeAnswers.front();
            closeAnswers.erase(closeAnswers.begin());
        }
        long result = 0;
        for (size_t start = 0; start <= script.size() && !result;) {
            size_t const end = std::min(script.find('+', start), script.size());
            std::string const step = script.substr(start, end - start);
            start = end + 1;
            if (step == "confirm" || step == "deny")
                result = confirmCloseWindow(params, step == "confirm", false);
            else if (step == "fail")
                result = groupFailure(*this, "pre-close-window");
        }
        calls().push_back(me + ":end");
        return result;
    }
    long onPopupCreated(ziq::CAttributeMap& params) override
    {
        calls().push_back(lastSegment(*this) + ":popup-created" + paramText(params));
        ziq::CString const& failFor = getStringAttribute("fail-popup-created");
        if (!failFor.isEmpty() && failFor == params["window-tag"].getString())
            return groupFailure(*this, "popup-created");
        return CRecorderView::onPopupCreated(params);
    }
};

class CGroupRenderer : public CTestRenderer {
public:
    static constexpr char const* Tag = "test:group-renderer";
    static ziq::CObject* create() { return new CGroupRenderer; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        CTestRenderer::registerHandlers(h);
        h.regEvent("perform-close-window", &_onPerform);
        h.regEvent("popup-changed", &_onPopupChanged);
    }
    static long _onPerform(ziq::CObject* o)
    {
        calls().push_back(lastSegment(*o->getParent()) + ":perform");
        return o->getBoolAttribute("fail-perform") ? groupFailure(*o, "perform-close-window") : 0;
    }
    static long _onPopupChanged(ziq::CObject* o, ziq::CAttributeMap& params)
    {
        calls().push_back(lastSegment(*o->getParent()) + ":popup-changed" + paramText(params));
        return 0;
    }
};

class WindowGroupFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ensureClass(CGroupView::Tag, &CGroupView::create, &ziq::CView::registerHandlers);
        ensureClass(CGroupView::ErrorTag, &CGroupView::create, &ziq::CView::registerHandlers);
        ensureClass(CGroupRenderer::Tag, &CGroupRenderer::create, &CGroupRenderer::registerHandlers);
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CWindowSharedData::Tag, &ziq::CWindowSharedData::create,
                    &ziq::CWindowSharedData::registerHandlers);
        ensureClass(ziq::CWindowCloser::Tag, &ziq::CWindowCloser::create, &ziq::CWindowCloser::registerHandlers);
        ensureClass(ziq::CWindowOpener::Tag, &ziq::CWindowOpener::create, &ziq::CWindowOpener::registerHandlers);
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        useManualLoopClock();
        drainLoop();
        ziq::CPlatHeadlessEventPump::instance().reset();
        // The editor's tree as the document makes it, under an owner whose
        // bridged events arrive through the main loop.
        ui->release();
        shared = nullptr;
        ui = add(holder, "ui", CLoopOwner::Tag);
        palette = add(ui, "palette", ziq::CDynamicPalette::Tag);
        group = static_cast<ziq::CWindowSharedData*>(build(ui, "window-shared-data", ziq::CWindowSharedData::Tag));
        if (withCloser)
            closer = static_cast<ziq::CWindowCloser*>(build(group, "window-closer", ziq::CWindowCloser::Tag));
        if (withOpener) {
            opener = static_cast<ziq::CWindowOpener*>(build(group, "window-opener", ziq::CWindowOpener::Tag));
            EXPECT_EQ(opener->setAttribute("timer-tag", "core:timer", true), 0);
            EXPECT_EQ(opener->setAttribute("update-fps", "15", true), 0);
            EXPECT_EQ(opener->setAttribute("wait-timeout", "5", true), 0);
        }
        take();
    }

    void TearDown() override
    {
        drainLoop();
        ziq::CPlatHeadlessEventPump::instance().reset();
        WindowFixture::TearDown();
    }

    // A root view of 200 x 100 at (0, 0) with its renderer (left in
    // `window`), not registered.
    CGroupView* groupWindow(char const* name, Attrs attrs = {}, ziq::CObject* parent = nullptr)
    {
        auto* root = static_cast<CGroupView*>(add(parent ? parent : holder, name, CGroupView::Tag));
        attrs.insert(attrs.begin(), {{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}});
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(root->setAttribute(key, value, false), 0);
        long const initErr = root->init();
        EXPECT_EQ(initErr, 0) << firstLineOf(initErr);
        EXPECT_EQ(root->initAttrs(), 0);
        window = static_cast<CTestRenderer*>(build(root, "renderer", CGroupRenderer::Tag));
        long const e = root->initChilds();
        EXPECT_EQ(e, 0) << firstLineOf(e);
        EXPECT_EQ(root->updateDelayedOperations(), 0);
        EXPECT_EQ(root->getSectorMap()->resize(root, 200, 100), 0);
        calls().clear();
        return root;
    }

    // Registered as well.
    CGroupView* registeredWindow(char const* name, Attrs attrs = {}, ziq::CObject* parent = nullptr)
    {
        CGroupView* root = groupWindow(name, std::move(attrs), parent);
        long const err = group->registerWindow(window);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        calls().clear();
        return root;
    }

    static std::string joined(std::vector<std::string> const& lines)
    {
        std::string text;
        for (auto const& l : lines)
            text += (text.empty() ? "" : " ") + l;
        return text;
    }

    bool withCloser = true;
    bool withOpener = true;
    ziq::CWindowSharedData* group = nullptr;
    ziq::CWindowCloser* closer = nullptr;
    ziq::CWindowOpener* opener = nullptr;
};

} // namespace ziqtest
