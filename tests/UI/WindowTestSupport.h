#pragma once
// Windows of the window-layer tests: root views of recorder views, placed
// at a global position with their renderer and a sector map of their size,
// and a clean desktop order and keyboard hook around each test.
#include <functional>

#include "Platform/CPlatWindowOrder.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/RecorderViewTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "UI/Windows/CKeyboardHook.h"

namespace ziqtest {

class WindowFixture : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ensureClass(CRecorderView::Tag, &CRecorderView::create, &ziq::CView::registerHandlers);
        ziq::CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        ziq::KeyboardHook.resetHook();
    }

    void TearDown() override
    {
        ziq::CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        ziq::KeyboardHook.resetHook();
        ViewFixture::TearDown();
    }

    // A root view of w x h at global (x, y) with its renderer (left in
    // `window`); `fill` adds the children before the root finishes loading.
    // Not registered.
    CRecorderView* recorderWindow(char const* name, double x, double y, double w, double h, Attrs attrs = {},
                                  std::function<void(CRecorderView*)> const& fill = {}, ziq::CObject* parent = nullptr)
    {
        auto* root = static_cast<CRecorderView*>(add(parent ? parent : holder, name, CRecorderView::Tag));
        std::string const width = std::to_string(w), height = std::to_string(h);
        attrs.insert(attrs.begin(), {{"is-root-view", "true"}, {"width", width.c_str()}, {"height", height.c_str()}});
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(root->setAttribute(key, value, false), 0);
        long const initErr = root->init();
        EXPECT_EQ(initErr, 0) << firstLineOf(initErr);
        EXPECT_EQ(root->initAttrs(), 0);
        window = static_cast<CTestRenderer*>(build(root, "renderer", CTestRenderer::Tag));
        window->actualX = x;
        window->actualY = y;
        if (fill)
            fill(root);
        long const e = root->initChilds();
        EXPECT_EQ(e, 0) << firstLineOf(e);
        EXPECT_EQ(root->updateDelayedOperations(), 0);
        EXPECT_EQ(root->getSectorMap()->resize(root, w, h), 0);
        return root;
    }

    CRecorderView* recorder(ziq::CObject* parent, char const* name, Attrs const& attrs = {})
    {
        return static_cast<CRecorderView*>(view(parent, name, attrs, nullptr, CRecorderView::Tag));
    }

    template <class T = CRecorderView>
    T* find(char const* path)
    {
        return dynamic_cast<T*>(holder->findObject(ziq::CString(".") + path));
    }

    static CTestRenderer* rendererOf(ziq::CObject* root)
    {
        return dynamic_cast<CTestRenderer*>(root->findObject(".renderer"));
    }

    // The log since the last take; cleared.
    static std::vector<std::string> take()
    {
        std::vector<std::string> out = calls();
        calls().clear();
        return out;
    }
};

} // namespace ziqtest
