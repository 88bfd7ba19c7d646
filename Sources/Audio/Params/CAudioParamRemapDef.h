#pragma once
// Parameter name remappings ("audio:param-remap"): pairs (old name, new name)
// of a process definition, read from "orig"/"new" and from the "value" texts
// of "content" children ("old = new; old = new; ..."). When a process is
// made, each pair is registered with the instance's collector, and lookups
// of the old name reach the new one.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/CPair.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CAudioParamRemapDef : public CObject {
public:
    static constexpr char const* Tag = "audio:param-remap";

    using CRemapping = CPair<CString, CString>;

    // (old name, new name) in the order read, relative to the owning process.
    CStructArray<CRemapping, 32> remappings;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;

    // Whether adding old -> new to a map of old names to new names (an entry
    // of the old name being replaced) would make a lookup that follows the
    // chain never end: the new name leads back to the old one, or into a
    // loop the map already holds. `next(name)` gives the CString const* the
    // name maps to, or null when it maps to none.
    template <class Next>
    static bool isRemapCycle(CString const& oldName, CString const& newName, Next const& next);
    static bool isRemapCycle(CMap<CString, CString> const& remaps, CString const& oldName, CString const& newName);

private:
    // Appends a pair unless it would close a cycle with the pairs before it.
    long addRemapping(CMap<CString, CString>& seen, CString const& oldName, CString const& newName);
    // Reads the pairs of one "content" text.
    long parseContent(CMap<CString, CString>& seen, CString const& text);
};

template <class Next>
bool CAudioParamRemapDef::isRemapCycle(CString const& oldName, CString const& newName, Next const& next)
{
    if (newName == oldName)
        return true;
    // Two walkers from the new name, one twice as fast: the fast one meets
    // the old name, the end of the chain, or, in a loop that avoids the old
    // name, the slow one. The old name's own entry is never read.
    CString const* slow = &newName;
    CString const* fast = &newName;
    for (;;) {
        for (int i = 0; i < 2; ++i) {
            fast = next(*fast);
            if (!fast)
                return false;
            if (*fast == oldName)
                return true;
        }
        slow = next(*slow);
        if (*slow == *fast)
            return true;
    }
}

} // namespace ziq
