#pragma once
// The one editor window, among all editors in the process, whose content
// view handles key presses itself; every other window passes its keys on to
// the host. The window is named by its full name and its editor (the serial
// number of the editor's root object), never by its address, so a window
// made later at a freed address, or a window of the same name in another
// editor, takes no keys.
#include <cstdint>

#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CObject;

class CKeyboardHook {
public:
    CKeyboardHook() = default;
    CKeyboardHook(CKeyboardHook const&) = delete;
    CKeyboardHook& operator=(CKeyboardHook const&) = delete;

    // Null is none: the same as resetHook.
    void setHook(CObject const* window);
    void resetHook();
    // Whether `window` is the one that takes key presses.
    bool isHook(CObject const* window) const;
    bool isEmpty() const;

private:
    mutable CSyncObject sync;  // recursive; all editors of the process share the hook
    uint64_t editorSerial = 0; // 0: no window
    CString windowName;
};

// The process-wide hook.
extern CKeyboardHook KeyboardHook;

} // namespace ziq
