// The containers a stacked or multiband definition is made as. Kept apart
// so that the definition base does not depend on the container classes.
#include "Audio/CAudioProcessDefBase.h"

namespace ziq {

CAudioProcessBase* CAudioProcessDefBase::createStackProcessObject() const
{
    return nullptr;
}

CAudioProcessBase* CAudioProcessDefBase::createMultibandProcessObject() const
{
    return nullptr;
}

} // namespace ziq
