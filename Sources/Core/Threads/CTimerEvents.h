#pragma once
// The name of the event a timer ("core:timer") sends on each tick, written
// once: the timer and every listener use it, so a misspelt one fails to
// compile instead of going unheard. As with the window events
// (Platform/CPlatWindowEvents.h), a char array in a closed struct, usable
// wherever a C string or a CString is taken. The text is the framework's own.

namespace ziq {

struct CTimerEvents {
    static constexpr char Tick[] = "tick";
};

} // namespace ziq
