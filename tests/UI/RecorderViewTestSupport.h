#pragma once
// A view that logs every input event it receives, with its parameter map,
// and fails on cue: the witness of the window layer's dispatch tests. Each
// event is logged into calls() as "<last name segment>:<event>" followed by
// " key=value" for each parameter in key order, before the view's own
// handler runs.
#include <functional>
#include <set>
#include <string>

#include "Core/ObjectTestSupport.h"
#include "UI/Views/CView.h"

namespace ziqtest {

class CRecorderView : public ziq::CView {
public:
    static constexpr char const* Tag = "test:recorder-view";

    // Events whose handler fails, after it has been logged and run.
    std::set<std::string> failOn;
    // Runs after an event was logged, before the view's own handler: for
    // handlers that re-enter the window layer.
    std::function<void(std::string const& event)> onEvent;

    static ziq::CObject* create() { return new CRecorderView; }

    long onBlur() override
    {
        return handle("blur", nullptr, [&] { return CView::onBlur(); });
    }
    long onFocus(ziq::CAttributeMap& p) override
    {
        return handle("focus", &p, [&] { return CView::onFocus(p); });
    }
    long onKeyPress(ziq::CAttributeMap& p) override
    {
        return handle("key-press", &p, [&] { return CView::onKeyPress(p); });
    }
    long onKeyRelease(ziq::CAttributeMap& p) override
    {
        return handle("key-release", &p, [&] { return CView::onKeyRelease(p); });
    }
    long onMouseCancel() override
    {
        return handle("mouse-cancel", nullptr, [&] { return CView::onMouseCancel(); });
    }
    long onMouseCancelR() override
    {
        return handle("mouse-cancel-r", nullptr, [&] { return CView::onMouseCancelR(); });
    }
    long onMouseEnter() override
    {
        return handle("mouse-enter", nullptr, [&] { return CView::onMouseEnter(); });
    }
    long onMouseExit() override
    {
        return handle("mouse-exit", nullptr, [&] { return CView::onMouseExit(); });
    }
    long onMouseTopExit() override
    {
        return handle("mouse-top-exit", nullptr, [&] { return CView::onMouseTopExit(); });
    }
    long onMouseMove(ziq::CAttributeMap& p) override
    {
        return handle("mouse-move", &p, [&] { return CView::onMouseMove(p); });
    }
    long onMousePress(ziq::CAttributeMap& p) override
    {
        return handle("mouse-press", &p, [&] { return CView::onMousePress(p); });
    }
    long onMousePressR(ziq::CAttributeMap& p) override
    {
        return handle("mouse-press-r", &p, [&] { return CView::onMousePressR(p); });
    }
    long onMouseRelease(ziq::CAttributeMap& p) override
    {
        return handle("mouse-release", &p, [&] { return CView::onMouseRelease(p); });
    }
    long onMouseReleaseR(ziq::CAttributeMap& p) override
    {
        return handle("mouse-release-r", &p, [&] { return CView::onMouseReleaseR(p); });
    }
    long onMouseWheel(ziq::CAttributeMap& p) override
    {
        return handle("mouse-wheel", &p, [&] { return CView::onMouseWheel(p); });
    }
    long onMouseXButtonPress(ziq::CAttributeMap& p) override
    {
        return handle("mouse-xbutton-press", &p, [&] { return CView::onMouseXButtonPress(p); });
    }
    long onMouseXButtonRelease(ziq::CAttributeMap& p) override
    {
        return handle("mouse-xbutton-release", &p, [&] { return CView::onMouseXButtonRelease(p); });
    }

private:
    template <class Base>
    long handle(char const* event, ziq::CAttributeMap const* params, Base base)
    {
        std::string const name = narrow(getFullName());
        std::string line = name.substr(name.rfind('.') + 1) + ":" + event;
        if (params)
            for (auto it = params->begin(); it != params->end(); ++it)
                line += " " + narrow(it->key) + "=" + narrow(it->value.getString());
        calls().push_back(line);
        if (onEvent)
            onEvent(event);
        if (long err = base())
            return err;
        if (failOn.count(event))
            return ziq::createErrorCode(0, "tests/UI/CRecorderView", 1, getFullName(),
                                        "@ziqstr_test_recorder_Fail %1 failed.", event);
        return 0;
    }
};

} // namespace ziqtest
