#include "UI/Controls/Buttons/CButtonAB.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CObjectCreate.h"
#include "Other/Interface/CParamInterfaceListener.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

CButtonAB::~CButtonAB()
{
    copyButton.reset();
}

CObject* CButtonAB::create()
{
    return new CButtonAB;
}

void CButtonAB::registerHandlers(CObjectHandlers& handlers)
{
    CButton::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::CopyButtonReady, CPlainEventHandler(&_onCopyButtonReady));
}

long CButtonAB::_onCopyButtonReady(CObject* object)
{
    if (long err = static_cast<CButtonAB*>(object)->onCopyButtonReady())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CButtonAB::init()
{
    if (long err = CButton::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Without the state parameter the switch still swaps; it only writes
    // nothing.
    isIgnoreMissingParams = true;
    abStateParamId = registerUIParam(ABStateParamName, true);
    copyButton.bind(this, CString(), CString(), nullptr, "copy-button-path");
    if (!copyButton.get()) {
        // A copy button loaded later reports itself once its children exist.
        CString const path = getStringAttribute("copy-button-path");
        if (!path.isEmpty())
            listenObject(buildObjectName(path), CViewEvents::ViewReady, CControlEvents::CopyButtonReady);
    }
    // Checked as the registry listener the command object is: its class
    // sits in a folder above this one.
    cptr<CParamInterfaceRegistryListener*> listener;
    if (long err = findObjectChecked(listener, PluginControlPath))
        return ZIQ_PASS_OBJECT_ERROR(err);
    pluginControl = dynamic_cast<CObject*>(listener.get());
    return 0;
}

long CButtonAB::initChilds()
{
    if (long err = CButton::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectChecked(labelsView, ".labels"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectChecked(labelA, ".labels.a"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectChecked(labelB, ".labels.b"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setABState(isStateA, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

CUIParam* CButtonAB::writableStateParam()
{
    if (!isRegisteredMode || !isParamsActive)
        return nullptr;
    return getDeclaredParam(abStateParamId);
}

void CButtonAB::writeStateParam(CUIParam* param, bool stateA)
{
    CSubDouble value;
    value[0] = stateA ? 0.0 : 1.0;
    // On its own: a swap is no edit gesture of the user's.
    param->setRealValue(0, value, -1);
}

long CButtonAB::setABState(bool stateA, bool notify)
{
    if (stateA != isStateA) {
        // Stored first, so the echo of the write below changes nothing.
        isStateA = stateA;
        if (notify) {
            CUIParam* param = writableStateParam();
            if (param)
                writeStateParam(param, stateA);
            long const err = pluginControl ? pluginControl->runEvent(CControlEvents::OnAB) : 0;
            if (err) {
                // The audio side did not swap: flag, parameter and look stay.
                isStateA = !stateA;
                if (param)
                    writeStateParam(param, isStateA);
                // The swap's error is the one to report.
                if (long lookErr = applyABLook())
                    CSystem::echoErrorCodeInfo(lookErr);
                return ZIQ_PASS_OBJECT_ERROR(err);
            }
        }
    }
    if (long err = applyABLook())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButtonAB::applyABLook()
{
    CString const state("b-state");
    if (long err = isStateA ? unsetState(state, false) : setState(state, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (CButton* copy = copyButton.get())
        if (long err = isStateA ? copy->unsetState(state, false) : copy->setState(state, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    if (labelA && labelB) {
        if (long err = labelA->setAttribute("title", isStateA ? "[B]A[/B]" : "A", true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = labelB->setAttribute("title", isStateA ? "B" : "[B]B[/B]", true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CButtonAB::onMouseRelease(CAttributeMap& params)
{
    if (long err = setABState(!isStateA, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = CButton::onMouseRelease(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButtonAB::onCopyButtonReady()
{
    if (long err = setABState(isStateA, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButtonAB::handleUIParam(CUIParamChangeData const& change)
{
    if (long err = CButton::handleUIParam(change))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (change.id != abStateParamId || !change.param)
        return 0;
    // Rounded half away from zero: 0 is A, anything else (NaN aside) is B.
    bool const stateB = isActiveValue(change.param->getRealValue(0, -1)[0]);
    if (long err = setABState(!stateB, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButtonAB::updatePushedState(int pushed)
{
    if (!labelsView)
        return 0;
    // The labels move one pixel right and down while the switch looks pushed.
    if (long err = labelsView->setAttribute("inner-border", pushed ? "LT1" : "BR1", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
