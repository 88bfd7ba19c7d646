#pragma once
// The style object ("ui:style", "ui.style" in the editor document): turns the
// four look switches into nine attributes of its own, which views follow
// through attribute links, and then redraws every registered window.
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziq {

class CStyle : public CObject {
public:
    static constexpr char const* Tag = "ui:style";

    ~CStyle() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    virtual long attrUIFlatPanels(CAttribute& value);
    virtual long attrUIShadows(CAttribute& value);
    virtual long attrUISpotlight(CAttribute& value);
    virtual long attrUITextures(CAttribute& value);

    // Writes the nine derived attributes, then redraws the windows.
    long updateStyle();

    static long _attrUIFlatPanels(CObject* object, CAttribute& value);
    static long _attrUIShadows(CObject* object, CAttribute& value);
    static long _attrUISpotlight(CObject* object, CAttribute& value);
    static long _attrUITextures(CObject* object, CAttribute& value);

private:
    // Marks the root view of every registered window for a full redraw.
    void redrawWindows();

    CTarget<CWindowSharedData*> windowSharedData;
};

} // namespace ziq
