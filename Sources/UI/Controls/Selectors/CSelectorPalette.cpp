/*
 * Shows one button per child of the palettes object, colors each with its palette's icon color,
 * and keeps the active button in step with "palette-name". A user's click stores the chosen
 * palette's name into the bound shared attribute. A choice set from the document or by a rebuild
 * only moves the highlight.
 */
#include "UI/Controls/Selectors/CSelectorPalette.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"

namespace ziq {

CSelectorPalette::~CSelectorPalette()
{
    sharedAttribute.reset();
}

CObject* CSelectorPalette::create()
{
    return new CSelectorPalette;
}

void CSelectorPalette::registerHandlers(CObjectHandlers& handlers)
{
    CSelector::registerHandlers(handlers);
    handlers.regAttribute("palette-name", &_attrPaletteName);
}

int CSelectorPalette::findPalette(CString const& name) const
{
    // The first match wins, so a duplicate name selects the earlier button; no match gives -1, so
    // no button is active.
    for (int i = 0; i < paletteNames.getItemCount(); ++i) {
        if (paletteNames[i] == name)
            return i;
    }
    return -1;
}

long CSelectorPalette::initChilds()
{
    CObject* palettes = findObject(CString(PalettesPath));
    if (!palettes)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSelectorPalette_init_NoPalettes Unable to locate palette object '%1'.",
                               CString(PalettesPath));
    paletteNames.clear();
    for (int i = 0; i < palettes->getChildCount(); ++i)
        paletteNames.add(palettes->getChild(i)->getStringAttribute("name"));
    // Set before the base initChilds, whose rebuildButtons reads "button-count" when no title list
    // is bound.
    if (long err = setAttribute("button-count", paletteNames.getItemCount(), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = CSelector::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Bounded by both counts, since a bound title list or the cap can give a row of another length
    // than the names.
    for (int i = 0; i < buttons.getItemCount() && i < paletteNames.getItemCount(); ++i) {
        if (long err = buttons[i]->setAttribute("color", CString(IconColorPrefix) + paletteNames[i], true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    sharedAttribute.bind(this, CString(), CString(), nullptr, "shared-attribute");
    if (long err = setAttribute("active-button", findPalette(getStringAttribute("palette-name")), true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelectorPalette::attrPaletteName(CAttribute& value)
{
    if (long err = setAttribute("active-button", findPalette(value.getString()), true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelectorPalette::setActiveButton(int index, bool byUser)
{
    int const previous = activeIndex;
    if (long err = CSelector::setActiveButton(index, byUser))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Only a user's change to a real palette button goes on to the store; the same index again, a
    // rebuild (byUser false) or -1 stops here.
    if (activeIndex == previous || !byUser || index < 0 || index >= buttons.getItemCount() ||
        index >= paletteNames.getItemCount())
        return 0;
    CSharedAttribute* shared = sharedAttribute.get();
    if (!shared)
        return 0;
    // The choice is shown already; a store that failed is the log's.
    long err = shared->setValue(paletteNames[index]);
    if (err) {
        err = ZIQ_PASS_OBJECT_ERROR(err);
        CSystem::echoErrorCodeInfo(err);
    }
    return 0;
}

long CSelectorPalette::_attrPaletteName(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CSelectorPalette*>(object)->attrPaletteName(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
