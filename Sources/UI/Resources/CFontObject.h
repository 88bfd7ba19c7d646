#pragma once
// Resource object "font": up to five fonts as the styles of one typeface,
// each loaded from the "file" of a child with "is-font-style" true, named
// after its style. The text layout takes the slots by number and uses the
// regular font for an empty one. While the start-up loads the shared
// document, the styles are checked and their files loaded when the object is
// first read (CDeferredLoad).
#include "Core/App/CDeferredLoad.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Other/Graphics/CFont.h"

namespace ziq {

class CFontObject : public CObject {
public:
    static constexpr char const* Tag = "font";

    // Style slots; the text layout depends on the numbers.
    enum EStyle { Bold = 0, BoldItalic = 1, Italic = 2, Regular = 3, Superscript = 4, StyleCount = 5 };
    static char const* const StyleNames[StyleCount];

    ~CFontObject() override;
    static CObject* create();

    // Loads one font per style child, in creation order; an unknown style or
    // a failed load ends it with an error.
    long initChilds() override;

    // The font of the slot, or null.
    CFont* getFont(int slot) const
    {
        if (deferred.isPending())
            loadDeferred();
        return slot >= 0 && slot < StyleCount ? fonts[slot].get() : nullptr;
    }

    // Line height at the scale: the largest rounded ascent plus the largest
    // rounded descent over the filled slots.
    int getLineHeight(double scale) const;

private:
    // Goes through the style children; loads their fonts when load is set.
    long loadStyles(bool load);
    void loadDeferred() const;

    mutable CDeferredLoad deferred;
    CPtrKeeper<CFont*> fonts[StyleCount];
};

} // namespace ziq
