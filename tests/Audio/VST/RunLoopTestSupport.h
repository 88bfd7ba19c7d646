/*
 * Fakes the run loop and plug frame that a Linux host hands a plug-in view, so view code can be
 * driven without a real event loop. HostRunLoop records handler/fd pairs and timer/interval pairs
 * in registration order. The test then plays the host: dispatchReadable polls each recorded fd
 * without blocking and calls the handlers whose fd has data, and tick fires every timer once.
 * HostPlugFrame logs each requested view size and forwards a query for the run-loop id to its
 * loop, which is how a plug-in finds the loop through the frame. The refuse flag makes both kinds
 * of registration fail, so failure paths can be tested.
 */
#pragma once
// A Linux host's run loop and plug frame as the plug-in sees them: event
// handlers by fd and timers kept in the order they came, references
// counted, the handlers of readable fds called on request as the host's own
// loop would. The frame offers the run loop when it has one.
#include <poll.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Audio/VST/IPlugView.h"

namespace ziqtest {

class HostRunLoop : public ziq::vst::IRunLoop {
public:
    ziq::vst::tresult queryInterface(ziq::vst::TUID const queryId, void** obj) override
    {
        // Each successful query adds a reference and hands out the IRunLoop pointer. Any other id
        // nulls the output and answers kNoInterface.
        if (IRunLoop::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
            addRef();
            *obj = static_cast<IRunLoop*>(this);
            return ziq::vst::kResultOk;
        }
        *obj = nullptr;
        return ziq::vst::kNoInterface;
    }
    ziq::vst::uint32 addRef() override { return ziq::vst::uint32(++refs); }
    ziq::vst::uint32 release() override { return ziq::vst::uint32(--refs); }
    ziq::vst::tresult registerEventHandler(ziq::vst::IEventHandler* handler, int fd) override
    {
        if (refuse)
            return ziq::vst::kResultFalse;
        handlers.emplace_back(handler, fd);
        return ziq::vst::kResultOk;
    }
    ziq::vst::tresult unregisterEventHandler(ziq::vst::IEventHandler* handler) override
    {
        auto const before = handlers.size();
        handlers.erase(
            std::remove_if(handlers.begin(), handlers.end(), [handler](auto const& h) { return h.first == handler; }),
            handlers.end());
        // Every entry for the handler is removed, including one registered under several fds. The
        // call reports kResultOk only if at least one entry went.
        return handlers.size() < before ? ziq::vst::kResultOk : ziq::vst::kResultFalse;
    }
    ziq::vst::tresult registerTimer(ziq::vst::ITimerHandler* handler, ziq::vst::uint64 ms) override
    {
        if (refuse)
            return ziq::vst::kResultFalse;
        timers.emplace_back(handler, ms);
        return ziq::vst::kResultOk;
    }
    ziq::vst::tresult unregisterTimer(ziq::vst::ITimerHandler* handler) override
    {
        auto const before = timers.size();
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [handler](auto const& t) { return t.first == handler; }),
            timers.end());
        return timers.size() < before ? ziq::vst::kResultOk : ziq::vst::kResultFalse;
    }

    // The handlers of the fds readable now, each called once; how many ran.
    int dispatchReadable()
    {
        int ran = 0;
        // The loop walks a copy, so a handler that unregisters itself or others inside onFDIsSet
        // cannot invalidate it. The registered() check skips handlers that an earlier call in the
        // same pass removed. A poll timeout of 0 returns at once.
        for (auto const& [handler, fd] : std::vector(handlers)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) == 1 && registered(handler)) {
                handler->onFDIsSet(fd);
                ++ran;
            }
        }
        return ran;
    }
    bool dispatchIfReadable() { return dispatchReadable() > 0; }
    // Every timer once.
    void tick()
    {
        // The loop again walks a copy, so onTimer may register or unregister timers safely.
        for (auto const& timer : std::vector(timers))
            timer.first->onTimer();
    }
    bool registered(ziq::vst::IEventHandler* handler) const
    {
        return std::any_of(handlers.begin(), handlers.end(), [handler](auto const& h) { return h.first == handler; });
    }
    std::vector<int> fds() const
    {
        std::vector<int> list;
        for (auto const& h : handlers)
            list.push_back(h.second);
        return list;
    }

    // The count starts at 1 for the test's own reference. Release never frees the object, because
    // it lives on the stack.
    int refs = 1;
    bool refuse = false;
    std::vector<std::pair<ziq::vst::IEventHandler*, int>> handlers;
    std::vector<std::pair<ziq::vst::ITimerHandler*, ziq::vst::uint64>> timers;
};

class HostPlugFrame : public ziq::vst::IPlugFrame {
public:
    explicit HostPlugFrame(HostRunLoop* loop) : runLoop(loop) {}
    ziq::vst::tresult queryInterface(ziq::vst::TUID const queryId, void** obj) override
    {
        if (IPlugFrame::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
            addRef();
            *obj = static_cast<IPlugFrame*>(this);
            return ziq::vst::kResultOk;
        }
        // The query goes to the loop, so the added reference lands on the loop's count and not the
        // frame's. Without a loop, the id falls through to kNoInterface.
        if (runLoop && ziq::vst::IRunLoop::iid.matches(queryId))
            return runLoop->queryInterface(queryId, obj);
        *obj = nullptr;
        return ziq::vst::kNoInterface;
    }
    ziq::vst::uint32 addRef() override { return ziq::vst::uint32(++refs); }
    ziq::vst::uint32 release() override { return ziq::vst::uint32(--refs); }
    ziq::vst::tresult resizeView(ziq::vst::IPlugView*, ziq::vst::ViewRect* newSize) override
    {
        // The rectangle is copied, so the caller's ViewRect may go away afterwards. newSize must
        // not be null.
        resizes.push_back(*newSize);
        return ziq::vst::kResultOk;
    }

    HostRunLoop* runLoop;
    int refs = 1;
    std::vector<ziq::vst::ViewRect> resizes;
};

} // namespace ziqtest
