/*
 * Routes a UI parameter's lifecycle calls to its owner in one of two modes. Until registerUIParam
 * is first called, each perform call forwards to the matching virtual callback. After that,
 * performRegisterParam binds an arriving parameter to the declaration whose name, built relative
 * to the owner object, equals its full name. Activation and state changes recompute activity
 * through checkUIParamActivity, which may disable a view owner. performUpdateParamState passes
 * changes to handleUIParam only while every required declaration is usable. The uiParams map,
 * nextParamId and the flags are public state shared by all of these.
 */
#include "UI/Params/CUIParamUpdateHandler.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "UI/Params/CUIParam.h"

namespace ziq {

CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;

// The default callbacks do nothing and report success, so an owner overrides only what it needs.
void CUIParamUpdateHandler::registerParam(CUIParam*) {}

void CUIParamUpdateHandler::activateParam(CUIParam*) {}

void CUIParamUpdateHandler::deactivateParam(CUIParam*) {}

long CUIParamUpdateHandler::updateParamState(CUIParam*, int, int)
{
    return 0;
}

long CUIParamUpdateHandler::handleUIParam(CUIParamChangeData const&)
{
    return 0;
}

int CUIParamUpdateHandler::registerUIParam(CString const& name, bool isRequired)
{
    // Nothing in this class switches registered mode back off.
    isRegisteredMode = true;
    CUIParamHandlerStruct& entry = uiParams.insertNode(nextParamId)->value;
    entry.isRequired = isRequired;
    entry.name = name;
    if (isLogEnabled)
        CConsole::logLine(CString::EmptyString, "registerUIParam %i %s", nextParamId, name.convertToASCII().c_str());
    return nextParamId++;
}

CUIParam* CUIParamUpdateHandler::getDeclaredParam(int id) const
{
    auto* found = uiParams.findNode(id);
    return found ? found->value.param : nullptr;
}

void CUIParamUpdateHandler::forgetUIParam(CUIParam* param)
{
    // Every entry is scanned, not just the first match, since several declarations may resolve to
    // one parameter.
    for (auto it = uiParams.begin(); it != uiParams.end(); ++it) {
        if (it->value.param == param)
            it->value.param = nullptr;
    }
}

bool CUIParamUpdateHandler::isOwnerView() const
{
    // Non-view owners keep this default, so checkUIParamActivity never calls setOwnerViewDisabled
    // for them.
    return false;
}

long CUIParamUpdateHandler::setOwnerViewDisabled(bool)
{
    return 0;
}

long CUIParamUpdateHandler::checkUIParamActivity()
{
    bool active = true;
    // The scan stops at the first required declaration that is inactive, or that is unbound while
    // missing parameters are not ignored. Optional entries never count, and with no declarations
    // the result is active.
    for (auto it = uiParams.begin(); active && it != uiParams.end(); ++it) {
        CUIParamHandlerStruct const& entry = it->value;
        if (!entry.isRequired)
            continue;
        if (entry.param)
            active = entry.param->checkActiveState();
        else if (!isIgnoreMissingParams)
            active = false;
    }
    isParamsActive = active;
    // When neither disable rule is on, the view's disabled state is left untouched.
    if (!isDisableOnMissingParam && !isDisableOnInactiveParam)
        return 0;

    bool const isView = isOwnerView();
    CObject const* object = dynamic_cast<CObject const*>(this);
    // The decision starts from the view's own "is-disabled" attribute, so a view disabled by
    // itself stays disabled; a non-view starts enabled.
    bool disable = isView && object ? object->getBoolAttribute("is-disabled") : false;
    for (auto it = uiParams.begin(); !disable && it != uiParams.end(); ++it) {
        CUIParamHandlerStruct const& entry = it->value;
        // For example, a required unbound entry is skipped when isIgnoreMissingParams is set.
        // Otherwise it disables the view when isDisableOnMissingParam is set.
        if (!entry.isRequired || (!entry.param && isIgnoreMissingParams))
            continue;
        if (!entry.param) {
            if (isDisableOnMissingParam) {
                disable = true;
                break;
            }
            // A missing entry does not disable the view when only the inactive rule is on.
            continue;
        }
        if (isDisableOnInactiveParam && !entry.param->checkActiveState()) {
            if (isLogEnabled) {
                CParamBridge const* bridge = entry.param->getBridge();
                CString const& name = bridge ? bridge->getFullName() : entry.param->getFullName();
                CConsole::logLine(CString::EmptyString, "param %s is inactive", name.convertToASCII().c_str());
            }
            disable = true;
            break;
        }
    }
    if (isLogEnabled)
        CConsole::logLine(CString::EmptyString, "checkUIParamActivity active=%i disable=%i", isParamsActive ? 1 : 0,
                          disable ? 1 : 0);
    // Only a view owner is told; for any other owner, only isParamsActive is updated.
    if (!isView)
        return 0;
    if (long code = setOwnerViewDisabled(disable))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParamUpdateHandler::performRegisterParam(CUIParam* param)
{
    if (!isRegisteredMode) {
        registerParam(param);
        return 0;
    }
    // Registered mode needs the owner's CObject side to build full names from the declared
    // relative names.
    CObject* owner = dynamic_cast<CObject*>(this);
    if (!owner)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    for (auto it = uiParams.begin(); it != uiParams.end(); ++it) {
        // The first declaration whose built name matches claims the parameter; later declarations
        // with the same name stay unbound.
        if (owner->buildObjectName(it->value.name) != param->getFullName())
            continue;
        it->value.param = param;
        if (isLogEnabled)
            CConsole::logLine(CString::EmptyString, "performRegisterUIParam %i %s %p", it->key,
                              it->value.name.convertToASCII().c_str(), static_cast<void*>(param));
        // A new binding may complete the required set, so activity is rechecked at once.
        if (long code = checkUIParamActivity())
            return ZIQ_PASS_ERROR(code);
        return 0;
    }
    // A parameter that matches no declaration is ignored rather than reported as an error.
    if (isLogEnabled)
        CConsole::logLine(CString::EmptyString, "performRegisterUIParam NOT HANDLED %s",
                          param->getFullName().convertToASCII().c_str());
    return 0;
}

long CUIParamUpdateHandler::performActivateParam(CUIParam* param)
{
    if (!isRegisteredMode) {
        activateParam(param);
        return 0;
    }
    // In registered mode, activation only rechecks activity; the virtual callback is not called.
    if (long code = checkUIParamActivity())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParamUpdateHandler::performDeactivateParam(CUIParam* param)
{
    if (!isRegisteredMode) {
        deactivateParam(param);
        return 0;
    }
    if (long code = checkUIParamActivity())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CUIParamUpdateHandler::performUpdateParamState(CUIParam* param, int offset, int count)
{
    if (!isRegisteredMode) {
        if (long code = updateParamState(param, offset, count))
            return ZIQ_PASS_ERROR(code);
        return 0;
    }
    if (long code = checkUIParamActivity())
        return ZIQ_PASS_ERROR(code);
    if (isLogEnabled)
        CConsole::logLine(CString::EmptyString, "handleUIParam active=%i", isParamsActive ? 1 : 0);
    // Changes that arrive while a required declaration is unusable are dropped, not queued.
    if (!isParamsActive)
        return 0;
    // Only the first declaration bound to this parameter receives the change, together with that
    // declaration's id.
    for (auto it = uiParams.begin(); it != uiParams.end(); ++it) {
        if (it->value.param != param)
            continue;
        CUIParamChangeData const change{offset, count, param, it->key};
        if (long code = handleUIParam(change))
            return ZIQ_PASS_ERROR(code);
        return 0;
    }
    return 0;
}

} // namespace ziq
