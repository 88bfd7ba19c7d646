#pragma once
// What the text layout and the editor ask of the view that owns them: the
// text view implements it, tests record it.
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CTextOwner {
public:
    virtual ~CTextOwner() = default;

    // Queues a rectangle of the owner's text area for redraw, after the
    // owner brought its clip regions up to date.
    virtual void redrawTextArea(CRectangle const& area) = 0;
    // The text's size may have changed: queue the owner's layout area, once,
    // for a new compact size.
    virtual void recompactTextArea() = 0;
    // The whole text was replaced (a paste, a history step): queue the
    // owner's whole area. Owners that draw nothing may ignore it.
    virtual void redrawWholeView() {}
};

} // namespace ziq
