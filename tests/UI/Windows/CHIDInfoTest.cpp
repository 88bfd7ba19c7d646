// The input-device record: mouse and key events, readings of the system
// state, and the handlers told of programmatic pointer moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CPlatCursor.h"
#include "UI/ViewTestSupport.h"
#include "UI/Windows/CHIDInfo.h"

namespace ziqtest {
namespace {

using ziq::CAttributeMap;
using ziq::CHIDInfo;

// What the record holds, in one line.
std::string state(CHIDInfo const& h)
{
    // The cast truncates toward zero, so 30.5 prints as 30.
    auto num = [](double v) { return std::to_string(static_cast<int>(v)); };
    std::string s = "pos " + num(h.pos.x) + "," + num(h.pos.y) + " ref " + num(h.refPos.x) + "," + num(h.refPos.y);
    // Flags are appended in a fixed order (L, R, alt, ctrl, shift), whatever order they were set
    // in, so expected strings follow that order.
    for (auto [flag, name] : {std::pair{h.isButtonL, " L"},
                              {h.isButtonR, " R"},
                              {h.isAlt, " alt"},
                              {h.isCtrl, " ctrl"},
                              {h.isShift, " shift"}})
        if (flag)
            s += name;
    return s;
}

// A key left out of entries is absent from the map, not set to false. The "clears what they lack"
// cases rely on this.
CAttributeMap mapOf(std::vector<std::pair<char const*, char const*>> const& entries)
{
    CAttributeMap m;
    for (auto const& [k, v] : entries)
        m[k].assignOptimal(v);
    return m;
}

// The cases run in order on one record, so each starts from the state the previous case left.
TEST(CHIDInfo, EventsSetWhatTheyCarryAndClearWhatTheyLack)
{
    // Traced through the cases, a mouse event moves pos and ref to x,y and rewrites every flag
    // from the map: dropping is-shift clears Shift, and an unreadable x becomes 0. A key event
    // leaves both points and the L button alone, even when it carries is-button-r, but takes alt
    // from its map.
    struct Case {
        char const* what;
        bool isKey;
        std::vector<std::pair<char const*, char const*>> params;
        char const* expected;
    } const cases[] = {
        {"press with keys",
         false,
         {{"x", "10"}, {"y", "20"}, {"is-button-l", "1"}, {"is-shift", "1"}, {"is-ctrl", "1"}},
         "pos 10,20 ref 10,20 L ctrl shift"},
        {"no is-shift clears Shift",
         false,
         {{"x", "30.5"}, {"y", "40"}, {"is-button-l", "1"}, {"is-ctrl", "1"}},
         "pos 30,40 ref 30,40 L ctrl"},
        {"key moves nothing",
         true,
         {{"x", "99"}, {"y", "99"}, {"is-alt", "1"}, {"is-button-r", "1"}},
         "pos 30,40 ref 30,40 L alt"},
        {"right button, unreadable x", false, {{"x", "abc"}, {"y", "7"}, {"is-button-r", "1"}}, "pos 0,7 ref 0,7 R"},
        {"empty key event", true, {}, "pos 0,7 ref 0,7 R"},
    };
    CHIDInfo h;
    EXPECT_EQ(state(h), "pos 0,0 ref 0,0");
    for (auto const& c : cases) {
        CAttributeMap m = mapOf(c.params);
        if (c.isKey)
            h.updateFromKeyEvent(m);
        else
            h.updateFromMouseEvent(m);
        EXPECT_EQ(state(h), c.expected) << c.what;
    }
}

// The headless cursor is one instance for the whole process, so it is reset before and after the
// test to keep other tests unaffected.
TEST(CHIDInfo, CurrentStateComesFromTheSystem)
{
    auto& system = ziq::CPlatHeadlessCursor::instance();
    system.reset();
    system.x = 100;
    system.y = 200;
    system.isCtrl = system.isButtonR = true;

    CHIDInfo h;
    h.refPos = {5, 6};
    h.isShift = true;
    // In every call shown, the buttons and modifiers come from the system, replacing the isShift
    // set above. The first flag moves pos to the system point. Across the three calls, ref
    // followed the system only when both flags were true.
    h.updateFromCurrentState(true, false);
    EXPECT_EQ(state(h), "pos 100,200 ref 5,6 R ctrl");

    system.x = 300;
    system.isCtrl = false;
    system.isAlt = true;
    h.updateFromCurrentState(false, true); // neither point moves
    EXPECT_EQ(state(h), "pos 100,200 ref 5,6 R alt");

    h.updateFromCurrentState(true, true);
    EXPECT_EQ(state(h), "pos 300,200 ref 300,200 R alt");
    system.reset();
}

// Logs "<name> at <pos>" when told of a move; may leave on cue.
class CMoveProbe : public ziq::CHIDInfoUpdateHandler {
public:
    // The probe keeps references to the record and the log, so both must outlive it.
    CMoveProbe(CHIDInfo& info, std::string name, std::vector<std::string>& log)
        : info(info), name(std::move(name)), log(log)
    {
    }
    void handleMouseMove() override
    {
        // Logging warpCalls shows whether the system cursor had already been warped when the
        // handler ran.
        log.push_back(name + " at " + std::to_string(static_cast<int>(info.pos.x)) + " warps " +
                      std::to_string(ziq::CPlatHeadlessCursor::instance().warpCalls));
        // A handler removes another handler while the handlers are being notified. The second test
        // case checks what the notification loop does then.
        if (leaving)
            info.removeUpdateHandler(leaving);
    }
    CHIDInfo& info;
    std::string name;
    std::vector<std::string>& log;
    ziq::CHIDInfoUpdateHandler* leaving = nullptr;
};

TEST(CHIDInfo, HandlersHearProgrammaticMovesInJoiningOrder)
{
    std::vector<std::string> log;
    CHIDInfo h;
    CMoveProbe a(h, "a", log), b(h, "b", log), c(h, "c", log);
    // b is added twice, and the count of 3 shows that the repeat join is ignored.
    for (CMoveProbe* p : {&a, &b, &c, &b})
        h.addUpdateHandler(p);
    ASSERT_EQ(h.updateHandlers.getItemCount(), 3);
    h.removeUpdateHandler(&b);
    ASSERT_EQ(h.updateHandlers.getItemCount(), 2);
    // The move sets pos and ref together. Since b was removed, only a and c are told, in the order
    // they joined.
    h.setProgrammaticPosition({40, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"a at 40 warps 0", "c at 40 warps 0"}));
    EXPECT_EQ(state(h), "pos 40,50 ref 40,50");

    // A handler that makes a later one leave: the one gone is not told.
    log.clear();
    // b rejoins at the end, giving the order a, c, b. During the move a removes c, so c is skipped
    // and b, after it, is still told.
    h.addUpdateHandler(&b);
    a.leaving = &c;
    h.setProgrammaticPosition({60, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"a at 60 warps 0", "b at 60 warps 0"}));
    // Removing a handler that is not joined is a no-op and leaves the count unchanged.
    h.removeUpdateHandler(&c); // not joined: nothing changes
    EXPECT_EQ(h.updateHandlers.getItemCount(), 2);
}

class HIDInfoWindow : public ViewFixture {};

TEST_F(HIDInfoWindow, PointerMovedByTheProgramTellsHandlersBeforeItWarps)
{
    windowRoot("win");
    std::vector<std::string> log;
    CMoveProbe drag(shared->hidInfo, "drag", log);
    shared->hidInfo.addUpdateHandler(&drag);
    CAttributeMap m = mapOf({{"x", "260"}, {"y", "6"}});
    // The window handles the event by updating the shared record and warping the cursor. The
    // handler logs warps 0, and afterwards warpCalls is 1, so handlers run before the warp.
    ASSERT_EQ(window->runEvent("move-mouse-cursor", m), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"drag at 260 warps 0"}));
    EXPECT_EQ(ziq::CPlatHeadlessCursor::instance().warpCalls, 1);
    EXPECT_EQ(state(shared->hidInfo), "pos 260,6 ref 260,6");
    // The shared record outlives this probe, so the probe leaves before it goes out of scope.
    shared->hidInfo.removeUpdateHandler(&drag);
}

} // namespace
} // namespace ziqtest
