/*
 * Ties a computed list to UI parameters by numbered slots. registerParamSlot declares a slot by
 * parameter name, registerParam attaches a parameter whose "name" matches, and activation changes
 * update isAllActive, which tells whether every slot needing activity is active. Consumers are
 * notified only when that completeness changes, or on any parameter update. initChilds checks that
 * required slots are attached, and removing a child detaches it from its slots.
 */
#include "UI/Params/CDynListAudio.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CUIParam.h"

namespace ziq {

CDynListAudio::~CDynListAudio() = default;

long CDynListAudio::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // The first required slot left unattached fails initialisation with its parameter name.
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        if (it->value.isRequired && !it->value.param)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CDynListAudio_initChilds_NoParam Required UI parameter '%1' is not "
                                   "attached.",
                                   it->value.paramName);
    }
    return 0;
}

void CDynListAudio::performRemoveChild(CObject* child)
{
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        // The slot becomes detached and inactive; isAllActive stays as it was until the next
        // activity change.
        if (it->value.param == child) {
            it->value.param = nullptr;
            it->value.isActive = false;
        }
    }
    CDynListObject::performRemoveChild(child);
}

void CDynListAudio::registerParamSlot(int slot, CString const& paramName, bool isActivityRequired, bool isRequired)
{
    // A new declaration hides the list until an activity change recomputes completeness.
    isAllActive = false;
    // Declaring a slot again changes its settings but keeps its attached parameter and activity.
    CParamListItem& item = slots.insertNode(slot)->value;
    item.isActivityRequired = isActivityRequired;
    item.isRequired = isRequired;
    item.paramName = paramName;
}

CDynListAudio::CParamListItem const* CDynListAudio::findSlot(int slot) const
{
    auto const* found = slots.findNode(slot);
    return found ? &found->value : nullptr;
}

bool CDynListAudio::computeCompleteness() const
{
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        if (it->value.isActivityRequired && !it->value.isActive)
            return false;
    }
    return true;
}

long CDynListAudio::assignParamActivity(CUIParam* param, bool isActive)
{
    // Compared with what the slots said before, not with the stored flag: a
    // slot declared again clears the flag without the slots changing.
    bool const before = computeCompleteness();
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        // Each slot holding this parameter takes the new activity. For example, with one required
        // slot, activating it turns completeness from false to true and notifies, while a second
        // activation changes nothing and stays silent.
        if (it->value.param == param)
            it->value.isActive = isActive;
    }
    isAllActive = computeCompleteness();
    if (before == isAllActive)
        return 0;
    if (long code = notifyDynListChange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CDynListAudio::registerParam(CUIParam* param)
{
    CString const& name = param->getStringAttribute("name");
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        // Only the first slot with that name is attached; a parameter whose name matches no slot
        // is ignored.
        if (it->value.paramName == name) {
            it->value.param = param;
            return;
        }
    }
}

void CDynListAudio::activateParam(CUIParam* param)
{
    // These callbacks cannot return an error, so a failed notification is logged and dropped.
    logAndDrop(assignParamActivity(param, true));
}

void CDynListAudio::deactivateParam(CUIParam* param)
{
    logAndDrop(assignParamActivity(param, false));
}

long CDynListAudio::updateParamState(CUIParam*, int, int)
{
    // Any change of a parameter's values regenerates the list, whatever the offset and count.
    if (long code = notifyDynListChange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
