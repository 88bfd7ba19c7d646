#pragma once
// Object "ui:color-swatch": numbers to colour names, declared by children
// with "is-color" true, an "index" and a "color". Views that colour things by
// number ask it for a name and resolve that through their palette. Built once
// when the children are done; later changes of the children are not followed.
#include "Core/Containers/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CColorSwatch : public CObject {
public:
    static constexpr char const* Tag = "ui:color-swatch";

    ~CColorSwatch() override;
    static CObject* create();

    long initChilds() override;

    // The name stored for the number, or the empty string.
    CString const& getColor(int index) const;

private:
    CMap<int, CString> colorNames;
};

} // namespace ziq
