#pragma once
// The mixin of objects that own UI parameters. In virtual mode (the default)
// the owner overrides the callbacks and hears about every UI parameter below
// it. In registered mode, chosen by the first registerUIParam, the owner
// declares the relative names it expects, the arriving UI parameters are
// bound to their declarations by full name, and value changes reach
// handleUIParam, with the declaration's id, only while every required
// declaration is bound and active.
//
// Owners that are views will also have their disabled state follow the
// activity check; until views exist the check only keeps isParamsActive.
#include "Core/CMap.h"
#include "Core/CString.h"

namespace ziq {

class CObject;
class CUIParam;

class CUIParamUpdateHandler {
public:
    struct CUIParamHandlerStruct {
        bool isRequired = false;
        CString name;  // relative to the owner, as declared
        CUIParam* param = nullptr;  // bound once one registers; not owned
    };

    struct CUIParamChangeData {
        int offset = 0;
        int count = 0;  // 0 or less: every element
        CUIParam* param = nullptr;
        int id = -1;
    };

    CUIParamUpdateHandler() = default;
    CUIParamUpdateHandler(CUIParamUpdateHandler const&) = delete;
    CUIParamUpdateHandler& operator=(CUIParamUpdateHandler const&) = delete;
    virtual ~CUIParamUpdateHandler();

    // Virtual mode callbacks.
    virtual void registerParam(CUIParam* param);
    virtual void activateParam(CUIParam* param);
    virtual void deactivateParam(CUIParam* param);
    virtual long updateParamState(CUIParam* param, int offset, int count);
    // Registered mode: elements of a declared UI parameter changed.
    virtual long handleUIParam(CUIParamChangeData const& data);

    // Declares a UI parameter expected under the relative name; ids run 0,
    // 1, 2 ... in declaration order. Owners declare in their init, before
    // their children exist.
    int registerUIParam(CString const& name, bool isRequired);
    // Recomputes isParamsActive from the declarations.
    long checkUIParamActivity();
    // The UI parameter bound to the declaration, or null.
    CUIParam* getDeclaredParam(int id) const;

    // Called by a UI parameter on its owner.
    long performRegisterParam(CUIParam* param);
    long performActivateParam(CUIParam* param);
    long performDeactivateParam(CUIParam* param);
    long performUpdateParamState(CUIParam* param, int offset, int count);

    bool isParamsActive = false;
    bool isLogEnabled = false;
    bool isDisableOnMissingParam = true;
    bool isDisableOnInactiveParam = true;
    bool isIgnoreMissingParams = false;
    bool isRegisteredMode = false;
    int nextParamId = 0;
    CMap<int, CUIParamHandlerStruct> uiParams;
};

} // namespace ziq
