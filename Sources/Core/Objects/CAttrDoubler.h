#pragma once
// "core:attr-doubler": each set of its "value" copies the value's text to
// the attribute named by "attr" on every object named in "target" (paths
// separated by blanks, each of which must name an object in init). With a
// live link as "value" it mirrors one attribute onto several objects.
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"

namespace ziq {

class CAttrDoubler : public CObject {
public:
    static constexpr char const* Tag = "core:attr-doubler";

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Reads "value" from this object; the argument is not used.
    virtual long attrValue(CAttribute& value);

    static long _attrValue(CObject* object, CAttribute& value)
    {
        if (long err = static_cast<CAttrDoubler*>(object)->attrValue(value))
            return ZIQ_PASS_ERROR(err);
        return 0;
    }

    int getTargetCount() const { return targets.getItemCount(); }
    // The object now answering to the target's path, or null.
    CObject* getTarget(int index) { return targets[index].get(); }

private:
    // Looked up again at every copy: a target released before the doubler
    // is skipped, never written through a stale pointer.
    CStructArray<CTarget<CObject*>, 4> targets;
    CString targetAttr;
};

} // namespace ziq
