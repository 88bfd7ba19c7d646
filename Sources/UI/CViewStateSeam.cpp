/*
 * Keeps a view's active state names as map keys, split from blank-separated text; the immediacy
 * flag is unused, commands run nothing, and each call returns 0.
 */
#include "UI/CViewStateSeam.h"

#include "Core/CArray.h"

namespace ziq {

long CViewStateSeam::setState(CString const& names, bool)
{
    CStructArray<CString, 32> parts;
    names.split(parts, ' ', true);
    for (int i = 0; i < parts.getItemCount(); ++i)
        activeStates[parts[i]] = true;
    return 0;
}

long CViewStateSeam::unsetState(CString const& names, bool)
{
    CStructArray<CString, 32> parts;
    names.split(parts, ' ', true);
    for (int i = 0; i < parts.getItemCount(); ++i)
        activeStates.erase(parts[i]);
    return 0;
}

long CViewStateSeam::runCommand(CString const&, CAttributeMap const*)
{
    return 0;
}

} // namespace ziq
