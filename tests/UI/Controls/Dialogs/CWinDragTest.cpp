// The window drag body without a display: a window object that logs the
// origins it is moved to and each "constrain-window", a pointer moved
// through the window group's pointer record, and bodies that are the root
// of their window or inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CPlatCursor.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/ViewTestSupport.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziqtest {
namespace {

// Logs "x,y" whenever its origin handler runs and "constrain" for each
// "constrain-window"; takes the root's "content-ready".
class CWinDragTestWindow : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:win-drag-window";
    std::vector<std::string> log;

    static ziq::CObject* create() { return new CWinDragTestWindow; }
    // x and y share _origin, which logs both coordinates as whole numbers. The cases show one
    // entry per move.
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regAttribute("x", &_origin);
        h.regAttribute("y", &_origin);
        h.regEvent("constrain-window", &_constrain);
        h.regEvent("content-ready", &_ignored);
    }
    static long _ignored(ziq::CObject*) { return 0; }
    static long _origin(ziq::CObject* o, ziq::CAttribute&)
    {
        auto* w = static_cast<CWinDragTestWindow*>(o);
        w->log.push_back(std::to_string(int(w->getDoubleAttribute("x"))) + "," +
                         std::to_string(int(w->getDoubleAttribute("y"))));
        return 0;
    }
    static long _constrain(ziq::CObject* o)
    {
        static_cast<CWinDragTestWindow*>(o)->log.push_back("constrain");
        return 0;
    }
};

// Shift precision is set to 0.5 so that the shift case can show the drag ignores it.
class WinDrag : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ensureClass(ziq::CWinDrag::Tag, &ziq::CWinDrag::create, &ziq::CView::registerHandlers);
        ensureClass(CWinDragTestWindow::Tag, &CWinDragTestWindow::create, &CWinDragTestWindow::registerHandlers);
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CGlobalSettings::Tag, &ziq::CGlobalSettings::create, &ziq::CGlobalSettings::registerHandlers);
        settings = static_cast<ziq::CGlobalSettings*>(build(ui, "global-settings", ziq::CGlobalSettings::Tag));
        ASSERT_EQ(settings->setAttribute("shift-key-precision", "0.5", true), 0);
        pointerTo(500, 400);
    }

    // Loaded as the document loader does: the commands that mark
    // "pressed", "moved" and "released", then the window object of a root.
    template <class T = ziq::CWinDrag>
    T* body(ziq::CObject* parent, char const* name, Attrs const& attrs, char const* tag = ziq::CWinDrag::Tag)
    {
        // Attributes go on before init, and the commands and window follow in the order shown.
        // Each command sets "seen-<event>" to "yes" when its event runs, which is what seen()
        // reads.
        auto* v = static_cast<T*>(add(parent, name, tag));
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(v->setAttribute(key, value, false), 0);
        long err = v->init();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        EXPECT_EQ(v->initAttrs(), 0);
        for (char const* event : {"mouse-press", "mouse-move", "mouse-release"}) {
            ziq::CObject* c = add(v, event, ziq::CViewCommand::Tag);
            EXPECT_EQ(c->setAttribute("on-event", event, false), 0);
            EXPECT_EQ(c->setAttribute("set-attr", (std::string("seen-") + event).c_str(), false), 0);
            EXPECT_EQ(c->setAttribute("set-attr-value", "yes", false), 0);
            EXPECT_EQ(c->init(), 0);
            EXPECT_EQ(c->initAttrs(), 0);
            EXPECT_EQ(c->initChilds(), 0);
        }
        // A root body gets the logging window as its child "renderer", placed at (100, 50), as the
        // start point of every drag.
        if (v->getBoolAttribute("is-root-view")) {
            win = static_cast<CWinDragTestWindow*>(build(v, "renderer", CWinDragTestWindow::Tag));
            EXPECT_EQ(v->setAttributeLiteral("window", win->getFullName(), false), 0);
            EXPECT_EQ(win->setAttribute("actual-x", 100.0, false), 0);
            EXPECT_EQ(win->setAttribute("actual-y", 50.0, false), 0);
        }
        err = v->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        return v;
    }
    ziq::CWinDrag* rootBody(char const* draggable)
    {
        Attrs attrs{{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}};
        // A null argument leaves "is-window-draggable" unset, which is the "missing" case.
        if (draggable)
            attrs.emplace_back("is-window-draggable", draggable);
        return body(holder, "win", attrs);
    }

    void pointerTo(double x, double y)
    {
        ziq::CAttributeMap map;
        map["x"] = x;
        map["y"] = y;
        // The drag reads the pointer from this shared record, not from the event map.
        shared->hidInfo.updateFromMouseEvent(map);
    }
    static long mouse(ziq::CObject* v, char const* event, bool isShift = false)
    {
        ziq::CAttributeMap map;
        map["button"] = int('L');
        map["is-shift"] = isShift ? 1 : 0;
        return v->runEvent(event, map);
    }
    // Press, moves to the given points, release; the pointer starts at (500, 400).
    void drag(ziq::CObject* v, std::vector<std::pair<double, double>> const& moves, bool isShift = false)
    {
        pointerTo(500, 400);
        EXPECT_EQ(mouse(v, "mouse-press"), 0);
        for (auto const& [dx, dy] : moves) {
            pointerTo(500 + dx, 400 + dy);
            EXPECT_EQ(mouse(v, "mouse-move", isShift), 0);
        }
        EXPECT_EQ(mouse(v, "mouse-release"), 0);
    }
    static std::string seen(ziq::CObject* v)
    {
        std::string out;
        for (char const* event : {"mouse-press", "mouse-move", "mouse-release"})
            if (v->getStringAttribute((std::string("seen-") + event).c_str()) == ziq::CString("yes"))
                out += std::string(out.empty() ? "" : " ") + event;
        return out;
    }
    std::string joinedLog() const
    {
        std::string out;
        for (auto const& l : win->log)
            out += (out.empty() ? "" : " ") + l;
        return out;
    }

    ziq::CGlobalSettings* settings = nullptr;
    CWinDragTestWindow* win = nullptr;
};

TEST_F(WinDrag, MovesTheWindowToItsPressPositionPlusThePointersTravel)
{
    struct Case {
        char const* name;
        std::vector<std::pair<double, double>> moves;
        bool isShift;
        bool isTablet;
        char const* log;
    };
    // From (100, 50), a travel of (30, -12) gives 130,38. Moves are one to one whether or not
    // shift is held, and "constrain" is logged once, at release.
    Case const cases[] = {
        {"two moves", {{30, -12}, {45, 5}}, false, false, "130,38 145,55 constrain"},
        {"no move", {}, false, false, "constrain"},
        {"shift held: one to one", {{30, -12}, {45, 5}}, true, false, "130,38 145,55 constrain"},
        {"tablet mode", {{-20, 7}}, false, true, "80,57 constrain"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(settings->setAttribute("tablet-mode", c.isTablet ? "true" : "false", true), 0);
        ziq::CWinDrag* v = rootBody("true");
        auto& cursor = ziq::CPlatHeadlessCursor::instance();
        // The counters are reset so each case checks only its own drag.
        cursor.reset();
        drag(v, c.moves, c.isShift);
        EXPECT_EQ(joinedLog(), c.log);
        EXPECT_FALSE(v->isDragging);
        // The pointer is never hidden or moved by the drag.
        EXPECT_EQ(cursor.hideCalls, 0);
        EXPECT_EQ(cursor.warpCalls, 0);
        // Released so the next case can build a fresh "win".
        v->release();
    }
}

TEST_F(WinDrag, EachPressStartsAgainFromTheWindowsPosition)
{
    ziq::CWinDrag* v = rootBody("true");
    drag(v, {{10, 10}});
    // The window went elsewhere in between (the desktop pulled it back).
    ASSERT_EQ(win->setAttribute("actual-x", 300.0, false), 0);
    ASSERT_EQ(win->setAttribute("actual-y", 20.0, false), 0);
    drag(v, {{-5, 4}});
    // The second press reads the window at (300, 20), so a travel of (-5, 4) gives 295,24.
    EXPECT_EQ(joinedLog(), "110,60 constrain 295,24 constrain");
}

TEST_F(WinDrag, AWindowThatIsNotDraggableOnlyRunsPressAndReleaseCommands)
{
    for (char const* flag : {"false", static_cast<char const*>(nullptr)}) {
        SCOPED_TRACE(flag ? flag : "missing");
        ziq::CWinDrag* v = rootBody(flag);
        pointerTo(500, 400);
        EXPECT_EQ(mouse(v, "mouse-press"), 0);
        EXPECT_FALSE(v->isDragging);
        pointerTo(560, 420);
        EXPECT_EQ(mouse(v, "mouse-move"), 0);
        EXPECT_EQ(mouse(v, "mouse-release"), 0);
        // The move command never ran, and without a drag no "constrain" is logged at release.
        EXPECT_EQ(seen(v), "mouse-press mouse-release");
        EXPECT_TRUE(win->log.empty()) << joinedLog();
        v->release();
    }
}

TEST_F(WinDrag, AnInnerBodyFollowsItsRootViewsSetting)
{
    struct Case {
        char const* root;
        char const* inner;
        char const* log;
    };
    // The inner body follows the root's flag, not its own: under a draggable root it drags even
    // when set to false, and under a fixed root it drags nothing.
    Case const cases[] = {
        {"true", "false", "130,38 constrain"},
        {"false", "true", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string("root ") + c.root);
        auto* root =
            body(holder, "win",
                 {{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}, {"is-window-draggable", c.root}});
        ziq::CWinDrag* inner = body(root, "main", {{"placement", "full"}, {"is-window-draggable", c.inner}});
        drag(inner, {{30, -12}});
        EXPECT_EQ(joinedLog(), c.log);
        // The root's window object is the inner body's.
        EXPECT_EQ(inner->window.get(), static_cast<ziq::CObject*>(win));
        root->release();
    }
}

TEST_F(WinDrag, WithoutAWindowObjectNoDragStartsAndTheLookupIsLogged)
{
    ziq::CWinDrag* v = rootBody("true");
    // The window path names no object, so the press finds no window and no drag starts.
    ASSERT_EQ(v->setAttributeLiteral("window", "ui.no-such-window", false), 0);
    console.lines.clear();
    drag(v, {{30, -12}});
    EXPECT_FALSE(v->isDragging);
    EXPECT_EQ(seen(v), "mouse-press mouse-release");
    EXPECT_TRUE(win->log.empty());
    EXPECT_GE(countLog("Target object not found"), 1);
}

TEST_F(WinDrag, ReleasedDuringADragLeavesThePointerRecord)
{
    ziq::CWinDrag* v = rootBody("true");
    pointerTo(500, 400);
    ASSERT_EQ(mouse(v, "mouse-press"), 0);
    // The press registers the drag's record with the shared pointer record, and release() has to
    // take it out again.
    ziq::CDragInfo* running = &v->dragInfo;
    ASSERT_GE(shared->hidInfo.updateHandlers.find(running), 0);
    v->release();
    EXPECT_LT(shared->hidInfo.updateHandlers.find(running), 0);
    // Later pointer moves reach nothing of it (the sanitizer build checks).
    pointerTo(530, 380);
}

} // namespace
} // namespace ziqtest
