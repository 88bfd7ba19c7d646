#pragma once
// One user-adjustable colour of the editor. It computes the record of its
// name, which its dynamic palette owns, from its six colour attributes and
// reports each computation to the palette with "color-change". A colour
// whose "copy-color" names another colour shows that one's shades instead.
//
// The record is looked up by name at every use: the palette replaces a
// record when another colour of the same name asks for another size, and a
// kept pointer would then be freed memory.
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"

namespace ziq {

class CColor;
class CDynamicColorData;
class CDynamicPalette;

class CDynamicColor : public CObject {
public:
    static constexpr char const* Tag = "ui:dynamic-color";
    // Copy chains longer than this are taken as loops and show no shade.
    static constexpr int MaxCopyHops = 16;

    ~CDynamicColor() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initAttrs() override;

    static long _attrColorParamChange(CObject* object, CAttribute& value)
    {
        long code = static_cast<CDynamicColor*>(object)->attrColorParamChange(value);
        return code ? createErrorCode(code, ZIQ_SOURCE_PATH, __LINE__, object->getFullName()) : 0;
    }
    virtual long attrColorParamChange(CAttribute& value);
    // Recomputes the record from the colour attributes and reports to the
    // palette; nothing before the attributes are initialised.
    virtual long onColorChange();

    // The ramp for a gradient position from 0 to 1; null when the colour
    // has no shade to give (no record, or a copy chain that does not end).
    CColor* getColor(double pos);
    // The hover ramp when the record has one, else as getColor.
    CColor* getColorHover(double pos);

    CString const& getColorName() const { return colorName; }
    CString const& getHoverName() const { return hoverName; }
    // The colour "copy-color" names now, or null.
    CDynamicColor* getCopySource() { return copyColor.get(); }
    // The palette "palette" names now, or null.
    CDynamicPalette* getPalette() { return palette.get(); }
    // The record the palette holds for this colour's name now, or null.
    CDynamicColorData* getColorData();
    // The colour at the end of the copy chain (this one when it copies
    // nothing); null when the chain runs past MaxCopyHops.
    CDynamicColor* resolveCopyChain();

    // Ramp index of a position over n ramps: nearest, halves away from
    // zero; a result outside 0..n-1 (or a position that is not a number)
    // gives ramp 0.
    static int gradientIndex(double pos, int n);

    // A palette that holds this colour in its tables, and is told when the
    // colour goes; and one that no longer does.
    void rememberPalette(CDynamicPalette* holder);
    void forgetPalette(CDynamicPalette* from);

private:
    CColor* lookUp(double pos, bool hover);

    CString colorName;
    CString hoverName;
    CTarget<CDynamicColor*> copyColor;
    CTarget<CDynamicPalette*> palette;
    // Palettes that hold this colour in their tables; told when it goes.
    CArray<CDynamicPalette*, 32> reportedTo;
};

} // namespace ziq
