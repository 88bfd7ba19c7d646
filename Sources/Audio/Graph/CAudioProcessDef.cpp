/*
 * Builds the composite definition's lists once the base has collected its parameters: every child
 * is filed by kind into process definitions, links grouped by their state id, link states and
 * bypass states, and the lists are cleared first so a repeated call does not duplicate entries;
 * createProcessObject makes the composite process.
 */
#include "Audio/Graph/CAudioProcessDef.h"

#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"

namespace ziq {

CObject* CAudioProcessDef::create()
{
    return new CAudioProcessDef;
}

void CAudioProcessDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioProcessDef::initChilds()
{
    if (long err = CAudioProcessDefBase::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    isAutoLinks = getBoolAttribute("is-auto-links");
    childDefs.clear();
    linksByState.clear();
    linkStateDefs.clear();
    bypassStateDefs.clear();
    for (int i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        // The kinds are tried in this order, and any other child is ignored here.
        if (auto* processDef = dynamic_cast<CAudioProcessDefBase const*>(child))
            childDefs.add(processDef);
        else if (auto* link = dynamic_cast<CAudioProcessLinkDef const*>(child))
            linksByState[link->stateId].add(link);
        else if (auto* linkState = dynamic_cast<CAudioProcessLinkStateDef const*>(child))
            linkStateDefs.add(linkState);
        else if (auto* bypassState = dynamic_cast<CAudioProcessBypassStateDef const*>(child))
            bypassStateDefs.add(bypassState);
    }
    return 0;
}

CAudioProcessBase* CAudioProcessDef::createProcessObject() const
{
    return new CAudioProcess;
}

} // namespace ziq
