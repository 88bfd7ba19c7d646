#pragma once
// The event pump while the editor is on the X display: one event of the
// shared connection, or else one callback posted to the main loop, or a
// due timer or another watched fd's callback. What a long operation on the
// main thread uses to keep the editor answering; inside a host only our own
// connection and loop can be pumped.
#include "Platform/CPlatEventPump.h"

namespace ziq {

class CPlatX11Display;

class CPlatX11EventPump : public CPlatEventPump {
public:
    // The display stays the caller's and must outlive the pump.
    explicit CPlatX11EventPump(CPlatX11Display& display) : display(display) {}

    // With `wait`, blocks until something could be dispatched.
    bool dispatchNext(bool wait) override;

private:
    bool dispatchReady();

    CPlatX11Display& display;
};

} // namespace ziq
