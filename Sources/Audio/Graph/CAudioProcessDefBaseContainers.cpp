// The containers a stacked or multiband definition is made as. Kept apart
// so that the definition base does not depend on the container classes.
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessMB.h"
#include "Audio/Graph/CAudioProcessStack.h"

namespace ziq {

CAudioProcessBase* CAudioProcessDefBase::createStackProcessObject() const
{
    return new CAudioProcessStack;
}

CAudioProcessBase* CAudioProcessDefBase::createMultibandProcessObject() const
{
    return new CAudioProcessMB;
}

} // namespace ziq
