#pragma once
// The keys the notifier adds to every event map it delivers: who sent the
// event and under which name. Written once; a handler that reads them uses
// these names. The texts are the framework's own.

namespace ziq {

struct CNotifyKeys {
    static constexpr char Sender[] = "sender";
    static constexpr char EventName[] = "event-name";
};

} // namespace ziq
