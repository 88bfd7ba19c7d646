#pragma once
// Palette data set (".pal"): colour names to colour ramps, plus colour
// groups, families of numbered colours "Name|0" .. "Name|n-1" from which a
// caller picks one by a position between 0 and 1. A name the palette cannot
// resolve is logged and answered with the fallback colour, never an error.
//
// File: u32 version (1), u32 colour count, that many (stream string name,
// colour record), u32 group count, that many (stream string name, u32 member
// count); names in ascending order when written.
//
// A loaded palette is only read, from any thread.
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Streams/CDataSet.h"
#include "Core/Text/CString.h"
#include "Other/Graphics/CColor.h"

namespace ziq {

class CPalette : public CDataSet {
public:
    static constexpr int DataSetVersion = 1;
    // Ceilings of what one file may declare.
    static constexpr int MaxColorCount = 65536;
    static constexpr int MaxGroupCount = 4096;
    static constexpr int MaxGroupMembers = 4096;

    using CColorTable = CMap<CString, CColor>;
    using CGroupTable = CMap<CString, int>;

    // Empty tables; the fallback colour is the built-in grey.
    CPalette();
    ~CPalette() override;

    int getDataSetId() const override;
    // All or nothing: a failure, a version other than 1 included, leaves the
    // palette as it was.
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    // Colour records read from a stream that lends its memory are used in
    // place unless this is set (for buffers freed right after loading).
    void setCopyRamps(bool copy) { copyRamps = copy; }

    // The colour of that name, else the member of that group at pos (rounded
    // to the nearest member, not clamped), else the fallback colour. Never
    // null; the result always has a ramp.
    CColor const* findColor(CString const& name, double pos) const;

    // "Default" of the last load, or the built-in grey when it had none.
    CColor const& getDefaultColor() const { return defaultColor; }
    CColorTable const& getColors() const { return content->colors; }
    CGroupTable const& getGroups() const { return content->groups; }

    // Building a palette to store (tools and tests); a loaded palette is
    // never changed.
    CColor& insertColor(CString const& name);
    void setGroup(CString const& name, int members);

    // The fallback when a palette has no "Default": mid grey, shade 255 at 69.
    static void assignFallbackGrey(CColor& color);

private:
    struct CContent {
        CColorTable colors;
        CGroupTable groups;
    };

    // The colour or group member, or null after logging the name.
    CColor const* lookUp(CContent const& tables, CString const& name, double pos) const;

    CColor defaultColor;
    CPtrKeeper<CContent*> content;
    bool copyRamps = false;
};

} // namespace ziq
