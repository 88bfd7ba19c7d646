#pragma once
// Sets a flag for a scope and clears it on every way out, so that a failing
// step never leaves the flag standing.

namespace ziq {

class CBusyFlag {
public:
    explicit CBusyFlag(bool& flag) : flag(flag) { flag = true; }
    ~CBusyFlag() { flag = false; }
    CBusyFlag(CBusyFlag const&) = delete;
    CBusyFlag& operator=(CBusyFlag const&) = delete;

private:
    bool& flag;
};

} // namespace ziq
