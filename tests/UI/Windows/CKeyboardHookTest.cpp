// The one window of the process that takes key presses: moved by focus
// changes in any editor, and never matched by a window of another editor
// or one made later under the same name.
#include <gtest/gtest.h>

#include "UI/WindowTestSupport.h"

namespace ziqtest {
namespace {

using ziq::KeyboardHook;

class KeyboardHookEditors : public WindowFixture {
protected:
    struct Editor {
        CTestSharedData* shared = nullptr;
        CTestRenderer* window = nullptr;
        CRecorderView* field = nullptr;
    };

    // An editor of its own root, with a window "win" holding the focusable
    // view "field": the same names in every editor.
    Editor editor(ziq::CObject* root)
    {
        Editor e;
        ziq::CObject* editorUi = addThreadOwner(root, "ui", nullptr);
        e.shared = static_cast<CTestSharedData*>(build(editorUi, "window-shared-data", CTestSharedData::Tag));
        add(editorUi, "palette", ziq::CDynamicPalette::Tag);
        recorderWindow(
            "win", 0, 0, 100, 100, {},
            [&](CRecorderView* r) {
                e.field =
                    recorder(r, "field",
                             {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"is-focusable", "true"}});
            },
            root);
        e.window = window;
        EXPECT_EQ(e.shared->registerWindow(e.window), 0);
        return e;
    }
};

TEST_F(KeyboardHookEditors, TheLastFocusChangeOfAnyEditorTakesTheKeys)
{
    EXPECT_TRUE(KeyboardHook.isEmpty());
    Editor first = editor(makeRoot());
    Editor second = editor(makeRoot());
    ASSERT_EQ(first.window->getFullName(), second.window->getFullName());

    ASSERT_EQ(first.shared->setFocusedView(first.window, first.field, false), 0);
    EXPECT_TRUE(KeyboardHook.isHook(first.window));
    EXPECT_FALSE(KeyboardHook.isHook(second.window)); // same name, other editor

    ASSERT_EQ(second.shared->setFocusedView(second.window, second.field, false), 0);
    EXPECT_FALSE(KeyboardHook.isHook(first.window)); // the first passes keys on
    EXPECT_TRUE(KeyboardHook.isHook(second.window));

    // Losing the focus in the second editor empties the hook.
    ASSERT_EQ(second.shared->setFocusedView(nullptr, nullptr, false), 0);
    EXPECT_TRUE(KeyboardHook.isEmpty());
    EXPECT_FALSE(KeyboardHook.isHook(second.window));
}

TEST_F(KeyboardHookEditors, AWindowMadeAfterTheHookedOneWentTakesNoKeys)
{
    ziq::CObject* closedRoot = makeRoot();
    Editor closed = editor(closedRoot);
    ASSERT_EQ(closed.shared->setFocusedView(closed.window, closed.field, false), 0);
    ASSERT_TRUE(KeyboardHook.isHook(closed.window));
    // The editor closes without its window giving the hook back; a new
    // editor builds the same window, perhaps at the freed address.
    while (closedRoot->getChildCount() > 0)
        closedRoot->getChild(closedRoot->getChildCount() - 1)->release();
    Editor reopened = editor(makeRoot());
    EXPECT_FALSE(KeyboardHook.isEmpty());
    EXPECT_FALSE(KeyboardHook.isHook(reopened.window));
}

TEST_F(KeyboardHookEditors, SettingAndResettingAreIdempotent)
{
    Editor e = editor(makeRoot());
    KeyboardHook.setHook(e.window);
    KeyboardHook.setHook(e.window);
    EXPECT_TRUE(KeyboardHook.isHook(e.window));
    KeyboardHook.resetHook();
    KeyboardHook.resetHook();
    EXPECT_TRUE(KeyboardHook.isEmpty());
    KeyboardHook.setHook(nullptr); // none is no window
    EXPECT_TRUE(KeyboardHook.isEmpty());
    EXPECT_FALSE(KeyboardHook.isHook(nullptr));
}

} // namespace
} // namespace ziqtest
