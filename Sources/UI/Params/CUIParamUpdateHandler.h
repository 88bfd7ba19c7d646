#pragma once
// The mixin of objects that own UI parameters. In virtual mode (the default)
// the owner overrides the callbacks and hears about every UI parameter below
// it. In registered mode, chosen by the first registerUIParam, the owner
// declares the relative names it expects, the arriving UI parameters are
// bound to their declarations by full name, and value changes reach
// handleUIParam, with the declaration's id, only while every required
// declaration is bound and active.
//
// An owner that is a view is also disabled while a required UI parameter is
// missing or inactive, and otherwise follows its own "is-disabled". The
// view classes sit above this folder, so a view owner says so through
// isOwnerView and setOwnerViewDisabled; CUIParamViewOwner<View> does both.
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"

namespace ziq {

class CObject;
class CUIParam;

class CUIParamUpdateHandler {
public:
    struct CUIParamHandlerStruct {
        bool isRequired = false;
        CString name;              // relative to the owner, as declared
        CUIParam* param = nullptr; // bound once one registers; not owned
    };

    struct CUIParamChangeData {
        int offset = 0;
        int count = 0; // 0 or less: every element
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
    // A UI parameter going away: every declaration bound to it is unbound.
    // Owners that keep the handle elsewhere too drop it there as well.
    virtual void forgetUIParam(CUIParam* param);

    // The owner as a view: whether it is one, and its effective disabled
    // state (the view's own setIsDisabled).
    virtual bool isOwnerView() const;
    virtual long setOwnerViewDisabled(bool disable);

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

// A view class that owns UI parameters: the activity check disables it.
template <class View>
class CUIParamViewOwner : public View, public CUIParamUpdateHandler {
public:
    bool isOwnerView() const override { return true; }
    long setOwnerViewDisabled(bool disable) override { return View::setIsDisabled(disable); }
};

} // namespace ziq
