/*
 * Implements the group-solo bypass rule: onChange ignores what changed, scans every group of the
 * source and writes one value to element 0 of group 0 of the destination. The definition does
 * nothing but make filters of this kind.
 */
#include "Audio/Params/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"

namespace ziq {

void CAudioParamFilterBypassGroupSolo::onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations,
                                                CAudioParamChangeData const& change, CAudioParamDist const& options)
{
    // Every change re-reads all groups: which group changed does not matter.
    double v = 1.0;
    CAudioParamStorage const* solo = sources[0].storage;
    // A source without its description leaves the value at 1.
    if (solo->isInfoSet) {
        for (int g = 0; g < solo->groupCount; ++g) {
            // Empty groups are skipped. For example, groups whose first values are 0.2 and 0.7
            // give 0.
            if (solo->getElementCount(g) > 0 && solo->getGroupValues(g)[0] >= 0.5) {
                v = 0.0;
                break;
            }
        }
    }
    CAudioParam* target = destinations[0].param;
    // One number per element is all this rule gives.
    if (target->info.elementSize > 1)
        return;
    CAudioParamChangeData out;
    out.group = 0;
    out.firstElement = 0;
    out.elementCount = 1;
    out.isSetCount = true;
    out.source = change.source;
    out.info.elementSize = target->info.elementSize;
    out.info.dataType = target->info.dataType;
    out.info.isSingleGroup = target->info.isSingleGroup;
    out.info.isSingleElement = target->info.isSingleElement;
    out.values = &v;
    target->setElements(out, &destinations[0].context, options);
}

// A plain factory; registerHandlers adds nothing beyond what CObject registers.
CObject* CAudioParamFilterBypassGroupSoloDef::create()
{
    return new CAudioParamFilterBypassGroupSoloDef;
}

void CAudioParamFilterBypassGroupSoloDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

CAudioParamFilter* CAudioParamFilterBypassGroupSoloDef::createParamFilter() const
{
    return new CAudioParamFilterBypassGroupSolo;
}

} // namespace ziq
