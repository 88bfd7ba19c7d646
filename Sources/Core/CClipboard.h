#pragma once
// Plain text to and from the clipboard. Reading takes the first flavour that
// holds UTF-16, UTF-8 or 8-bit text; writing puts UTF-8. Line ends pass
// through untouched, and failures are silent (an empty text on reading).
#include "Core/CString.h"

namespace ziq {

class CPlatClipboard;

class CClipboard {
public:
    // Null until first use, then held for the life of the module.
    static CPlatClipboard* theClipboard;

    static void init();
    static void getText(CString& text);
    static void setText(CString const& text);
};

} // namespace ziq
