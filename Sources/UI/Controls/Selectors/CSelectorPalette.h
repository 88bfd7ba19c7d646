#pragma once
// The colour-scheme selector ("ui:selector-palette"): one button per
// palette under "shared::pal", each coloured "PalIcon" + the palette's
// name. A click writes the palette's name into the shared attribute named
// by "shared-attribute"; "palette-name", linked to that attribute, moves
// the active button whoever made the choice, and never writes back.
#include "Core/Containers/CArray.h"
#include "Core/Objects/CSharedAttribute.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Selectors/CSelector.h"

namespace ziq {

class CSelectorPalette : public CSelector {
public:
    static constexpr char const* Tag = "ui:selector-palette";
    static constexpr char const* PalettesPath = "shared::pal";
    static constexpr char const* IconColorPrefix = "PalIcon";

    // The palettes' names in child order; entry i belongs to button i.
    CStructArray<CString> paletteNames;
    CTarget<CSharedAttribute*> sharedAttribute;

    ~CSelectorPalette() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long setActiveButton(int index, bool byUser) override;
    virtual long attrPaletteName(CAttribute& value);

    // The first palette of exactly that name, -1 for none.
    int findPalette(CString const& name) const;

    static long _attrPaletteName(CObject* object, CAttribute& value);
};

} // namespace ziq
