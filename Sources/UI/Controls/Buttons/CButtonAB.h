#pragma once
// The A/B switch ("ui:button-ab"): a button that shows which of the
// plug-in's two comparison states is live and asks for the swap on each
// click. A click writes the new state to ".ui-param-ab-state" and runs
// "on-ab" on the plug-in command object "ui.plugin-control"; a change of the
// parameter only moves the look. The look is the view state "b-state" on
// the switch and on its copy button ("copy-button-path") and the live
// state's letter in bold in ".labels.a" / ".labels.b".
#include <cstdint>

#include "Core/Containers/cptr.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Buttons/CButton.h"

namespace ziq {

class CButtonAB : public CButton {
public:
    static constexpr char const* Tag = "ui:button-ab";
    static constexpr char const* ABStateParamName = ".ui-param-ab-state";
    static constexpr char const* PluginControlPath = "ui.plugin-control";

    // Resolved again on each use; may stay unresolved.
    CTarget<CButton*> copyButton;
    bool isStateA = true;
    cptr<CView*> labelsView;
    cptr<CView*> labelA;
    cptr<CView*> labelB;
    // The plug-in command object, reached by its events only: the presets
    // folder builds on the controls, not the other way round. Init takes
    // only a registry listener there.
    cptr<CObject*> pluginControl;
    int32_t abStateParamId = -1;

    ~CButtonAB() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long onMouseRelease(CAttributeMap& params) override;
    long handleUIParam(CUIParamChangeData const& change) override;
    long updatePushedState(int pushed) override;
    virtual long onCopyButtonReady();

    // Makes A (true) or B live and shows it; with notify, a change of the
    // flag is written to the parameter and swapped by "on-ab". When the swap
    // fails, flag, parameter and look go back and the error is returned.
    long setABState(bool stateA, bool notify);

    static long _onCopyButtonReady(CObject* object);

private:
    long applyABLook();
    // The bound state parameter while the handler may write it, else null.
    CUIParam* writableStateParam();
    static void writeStateParam(CUIParam* param, bool stateA);
};

} // namespace ziq
