#pragma once
// One pending user-interface event taken and dispatched as the main loop
// would: what a long operation on the main thread uses to keep the editor
// answering. Main thread only.
#include <deque>
#include <functional>

namespace ziq {

class CPlatEventPump {
public:
    virtual ~CPlatEventPump() = default;

    // Dispatches one pending event: true. With none pending, false at once,
    // or, with `wait`, once one has arrived and was dispatched (true) or
    // none can come (false).
    virtual bool dispatchNext(bool wait) = 0;

    // The process-wide pump; never null: the attached backend while there is
    // one, otherwise the headless pump.
    static CPlatEventPump* get();
    // Null goes back to the headless pump. The caller keeps the backend
    // alive until it detaches it.
    static void attachBackend(CPlatEventPump* backend);
};

// Without a display: the events a test scripts, oldest first, then the
// main loop's posted work, one callback per event. Nothing can arrive while
// the only thread waits, so a wait with nothing pending gives false.
class CPlatHeadlessEventPump : public CPlatEventPump {
public:
    using Event = std::function<void()>;

    bool dispatchNext(bool wait) override;

    // An empty event is ignored.
    void script(Event event);
    int getScriptCount() const { return int(events.size()); }
    void reset() { events.clear(); }

    static CPlatHeadlessEventPump& instance();

private:
    std::deque<Event> events;
};

} // namespace ziq
