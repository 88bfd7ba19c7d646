#pragma once
// Plain text to and from the clipboard. Reading takes the first flavour that
// holds UTF-16, UTF-8 or 8-bit text; writing puts UTF-8. Line ends pass
// through untouched, and failures are silent (an empty text on reading).
#include <cstddef>

#include "Core/Text/CString.h"

namespace ziq {

class CPlatClipboard;

class CClipboard {
public:
    // Larger text flavours are passed over like unreadable ones, so that no
    // clipboard owner can push a string towards its length limit.
    static constexpr size_t MaxTextBytes = size_t{16} << 20;

    // Null until first use, then held for the life of the module.
    static CPlatClipboard* theClipboard;

    static void init();
    static void getText(CString& text);
    static void setText(CString const& text);
};

} // namespace ziq
