/*
 * Loads the styles of one typeface from the child objects flagged "is-font-style", one font per
 * named style slot. initChilds loads them at once, or, while loads are being deferred, only checks
 * the style names and leaves the loading to the first getFont or getLineHeight. The slot is found
 * by matching each child's "name" against StyleNames in order.
 */
#include "UI/Resources/CFontObject.h"

#include <cmath>

namespace ziq {

// The index of each name is its EStyle slot, so this order must match the enum.
char const* const CFontObject::StyleNames[StyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

CFontObject::~CFontObject()
{
    for (auto& font : fonts)
        font.reset();
}

CObject* CFontObject::create()
{
    return new CFontObject;
}

long CFontObject::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // Even when loading is deferred, the names are checked now, so an unknown style still fails
    // initialisation.
    if (!CDeferredLoad::isDeferring())
        return loadStyles(true);
    if (long code = loadStyles(false))
        return code;
    // The deferred loader ignores the name and reloads every style child.
    deferred.defer(CString::EmptyString);
    return 0;
}

long CFontObject::loadStyles(bool load)
{
    for (int i = 0; i < getChildCount(); ++i) {
        CObject const* child = getChild(i);
        if (!child->getBoolAttribute("is-font-style"))
            continue;
        CString const& style = child->getStringAttribute("name");
        int slot = 0;
        while (slot < StyleCount && style != StyleNames[slot])
            ++slot;
        if (slot == StyleCount)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", style);
        if (!load)
            continue;
        // A second child with the same style replaces the font loaded before it.
        fonts[slot].reset(new CFont);
        if (long code = fonts[slot]->loadSet(child->getStringAttribute("file")))
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    return 0;
}

void CFontObject::loadDeferred() const
{
    auto* self = const_cast<CFontObject*>(this);
    deferred.finish([self](CString const&) { return self->loadStyles(true); });
}

int CFontObject::getLineHeight(double scale) const
{
    if (deferred.isPending())
        loadDeferred();
    int ascent = 0, descent = 0;
    for (auto const& font : fonts) {
        if (!font)
            continue;
        // Ascent and descent are maximised separately and may come from different fonts. At scale
        // 1.5, ascents 10 and 12 give 15 and 18, descents 4 and 3 give 6 and 5 (4.5 rounds up), so
        // the height is 24.
        int const a = static_cast<int>(std::round(font->ascent * scale));
        int const d = static_cast<int>(std::round(font->descent * scale));
        ascent = a > ascent ? a : ascent;
        descent = d > descent ? d : descent;
    }
    return ascent + descent;
}

} // namespace ziq
