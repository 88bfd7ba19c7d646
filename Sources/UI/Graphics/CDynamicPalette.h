#pragma once
// The user-adjustable palette of an editor ("ui.palette"). Its children are
// dynamic colours, which compute their ramps into records the palette owns
// and report each computation with "color-change". The palette answers
// colour lookups by name (hover variants in a table of their own), keeps the
// records from one opening of the editor to the next in the application
// data item "ui-palette-cache", mirrors every editable colour into one text
// element of the UI parameter ".ui-param-colors" (and applies elements that
// change there back to the colours), and fills the value list named by
// "color-list" for a colour editor.
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Other/Graphics/CColor.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

class CDynamicColor;
class CDynamicColorData;

class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:dynamic-palette";
    static constexpr char const* CacheItem = "ui-palette-cache";
    static constexpr char const* ColorsParamName = ".ui-param-colors";
    static constexpr int CacheVersion = 1;
    // Stands for an empty field in an element text, so that every element
    // keeps its seven pieces when split at blanks.
    static constexpr char const* EmptyField = "-";

    ~CDynamicPalette() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    static long _onColorChange(CObject* object, CAttributeMap& attributes)
    {
        long code = static_cast<CDynamicPalette*>(object)->onColorChange(attributes);
        return code ? createErrorCode(code, ZIQ_SOURCE_PATH, __LINE__, object->getFullName()) : 0;
    }
    // "color-change": records the colour under its names, exports it and,
    // once the palette is complete, stores the cache and sends
    // "dynamic-palette-updated".
    virtual long onColorChange(CAttributeMap& attributes);
    long handleUIParam(CUIParamChangeData const& change) override;

    // The ramp for the name at a gradient position; the fallback grey (and a
    // log line) for a name found in neither table. Never null.
    CColor* findColor(CString const& name, double pos);
    // The record of the name, made anew when none is held or the one held
    // has another size or hover presence (the old one is deleted).
    CDynamicColorData* getColorData(CString const& name, int gradientSize, bool hasHover);
    // The record held for the name, or null.
    CDynamicColorData* findColorData(CString const& name) const;

    void exportColorToUIParam(CString const& name, CDynamicColor* color);
    int getUIParamElementIndex(CString const& name);
    // Seven fields joined by blanks: the name, then "brightness",
    // "contrast", "opacity", "tone", "tone2" and "tone3", EmptyField for an
    // empty one.
    static CString buildElementText(CString const& name, CObject const& color);

    // Writes the cache item when it is dirty; an error when it was not stored
    // (it stays dirty, so the next store tries again).
    long storeToLocalData();
    // Reads the cache item; a damaged item is dropped with a log line and
    // written again at the next store.
    long loadFromLocalData();
    long updateColorList();

    // Drops every table entry that holds the colour (it is going away).
    void forgetColor(CDynamicColor* color);

    bool isComplete() const { return complete; }
    bool isCacheDirtyFlag() const { return isCacheDirty; }
    int getColorsParamId() const { return colorsParamId; }
    CColor* getFallbackColor() { return &fallbackColor; }
    CMap<CString, CPtrKeeper<CDynamicColorData*>> const& getColorDataByName() const { return colorDataByName; }
    CMap<CString, int> const& getElementIndexByName() const { return elementIndexByName; }

private:
    // Logs a failed store; a cache that cannot be written costs only time.
    void logStoreFailure(long code) const;
    long applyElement(CUIParam* param, int element);

    CMap<CString, CPtrKeeper<CDynamicColorData*>> colorDataByName;
    CMap<CString, cptr<CDynamicColor*>> colorsByName;
    CMap<CString, cptr<CDynamicColor*>> hoverColorsByName;
    CColor fallbackColor;
    bool isCacheDirty = false;
    bool isCacheLocked = false;
    bool isApplyingParam = false;
    int lastElementIndex = -1;
    CMap<CString, int> elementIndexByName;
    int colorsParamId = -1;
    // Every colour this palette has recorded, told when the palette goes.
    CMap<cptr<CDynamicColor*>, int> knownColors;
    // initChilds has returned.
    bool complete = false;
};

} // namespace ziq
