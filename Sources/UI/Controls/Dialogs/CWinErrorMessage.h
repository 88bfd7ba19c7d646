#pragma once
// The error message window's body ("ui:win-error-message"): a window drag
// body that puts its message on the clipboard on "copy-to-clipboard". Its
// message and caption are outside text and are kept exactly as given.
#include "UI/Controls/Dialogs/CWinDrag.h"

namespace ziq {

class CWinErrorMessage : public CWinDrag {
public:
    static constexpr char const* Tag = "ui:win-error-message";

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Always 0: the clipboard reports nothing.
    virtual long onCopyToClipboard();
    static long _onCopyToClipboard(CObject* object);
};

} // namespace ziq
